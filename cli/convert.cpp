// fdz convert IN OUT.scff: reads a configuration of any of the three formats (native,
// version 2.00, version 3.00) and saves it as a native configuration file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include <qb3fdz/platform.h>
#include <qb3fdz/scffile.h>

#include "cli/commands.h"
#include "config/reason.h"
#include "platform/messages.h"

namespace fdz {
namespace {

using qb3fdz::Tr;

// The format that the readers choose by the first 16 bytes.
const char* FormatName(const std::string& path) {
    char magic[17] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(magic, 16);
    if (std::strcmp(magic, "$QB2FSCF$") == 0) return qb3fdz::N_("native");
    if (std::strcmp(magic, "KqmPtrDefine") == 0) return qb3fdz::N_("version 2.00");
    return qb3fdz::N_("version 3.00");
}

}  // namespace

int CmdConvert(const Call& call) {
    const Args& args = call.Operands();
    if (args[0].empty() || args[1].empty()) return call.Usage(Tr("a file name is empty"));
    const std::string& in = args[0];
    const std::string& out = args[1];
    // A legacy file cannot be written back: converting it onto itself would lose it.
    if (qb3fdz::platform::IsSameFile(in, out)) {
        std::fprintf(stderr, Tr("fdz convert: %s: the output names the input file; choose another output\n"), out.c_str());
        return 1;
    }
    CSCFFile scf;
    if (const qb3fdz::config::Reason why = qb3fdz::config::ReadPath(scf, in); !why.ok()) {
        std::fprintf(stderr, Tr("fdz convert: %s: %s\n"), in.c_str(), qb3fdz::config::Describe(why).c_str());
        return 1;
    }
    if (!scf.Save(out)) {
        const int err = qb3fdz::platform::LastReplace().error;
        std::fprintf(stderr, Tr("fdz convert: %s: cannot be written%s%s\n"), out.c_str(), err ? Tr(": ") : "",
                     err ? qb3fdz::platform::ErrorText(err).c_str() : "");
        return 1;
    }
    std::printf(Tr("%s (%s) -> %s: %u primary and %u secondary units, %u analog and %u digital channels in use\n"),
                in.c_str(), Tr(FormatName(in)), out.c_str(), static_cast<unsigned>(scf.GetCount(1)),
                static_cast<unsigned>(scf.GetCount(2)), static_cast<unsigned>(scf.GetUsedACCount()),
                static_cast<unsigned>(scf.GetUsedDCCount()));
    return 0;
}

}  // namespace fdz
