// fdz list FILE.fdz: the settings list of the all-contents printout, in UTF-8, headings
// without their style codes.
#include <cstdio>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/settings_list.h>
#include <qb3fdz/text.h>

#include "cli/commands.h"
#include "cli/load.h"
#include "config/reason.h"
#include "platform/messages.h"

namespace fdz {

using qb3fdz::Tr;

int CmdList(const Call& call) {
    const std::string& path = call.Operands()[0];
    const std::string cfgPath = ConfigOf(call, path);
    CQB3FDZFile file;
    // ReadSCF, with the reader's reason.
    if (const qb3fdz::config::Reason why = qb3fdz::config::ReadPath(*file.SCFFile(), cfgPath); !why.ok()) {
        std::fprintf(stderr, Tr("fdz list: cannot read the configuration '%s' (%s; needed by '%s')\n"),
                     cfgPath.c_str(), qb3fdz::config::Describe(why).c_str(), path.c_str());
        return 1;
    }
    if (!file.ReadFile(path) || !file.FDZFile()) {
        const std::string why = file.Error();
        std::fprintf(stderr, Tr("fdz list: '%s' is not a valid settings file (%s)\n"), path.c_str(),
                     why.empty() ? Tr("fdz check says why") : why.c_str());
        return 1;
    }
    for (const std::string& line : qb3fdz::BuildSettingsList(file)) {
        // A heading's first two bytes are its style code.
        const bool heading = line.size() >= 2 && line[0] == '@' && line[1] >= '0' && line[1] <= '9';
        const std::string utf8 = qb3fdz::GbkToUtf8(heading ? line.substr(2) : line);
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;   // the output is checked where it is written (cli/output.cpp)
}

}  // namespace fdz
