// A program of the build that a second user (as_user.h) can run. The build may sit below a
// folder that only its owner may enter (/root, a `mktemp -d`): then the program and the
// libraries it loads from such folders are copied to a folder everyone may reach, and
// LD_LIBRARY_PATH names it. Where even that fails, why() says so, for the test's skip.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qb3fdz_test {

// Whether every folder above path lets others pass and the file itself lets them read it.
inline bool OthersCanReach(const std::string& path) {
    std::filesystem::path p = std::filesystem::absolute(path);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IROTH)) return false;
    for (p = p.parent_path(); !p.empty(); p = p.parent_path()) {
        if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (p == p.root_path()) break;
    }
    return true;
}

class ProgramForOthers {
public:
    explicit ProgramForOthers(const std::string& program) {
        if (OthersCanReach(program)) {
            m_path = program;
            return;
        }
        m_copy = std::make_unique<TempDir>();
        const std::string folder = m_copy->path();
        if (::chmod(folder.c_str(), 0755) != 0 || !OthersCanReach(folder + "/.")) {
            m_why = "no folder that a second user can reach for a copy of " + program + " (" + folder + ")";
            return;
        }
        std::vector<std::string> files{program};
        for (const std::string& library : Libraries(program))
            if (!OthersCanReach(library)) files.push_back(library);
        for (const std::string& file : files) {
            std::error_code ec;
            const std::string to = folder + "/" + std::filesystem::path(file).filename().string();
            std::filesystem::copy_file(file, to, std::filesystem::copy_options::overwrite_existing, ec);
            if (ec || ::chmod(to.c_str(), 0755) != 0) {
                m_why = "cannot copy " + file + " for a second user: " + ec.message();
                return;
            }
        }
        m_path = folder + "/" + std::filesystem::path(program).filename().string();
        m_env = "LD_LIBRARY_PATH=" + folder;
    }

    // Empty when the program cannot be made reachable (why() says why).
    const std::string& path() const { return m_path; }
    const std::string& why() const { return m_why; }
    bool ok() const { return !m_path.empty(); }
    // An assignment the program needs in its environment ("LD_LIBRARY_PATH=..."), or empty.
    const std::string& env() const { return m_env; }

private:
    // The libraries the dynamic loader finds for program, by ldd.
    static std::vector<std::string> Libraries(const std::string& program) {
        std::vector<std::string> out;
        FILE* p = ::popen(("ldd '" + program + "' 2>/dev/null").c_str(), "r");
        if (!p) return out;
        char line[4096];
        while (std::fgets(line, sizeof line, p)) {
            const std::string l = line;
            const std::size_t arrow = l.find("=> /");
            if (arrow == std::string::npos) continue;
            const std::size_t from = arrow + 3, to = l.find(" (", from);
            out.push_back(l.substr(from, to == std::string::npos ? std::string::npos : to - from));
        }
        ::pclose(p);
        return out;
    }

    std::unique_ptr<TempDir> m_copy;
    std::string m_path, m_why, m_env;
};

}  // namespace qb3fdz_test
