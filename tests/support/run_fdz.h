// Runs a command line through the shell and collects its exit status, standard output and
// standard error; RunFdz runs the built fdz.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace qb3fdz_test {

struct RunResult {
    int status = -1;   // the exit status, -1 when the program did not exit normally
    std::string out, err;
};

// command is passed to /bin/sh as it stands: quote what needs quoting.
inline RunResult RunShell(const std::string& command) {
    TempDir dir;
    const std::string out = dir / "stdout", err = dir / "stderr";
    const int rc = std::system((command + " >" + out + " 2>" + err).c_str());
    RunResult r;
    r.status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

inline RunResult RunFdz(const std::string& args) { return RunShell(std::string(QB3FDZ_BIN_DIR) + "/fdz " + args); }

}  // namespace qb3fdz_test
