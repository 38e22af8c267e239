#include <cstdio>

#include "cli/commands.h"

namespace fdz {
// Placeholders until the settings-file commands land.
int CmdCheck(const Args&) { std::fprintf(stderr, "fdz: 'check' is not available yet\n"); return 2; }
int CmdDefaults(const Args&) { std::fprintf(stderr, "fdz: 'defaults' is not available yet\n"); return 2; }
int CmdEmpty(const Args&) { std::fprintf(stderr, "fdz: 'empty' is not available yet\n"); return 2; }
int CmdEnable(const Args&) { std::fprintf(stderr, "fdz: 'enable' is not available yet\n"); return 2; }
}  // namespace fdz
