// Runs a piece of a test as a second user in a child process: the cases where a file
// belongs to someone else, or a folder refuses what its owner's files allow.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace qb3fdz_test {

// The second users: 3001 and 3002, both members of group 3000.
constexpr uid_t kUserA = 3001, kUserB = 3002;
constexpr gid_t kSharedGroup = 3000;

inline bool CanSwitchUsers() { return ::geteuid() == 0; }

// Runs body in a child as uid (primary group uid, member of the shared group) and returns
// its result: what body returned, 100 + signal when the child was killed, 99 when it could
// not become that user.
inline int RunAs(uid_t uid, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return 98;
    if (pid == 0) {
        const gid_t groups[] = {kSharedGroup};
        if (::setgroups(1, groups) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFSIGNALED(status)) return 100 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 97;
}

}  // namespace qb3fdz_test
