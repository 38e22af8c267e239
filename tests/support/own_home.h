// A home of the test run's own: HOME and every XDG_* folder point into a fresh folder, so that
// no test reads or writes the user's window settings, fallback history or geometry, and a
// home that already holds this module's files (even unreadable ones) changes no result. Set
// before anything reads them: by the suites' main(), in every test process, and inherited
// by the programs the tests run.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace qb3fdz_test {

class OwnHome {
public:
    OwnHome() {
        const std::string& home = m_dir.path();
        ::setenv("HOME", home.c_str(), 1);
        const struct {
            const char* variable;
            const char* folder;
        } kFolders[] = {{"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},
                        {"XDG_CACHE_HOME", ".cache"},   {"XDG_STATE_HOME", ".local/state"},
                        {"XDG_RUNTIME_DIR", "runtime"}};
        for (const auto& f : kFolders) {
            const std::string path = home + "/" + f.folder;
            std::error_code ec;
            std::filesystem::create_directories(path, ec);
            ::chmod(path.c_str(), 0700);   // as the runtime folder must be
            ::setenv(f.variable, path.c_str(), 1);
        }
        // Folders of other users' data and configuration: none.
        ::setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
        ::setenv("XDG_CONFIG_DIRS", "/etc/xdg", 1);
    }
    const std::string& path() const { return m_dir.path(); }

private:
    TempDir m_dir;
};

}  // namespace qb3fdz_test
