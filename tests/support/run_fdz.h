// Runs a command line through the shell, or the built fdz tool with a shell argument string;
// standard output and standard error apart.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "support/temp_dir.h"

namespace qb3fdz_test {

struct FdzRun {
    int status = -1;     // exit status, -1 when the program did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
};

// command is passed to /bin/sh as it stands: quote what needs quoting.
inline FdzRun RunShell(const std::string& command) {
    TempDir scratch;
    const std::string errPath = scratch / "stderr";
    const std::string cmd = command + " 2>" + errPath;
    FdzRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = ReadAll(errPath);
    return r;
}

// env: assignments for the shell ("LC_ALL=C.UTF-8"), placed before the program.
inline FdzRun RunFdz(const std::string& args, const std::string& env = std::string()) {
    return RunShell(env + (env.empty() ? "" : " ") + std::string(QB3FDZ_BIN_DIR) + "/fdz " + args);
}

}  // namespace qb3fdz_test
