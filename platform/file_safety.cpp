// The lock, the size limit and the copies of old bytes shared by saving and reading.
#include "platform/file_safety.h"
#include "platform/messages.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace qb3fdz::platform::detail {

namespace {

constexpr off_t kGate = kLockGate;
static_assert(kGate == std::numeric_limits<off_t>::max() - 1);

// One lock operation (F_RDLCK, F_WRLCK or F_UNLCK) on [start, start + length), retried for
// about waitMs while a conflicting lock is held.
int Lock(int fd, short type, off_t start, off_t length, int waitMs) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    constexpr int kStepMs = 1;
    for (int waited = 0;;) {
        lock.l_pid = 0;
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EACCES) return err;
        if (waited >= waitMs) return EAGAIN;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
        waited += kStepMs;
    }
}

int LockThroughGate(int fd, short type, int waitMs) {
    if (const int err = Lock(fd, type == F_WRLCK ? F_WRLCK : F_RDLCK, kGate, 1, waitMs)) return err;
    const int err = Lock(fd, type, 0, kGate, waitMs);
    Lock(fd, F_UNLCK, kGate, 1, 0);
    return err;
}

// Whether a save waits at the gate: it holds the gate exclusively, so a shared lock on it
// would conflict. 0 when none does, EAGAIN when one does, or the errno of the test.
int SaveWaitsAtGate(int fd) {
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kGate;
    lock.l_len = 1;
    int r;
    do {
        r = ::fcntl(fd, F_OFD_GETLK, &lock);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return errno;
    return lock.l_type == F_UNLCK ? 0 : EAGAIN;
}

}  // namespace

int TryLockForReading(int fd) {
    // A reader that finds no save at the gate goes straight to the bytes: a save that comes
    // to the gate after this test waits for this reader as for any reader before it, and
    // readers after it see it there and pass the gate.
    if (const int err = SaveWaitsAtGate(fd)) return err;
    return Lock(fd, F_RDLCK, 0, kGate, 0);
}

int LockForReading(int fd, int waitMs) {
    if (TryLockForReading(fd) == 0) return 0;
    return LockThroughGate(fd, F_RDLCK, waitMs);
}

int LockForWriting(int fd, int waitMs) { return LockThroughGate(fd, F_WRLCK, waitMs); }

bool FitsFileSizeLimit(std::uint64_t end) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return end <= static_cast<std::uint64_t>(limit.rlim_cur);
}

int WriteAllAt(int fd, const BYTE* data, std::size_t size, std::uint64_t offset) {
    if (!FitsFileSizeLimit(offset + size)) return EFBIG;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int ReadAllFrom(int fd, std::uint64_t maxBytes, std::vector<BYTE>& out) {
    out.clear();
    // The size that fstat reports is a hint only: files of /proc say 0 and have contents.
    struct stat st;
    std::uint64_t chunk = 65536;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return EFBIG;
        chunk = static_cast<std::uint64_t>(st.st_size) + 1;   // one more, to meet the end at once
    }
    std::uint64_t offset = 0;
    for (;;) {
        const std::uint64_t want = std::min<std::uint64_t>(chunk, maxBytes + 1 - offset);
        out.resize(static_cast<std::size_t>(offset + want));
        const ssize_t n = ::pread(fd, out.data() + offset, static_cast<std::size_t>(want), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return errno;
        }
        offset += static_cast<std::uint64_t>(n);
        out.resize(static_cast<std::size_t>(offset));
        if (n == 0) return 0;
        if (offset > maxBytes) {
            out.clear();
            return EFBIG;
        }
        chunk = 65536;
    }
}

int ResolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<std::size_t>(n));
        if (link.empty()) return ENOENT;
        target = link[0] == '/' ? link : FolderOf(target) + "/" + link;
    }
    return ELOOP;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string UserTempFolder() {
    const char* env = std::getenv("TMPDIR");
    return env && env[0] == '/' ? env : "/tmp";
}

std::string BackupName(dev_t device, ino_t inode) {
    // ".qb3fdz-%016llx-%016llx.old", written out here: every read by path makes one.
    std::string name(".qb3fdz-0000000000000000-0000000000000000.old");
    auto hex = [&name](std::size_t at, unsigned long long v) {
        for (std::size_t i = 16; i-- > 0; v >>= 4) name[at + i] = "0123456789abcdef"[v & 15];
    };
    hex(8, static_cast<unsigned long long>(device));
    hex(25, static_cast<unsigned long long>(inode));
    return name;
}

std::vector<std::string> TrustedBackups(const std::string& path, const struct stat& file) {
    const std::string name = BackupName(file.st_dev, file.st_ino);
    const std::string here = FolderOf(path);
    const std::string temp = UserTempFolder();
    const std::string_view folders[] = {here, temp, "/tmp"};
    std::vector<std::string> found;
    std::string candidate;
    for (std::size_t i = 0; i < std::size(folders); ++i) {
        const std::string_view folder = folders[i];
        if (std::find(folders, folders + i, folder) != folders + i) continue;
        candidate.assign(folder).append("/").append(name);
        struct stat st;
        if (::lstat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) continue;
        // A copy that anyone could have put there (in /tmp, say) must not stand in for the
        // file: only one whose owner could have written the file itself counts.
        const bool trusted = st.st_uid == 0 || st.st_uid == ::geteuid() ||
                             (st.st_uid == file.st_uid && (file.st_mode & S_IWUSR)) ||
                             (st.st_gid == file.st_gid && (file.st_mode & S_IWGRP)) || (file.st_mode & S_IWOTH);
        if (trusted) found.push_back(candidate);
    }
    return found;
}

bool CopyAsideMayExist(int fd) {
    char value;
    return ::fgetxattr(fd, kCopyAsideMark, &value, sizeof value) >= 0 || errno != ENODATA;
}

std::vector<std::string> CopiesAsideFor(int fd, const std::string& path, bool mayBeLink, const struct stat& st) {
    if (!CopyAsideMayExist(fd)) return {};
    // Saves keep the copy next to the file that a link names, not next to the link.
    std::string file = path;
    if (mayBeLink && ResolveLinks(path, file) != 0) file = path;
    return TrustedBackups(file, st);
}

const char* KindRefusal(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return N_("is a folder, not a file");
    if (S_ISFIFO(mode)) return N_("is a named pipe, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return N_("is a device, not a file");
    if (S_ISSOCK(mode)) return N_("is a socket, not a file");
    return N_("is not a regular file");
}

int OpenBackup(const std::string& backup, struct stat& st) {
    const int fd = ::open(backup.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint64_t Fnv1a(const BYTE* data, std::size_t size) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace qb3fdz::platform::detail
