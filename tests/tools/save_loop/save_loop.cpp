// qb3fdz-save-loop DIR FIRST [settings]: saves DIR/station.fdz and DIR/station.scff by path,
// version FIRST, FIRST + 1, ... (tools/save_contents.h), until it is killed; each settings save
// is recorded in the file's history (the one chosen, as the fdz commands record theirs). With
// "settings", only the settings file is saved (the configuration, and so the recorder, stays). It writes "ready" on
// standard output before the first save, "f N" after the save of settings version N and its
// recording have returned and "s N" after the configuration's, each line in one write, so
// that the crash-safety test knows which versions may be on disk when it kills the loop.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <qb3fdz/history.h>

#include "history/stores.h"

#include "tools/save_contents.h"

namespace {

void Say(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "settings")) {
        std::fprintf(stderr, "usage: qb3fdz-save-loop DIR FIRST [settings]\n");
        return 2;
    }
    const bool settingsOnly = argc == 4;
    const std::string dir = argv[1];
    const unsigned first = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const pid_t parent = ::getppid();
    Say("ready");
    // Bounded, and ends with its parent, so that a loop is never left running.
    for (unsigned n = first; n < first + 100000 && ::getppid() == parent; ++n) {
        CQB3FDZFile settings;
        const std::string path = dir + "/station.fdz";
        const qb3fdz::history::Prior before = qb3fdz::history::Prior::Of(path);
        if (!qb3fdz::test::BindSettings(settings, save_loop::SettingsVersion(n)) || !settings.WriteFile(path)) {
            Say("error settings " + std::to_string(n));
            return 1;
        }
        const qb3fdz::history::Recorded r = qb3fdz::history::RecordChosen(path, before, settings, "save loop");
        if (!r.ok) {
            Say("error history " + std::to_string(n) + ": " + r.error);
            return 1;
        }
        Say("f " + std::to_string(n));
        if (settingsOnly) continue;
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
