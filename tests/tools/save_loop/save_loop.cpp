// qb3fdz-save-loop DIR FIRST: saves DIR/station.fdz and DIR/station.scff by path, version
// FIRST, FIRST + 1, ... (tools/save_contents.h), until it is killed. It writes "ready" on
// standard output before the first save and "f N" / "s N" after each save of version N has
// returned, each line in one write, so that the crash-safety test knows which versions may
// be on disk when it kills the loop.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/save_contents.h"

namespace {

void Say(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qb3fdz-save-loop DIR FIRST\n");
        return 2;
    }
    const std::string dir = argv[1];
    const unsigned first = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const pid_t parent = ::getppid();
    Say("ready");
    // Bounded, and ends with its parent, so that a loop is never left running.
    for (unsigned n = first; n < first + 100000 && ::getppid() == parent; ++n) {
        CQB3FDZFile settings;
        if (!qb3fdz::test::BindSettings(settings, save_loop::SettingsVersion(n)) ||
            !settings.WriteFile(dir + "/station.fdz")) {
            Say("error settings " + std::to_string(n));
            return 1;
        }
        Say("f " + std::to_string(n));
        CSCFFile cfg;
        save_loop::ConfigVersion(cfg, n);
        if (!cfg.Save(dir + "/station.scff")) {
            Say("error configuration " + std::to_string(n));
            return 1;
        }
        Say("s " + std::to_string(n));
    }
    return 0;
}
