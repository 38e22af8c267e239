#include <cstdio>

#include "cli/commands.h"

namespace fdz {
// Placeholder until the command lands.
int CmdList(const Args&) {
    std::fprintf(stderr, "fdz: 'list' is not available yet\n");
    return 2;
}
}  // namespace fdz
