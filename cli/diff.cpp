#include <cstdio>

#include "cli/commands.h"

namespace fdz {
// Placeholder until the command lands.
int CmdDiff(const Args&) {
    std::fprintf(stderr, "fdz: 'diff' is not available yet\n");
    return 2;
}
}  // namespace fdz
