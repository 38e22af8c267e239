// Times the built fdz as one process per iteration: its arguments as given, its output
// discarded; an exit status other than 0 fails the benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace qb3fdz::bench {

inline void TimeFdz(benchmark::State& state, std::vector<std::string> args) {
    const std::string fdz = std::string(QB3FDZ_BIN_DIR) + "/fdz";
    args.insert(args.begin(), fdz);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, fdz.c_str(), &actions, nullptr, argv.data(), environ) != 0) state.SkipWithError("spawn");
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("fdz failed");
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace qb3fdz::bench
