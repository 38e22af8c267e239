#include <cstdio>

#include "cli/commands.h"

namespace fdz {
// Placeholder until the command lands.
int CmdInfo(const Args&) {
    std::fprintf(stderr, "fdz: 'info' is not available yet\n");
    return 2;
}
}  // namespace fdz
