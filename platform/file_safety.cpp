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
#include <pwd.h>
#include <string_view>
#include <sys/resource.h>
#include <time.h>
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

// The type of a lock of another open file that keeps a lock of this type on [start, start +
// length) out (F_UNLCK for none), or -1 when that cannot be told.
int Conflicting(int fd, short type, off_t start, off_t length) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    int r;
    do {
        r = ::fcntl(fd, F_OFD_GETLK, &lock);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? lock.l_type : -1;
}

// Whether a save waits at the gate: it holds the gate exclusively, so a shared lock on it
// would conflict. 0 when none does, EAGAIN when one does, or the errno of the test.
int SaveWaitsAtGate(int fd) {
    const int type = Conflicting(fd, F_RDLCK, kGate, 1);
    if (type < 0) return errno;
    return type == F_UNLCK ? 0 : EAGAIN;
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

int LockForWriting(int fd, int waitMs) {
    const int err = LockThroughGate(fd, F_WRLCK, waitMs);
    if (err != EAGAIN) return err;
    // Said as it is: the readers' locks are shared ones (a program that may only read the file
    // can hold one), another writer's is not.
    const bool readers =
        Conflicting(fd, F_WRLCK, 0, kGate) == F_RDLCK || Conflicting(fd, F_WRLCK, kGate, 1) == F_RDLCK;
    return readers ? kBeingRead : EAGAIN;
}

std::int64_t MonotonicMs() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int LockForSaving(int fd, std::int64_t deadlineMs) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSaveByte;
    lock.l_len = 1;
    for (;;) {
        lock.l_pid = 0;
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EACCES) return err;
        const int holder = Conflicting(fd, F_WRLCK, kSaveByte, 1);
        if (holder == F_RDLCK) return kNoSaveLock;
        if (holder == F_UNLCK) continue;   // released meanwhile
        if (MonotonicMs() >= deadlineMs) return EAGAIN;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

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

namespace {

std::string UserName(uid_t uid) {
    struct passwd pw, *found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name) return found->pw_name;
    return "uid " + std::to_string(uid);
}

// Whether the kernel's protected_symlinks would follow the link (status link) in folder.
bool MayFollow(const struct stat& link, const std::string& folder) {
    struct stat f;
    if (::stat(folder.c_str(), &f) != 0) return false;
    const bool shared = (f.st_mode & S_ISVTX) && (f.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == f.st_uid;
}

}  // namespace

int ResolveLinks(const std::string& path, std::string& target, std::string* refusal) {
    // done: the part walked so far, free of links; rest: what is still to walk. Each part is
    // looked at in turn, as the kernel walks a path, so that a link anywhere in it is judged.
    std::string done = !path.empty() && path[0] == '/' ? "/" : "";
    std::string rest = path;
    for (int hops = 0;;) {
        const std::size_t start = rest.find_first_not_of('/');
        if (start == std::string::npos) break;
        const std::size_t end = rest.find('/', start);
        const std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        rest = end == std::string::npos ? std::string() : rest.substr(end);
        const std::string folder = done.empty() ? "." : done;
        const std::string next = done.empty() ? part : done.back() == '/' ? done + part : done + "/" + part;
        struct stat st;
        const bool dots = part == "." || part == "..";
        if (!dots && ::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            done = next + rest;   // not there (yet): nothing beyond it to follow
            break;
        }
        if (dots || !S_ISLNK(st.st_mode)) {
            done = next;
            continue;
        }
        if (++hops > 40) return ELOOP;
        if (!MayFollow(st, folder)) {
            if (refusal)
                *refusal = "'" + next + "' is a symbolic link of " + UserName(st.st_uid) + " in the shared folder '" +
                           folder + "'; links of other users there are not followed";
            return kForeignLink;
        }
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(next.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<std::size_t>(n));
        if (link.empty()) return ENOENT;
        if (link[0] == '/') done = "/";
        rest = link + rest;
    }
    target = done.empty() ? path : done;
    return 0;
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

std::string MarkValue(const std::string& copyPath, std::uint64_t size, std::uint64_t hash) {
    char head[64];
    std::snprintf(head, sizeof head, "1 %llu %016llx ", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(hash));
    return head + copyPath;
}

bool TrustedCopy(const struct stat& copy, const struct stat& file) {
    // A copy that anyone could have put there (in /tmp, say) must not stand in for the file:
    // only one whose owner could have written the file itself counts.
    return copy.st_uid == 0 || copy.st_uid == ::geteuid() || (copy.st_uid == file.st_uid && (file.st_mode & S_IWUSR)) ||
           (copy.st_gid == file.st_gid && (file.st_mode & S_IWGRP)) || (file.st_mode & S_IWOTH);
}

CopyAside::CopyAside(CopyAside&& o) noexcept
    : fd(o.fd), error(o.error), path(std::move(o.path)), whole(o.whole), markedByName(o.markedByName) {
    o.fd = -1;
}

CopyAside& CopyAside::operator=(CopyAside&& o) noexcept {
    if (this != &o) {
        if (fd >= 0) ::close(fd);
        fd = o.fd;
        o.fd = -1;
        error = o.error;
        path = std::move(o.path);
        whole = o.whole;
        markedByName = o.markedByName;
    }
    return *this;
}

CopyAside::~CopyAside() {
    if (fd >= 0) ::close(fd);
}

namespace {

// Opens a copy for reading: a regular file, no link followed, whose owner could have written
// the file. The descriptor, or -1 (errno set; 0 for a copy that does not count).
int OpenCopy(const std::string& copy, const struct stat& file) {
    const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TrustedCopy(st, file)) {
        ::close(fd);
        errno = 0;
        return -1;
    }
    return fd;
}

// Whether the open copy holds exactly size bytes with the given hash; it is left at its start.
bool HoldsMarkedBytes(int fd, std::uint64_t size, std::uint64_t hash) {
    std::uint64_t h = Fnv1a(nullptr, 0), got = 0;
    BYTE buf[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        h = Fnv1aMore(h, buf, static_cast<std::size_t>(n));
        got += static_cast<std::uint64_t>(n);
        if (got > size) return false;
    }
    return got == size && h == hash;
}

// The copies under BackupName that an empty mark (or a file system without marks) points to.
CopyAside FindByBackupName(const std::string& path, const struct stat& file) {
    CopyAside c;
    const std::string name = BackupName(file.st_dev, file.st_ino);
    const std::string here = FolderOf(path);
    const std::string temp = UserTempFolder();
    const std::string_view folders[] = {here, temp, "/tmp"};
    std::string candidate;
    for (std::size_t i = 0; i < std::size(folders); ++i) {
        const std::string_view folder = folders[i];
        if (std::find(folders, folders + i, folder) != folders + i) continue;
        candidate.assign(folder).append("/").append(name);
        struct stat st;
        if (::lstat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) continue;
        const int fd = OpenCopy(candidate, file);
        if (fd < 0) continue;
        c.fd = fd;
        c.path = candidate;
        c.whole = true;   // made under a temporary name and renamed once complete
        return c;
    }
    return c;
}

}  // namespace

bool CopyAsideMayExist(int fd) {
    char value;
    return ::fgetxattr(fd, kCopyAsideMark, &value, sizeof value) >= 0 || errno != ENODATA;
}

CopyAside FindCopyAside(int fd, const std::string& path, bool mayBeLink, const struct stat& st) {
    CopyAside c;
    char value[8192];
    const ssize_t n = ::fgetxattr(fd, kCopyAsideMark, value, sizeof value - 1);
    if (n < 0 && errno == ENODATA) return c;
    if (n <= 0) {
        // Saves of earlier versions kept the copy next to the file that a link names.
        std::string file = path;
        if (mayBeLink && ResolveLinks(path, file) != 0) file = path;
        return FindByBackupName(file, st);
    }
    value[n] = '\0';
    unsigned long long size = 0, hash = 0;
    int at = 0;
    if (std::sscanf(value, "1 %llu %16llx %n", &size, &hash, &at) != 2 || at <= 0 || value[at] != '/') return c;
    c.path.assign(value + at, static_cast<std::size_t>(n - at));
    c.markedByName = true;
    const int copy = OpenCopy(c.path, st);
    if (copy < 0) {
        // Not made yet, or gone: the write in place had not begun, or has ended. A copy that is
        // there and cannot be read leaves the file's own bytes in doubt.
        if (errno != ENOENT && errno != 0) c.error = errno;
        return c;
    }
    if (HoldsMarkedBytes(copy, size, hash)) {
        c.fd = copy;
        c.whole = true;
    } else {
        ::close(copy);   // still being written when its save ended: the file was not touched yet
    }
    return c;
}

const char* KindRefusal(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return N_("is a folder, not a file");
    if (S_ISFIFO(mode)) return N_("is a named pipe, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return N_("is a device, not a file");
    if (S_ISSOCK(mode)) return N_("is a socket, not a file");
    return N_("is not a regular file");
}

std::uint64_t Fnv1a(const BYTE* data, std::size_t size) { return Fnv1aMore(1469598103934665603ull, data, size); }

std::uint64_t Fnv1aMore(std::uint64_t h, const BYTE* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace qb3fdz::platform::detail
