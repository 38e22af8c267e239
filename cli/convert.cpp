#include <cstdio>

#include "cli/commands.h"

namespace fdz {
// Placeholder until the command lands.
int CmdConvert(const Args&) {
    std::fprintf(stderr, "fdz: 'convert' is not available yet\n");
    return 2;
}
}  // namespace fdz
