// Commands of the fdz tool. Each is given its parsed command line (cli/options.h) and returns
// the exit status: 0 done/valid, 1 failed/invalid, 2 usage error, as its entry in
// cli/command_table.cpp describes. Commands print UTF-8; the tool converts it to the locale's
// character set and checks that it was written.
#pragma once

#include <string>

#include <qb3fdz/history.h>

#include "cli/options.h"

namespace fdz {
int CmdInfo(const Call& call);
int CmdDiff(const Call& call);
int CmdCheck(const Call& call);
int CmdDefaults(const Call& call);
int CmdEmpty(const Call& call);
int CmdEnable(const Call& call);
int CmdConvert(const Call& call);
int CmdList(const Call& call);
int CmdExport(const Call& call);
int CmdImport(const Call& call);
int CmdCompare(const Call& call);
int CmdLint(const Call& call);
int CmdHistory(const Call& call);
int CmdRestore(const Call& call);
int CmdSetupHistory(const Call& call);
int CmdOrder(const Call& call);
// After a successful save: the version recorded and where, or why none was (on stderr).
void ReportRecorded(const std::string& path, const qb3fdz::history::Recorded& recorded);
}  // namespace fdz
