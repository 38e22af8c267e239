// Longer help of the fdz commands (see cli/help.h for the layout the manual page relies on).
#include "cli/help.h"

#include <cstring>

#ifndef QB3FDZ_VERSION
#error "QB3FDZ_VERSION is set by the build"
#endif

namespace fdz {
namespace {

struct Details {
    const char* command;
    const char* text;
};

// Each settings file FILE.fdz is read with the configuration next to it (FILE.scff).
const Details kDetails[] = {
    {"info",
     "Prints the head, the units, the analog and digital channels and the channel map of a station\n"
     "configuration in any of the three formats: the native .scff (versions 1.00 and 2.00) and the\n"
     "two legacy formats.\n"},
    {"diff",
     "Prints the transformer differential defaults computed from a configuration and how they were\n"
     "found: balance coefficients, compensation matrices and, for autotransformers, the per-side and\n"
     "zero-sequence figures.\n"
     "\n"
     "  ID  the unit ID of one transformer; without it, every transformer of the configuration\n"},
    {"check",
     "Reads a settings file with the configuration next to it (FILE.scff) and says whether it loads;\n"
     "if not, it names the rule that fails. Exit status 0 when valid, 1 when not.\n"},
    {"defaults",
     "Restores the default settings derived from the configuration and writes the file back\n"
     "durably. A result that its own load check would refuse is not written.\n"},
    {"empty", "Switches every criterion off and writes the file back durably.\n"},
    {"enable", "Switches every criterion that the recorder offers on and writes the file back durably.\n"},
    {"convert",
     "Reads a configuration in any format (native or legacy) and saves it as a native .scff\n"
     "file. An existing OUT is replaced durably.\n"},
    {"list", "Prints the settings list of the all-contents printout, in the terminal's character set.\n"},
};

}  // namespace

std::string CommandDetails(const std::string& command) {
    for (const Details& d : kDetails)
        if (command == d.command) return d.text;
    return {};
}

const char* Version() { return QB3FDZ_VERSION; }

}  // namespace fdz
