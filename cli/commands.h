// Commands of the fdz tool. Each returns the exit status: 0 done/valid, 1 failed/invalid,
// 2 usage error. args excludes the program and command names. Commands print UTF-8; the
// tool converts it to the locale's character set and checks that it was written.
#pragma once

#include <string>
#include <vector>

#include <qb3fdz/history.h>

namespace fdz {
using Args = std::vector<std::string>;
int CmdInfo(const Args& args);      // fdz info FILE
int CmdDiff(const Args& args);      // fdz diff FILE.scff [ID]
int CmdCheck(const Args& args);     // fdz check FILE.fdz...
int CmdDefaults(const Args& args);  // fdz defaults FILE.fdz
int CmdEmpty(const Args& args);     // fdz empty FILE.fdz
int CmdEnable(const Args& args);    // fdz enable FILE.fdz
int CmdConvert(const Args& args);   // fdz convert IN OUT.scff
int CmdList(const Args& args);      // fdz list FILE.fdz
int CmdExport(const Args& args);    // fdz export FILE.fdz [--format csv|json] [-o OUT]
int CmdImport(const Args& args);    // fdz import FILE.fdz FROM.csv|FROM.json [--dry-run]
int CmdCompare(const Args& args);   // fdz compare A.fdz B.fdz [--format text|csv|json] [--tolerance X]
int CmdLint(const Args& args);      // fdz lint FILE.fdz... [--format text|json]
int CmdHistory(const Args& args);   // fdz history FILE.fdz [--show N | --verify | --at TIME]
int CmdRestore(const Args& args);   // fdz restore FILE.fdz N
int CmdOrder(const Args& args);     // fdz order new|list|show|review|approve|void|execute|check|print ...
// After a successful save: the version recorded and where, or why none was (on stderr).
void ReportRecorded(const std::string& path, const qb3fdz::history::Recorded& recorded);
}  // namespace fdz
