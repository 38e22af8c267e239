/*
 * Judges the files of a history database by type, owner and group, and brings the group and
 * permissions of the user's own files in line with the folder and the settings file. Both halves
 * walk the same list of names. They depend on each other: a file given the folder's group and
 * group write by the second passes the first when another member of the group looks at it.
 */
#include "history/trust.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "history/identity.h"

namespace qb3fdz::history {

namespace {

// The empty suffix is the database itself and must stay first: LookAtDatabase settles absence and
// the folder case on it before turning to the companions.
constexpr const char* kCompanions[] = {"", "-wal", "-shm"};

std::string OwnerName(uid_t uid) {
    passwd entry{}, *found = nullptr;
    std::vector<char> buf(16384);
    // The name points into buf, so it is copied into the string before returning. An unknown user
    // or a failed lookup leaves just the number.
    if (::getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) == 0 && found && entry.pw_name)
        return std::string(entry.pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

// Why the file described by st is not to be believed; empty when it is.
std::string Distrust(const struct stat& st, const struct stat* settings, const struct stat* folder) {
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file (a FIFO, a device or a socket)";
    if (st.st_uid == ::geteuid() || st.st_uid == 0 || (settings && st.st_uid == settings->st_uid)) return {};
    // With the folder's group 100, a file of group 100 and mode 0660 passes, while 0640 does not.
    if (folder && st.st_gid == folder->st_gid && (st.st_mode & S_IWGRP)) return {};
    return "it belongs to " + OwnerName(st.st_uid) +
           ", not to this user, root or the settings file's owner, and is not shared by the folder's group";
}

}  // namespace

Lie LookAtDatabase(const std::string& database, const std::string& settingsFile, std::string& reason) {
    struct stat settings{}, folder{};
    const bool haveSettings = ::stat(settingsFile.c_str(), &settings) == 0;
    const bool haveFolder = ::stat(FolderOf(database).c_str(), &folder) == 0;
    for (const char* suffix : kCompanions) {
        const std::string path = database + suffix;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            // A missing companion is normal; only a missing database means Absent.
            if (errno == ENOENT && *suffix) continue;
            if (errno == ENOENT) return Lie::Absent;
            reason = path + ": " + std::strerror(errno);
            return Lie::NotTrusted;
        }
        if (!*suffix && S_ISDIR(st.st_mode)) return Lie::Folder;
        const std::string why = Distrust(st, haveSettings ? &settings : nullptr, haveFolder ? &folder : nullptr);
        if (!why.empty()) {
            reason = path + ": not trusted: " + why;
            return Lie::NotTrusted;
        }
    }
    return Lie::Trusted;
}

void ShareWithFolderGroup(const std::string& database, const std::string& settingsFile) {
    struct stat settings{}, folder{};
    if (::stat(settingsFile.c_str(), &settings) != 0 || ::stat(FolderOf(database).c_str(), &folder) != 0) return;
    // Takes the group bits from the settings file and keeps the others: a database of 0644 beside
    // settings of 0660 gives 0604 | 0060 = 0664.
    const auto wanted = [&](const struct stat& st) { return (st.st_mode & 07707) | (settings.st_mode & 0070); };
    for (const char* suffix : kCompanions) {
        const std::string path = database + suffix;
        // Most saves find every file as it should be: then nothing is opened.
        struct stat seen;
        if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) ||
            (seen.st_gid == folder.st_gid && (seen.st_mode & 07777) == wanted(seen)))
            continue;
        // The name may have changed since lstat: O_NOFOLLOW refuses a link, O_NONBLOCK avoids
        // waiting on a FIFO, and fstat checks the file actually opened.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            if (st.st_gid != folder.st_gid) (void)::fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
            const mode_t mode = wanted(st);
            if ((st.st_mode & 07777) != mode) (void)::fchmod(fd, mode);
        }
        ::close(fd);
    }
}

}  // namespace qb3fdz::history
