// Durable replacement of a file.
//
// The normal path writes a temporary file in the target's folder, flushes it to the disk and
// renames it over the target, so that a reader sees the old file or the new one, never a part
// of either, and a failure leaves the old file as it was. A rename makes a new file, though:
// it is taken only when the new file can carry everything of the old one (owner, group, mode,
// extended attributes) and the old one has no second hard link. Otherwise the new bytes are
// written into the file itself, after its old bytes have been copied aside and flushed; the
// copy is what readers and the next save go by should that write be interrupted. While a copy
// may be aside, the file carries a mark (platform/file_safety.h) that tells readers to look.
//
// Names of this module's own files in a folder are short and of fixed length:
//   .qb3fdz-TTTTTTTT-PPPPPPPP-RRRRRRRRRRRRRRRR.tmp   a file being written (T: this machine and
//                                                    process name space, P: process id)
//   .qb3fdz-DDDDDDDDDDDDDDDD-IIIIIIIIIIIIIIII.old    the old bytes of the file (device, inode)
//                                                    while a write in place runs
// A temporary whose process no longer exists is removed by the next save into the folder.
#include <qb3fdz/platform.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/file_safety.h"
#include "platform/testing.h"

namespace {

using qb3fdz::platform::ReplaceOutcome;
using qb3fdz::platform::ReplacePath;
using qb3fdz::platform::testing::kFaultSeams;
using qb3fdz::platform::testing::ReplaceFault;
namespace detail = qb3fdz::platform::detail;

std::atomic<ReplaceFault> g_fault{ReplaceFault::None};
std::atomic<bool> g_sync{true};
thread_local ReplaceOutcome g_last;

bool Faulted(ReplaceFault where) { return kFaultSeams && g_fault.load(std::memory_order_relaxed) == where; }
bool Syncing() { return !kFaultSeams || g_sync.load(std::memory_order_relaxed); }

// 0 or the errno of a failed flush.
int SyncFd(int fd) {
    if (!Syncing()) return 0;
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

void SyncFolder(const std::string& folder) {
    if (!Syncing()) return;
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    SyncFd(dfd);
    ::close(dfd);
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }
    void Reset(int f = -1) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
};

// ------------------------------------------------------------ temporary names
// This machine and process name space: a process id is only looked up where it means the
// same process (another machine sharing the folder, or a container, has its own ids).
unsigned MachineTag() {
    static const unsigned tag = [] {
        std::string id;
        if (FILE* f = std::fopen("/proc/sys/kernel/random/boot_id", "re")) {
            char buf[64] = {};
            if (std::fgets(buf, sizeof buf, f)) id = buf;
            std::fclose(f);
        }
        char ns[64] = {};
        if (::readlink("/proc/self/ns/pid", ns, sizeof ns - 1) > 0) id += ns;
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0) id += host;
        return static_cast<unsigned>(detail::Fnv1a(reinterpret_cast<const BYTE*>(id.data()), id.size()));
    }();
    return tag;
}

std::uint64_t RandomBits() {
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof r)) return r;
    // No entropy to be had without waiting (very early at boot): time and a counter still
    // differ between processes and calls; O_EXCL settles any clash.
    static std::atomic<std::uint64_t> counter{0};
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<std::uint64_t>(ts.tv_nsec) << 20) ^ static_cast<std::uint64_t>(ts.tv_sec) ^
           (counter.fetch_add(1) << 40) ^ static_cast<std::uint64_t>(::getpid());
}

std::string TemporaryName() {
    char name[64];
    std::snprintf(name, sizeof name, ".qb3fdz-%08x-%08x-%016llx.tmp", MachineTag(), static_cast<unsigned>(::getpid()),
                  static_cast<unsigned long long>(RandomBits()));
    return name;
}

// The process id of one of this module's temporary names made on this machine, or 0.
pid_t OwnTemporaryPid(const char* name) {
    unsigned tag = 0, pid = 0;
    unsigned long long random = 0;
    int end = 0;
    if (std::strlen(name) != 46 || std::sscanf(name, ".qb3fdz-%8x-%8x-%16llx.tmp%n", &tag, &pid, &random, &end) != 3 ||
        end != 46)
        return 0;
    return tag == MachineTag() ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporaries that saves killed before they finished left in the folder.
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const pid_t pid = OwnTemporaryPid(e->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;   // still running, or not ours to tell
        ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

// Creates a new temporary file in folder with the given mode (before the umask); the open
// descriptor, or -1 with errno set.
int CreateTemporary(const std::string& folder, mode_t mode, std::string& tmpPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmpPath = folder + "/" + TemporaryName();
        const int fd = ::open(tmpPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST && errno != EINTR) return -1;
    }
    errno = EEXIST;
    return -1;
}

// ------------------------------------------------------------ the target
// Gives the new file fd the owner, group, permission bits and extended attributes of the
// old one; false when any of them cannot be set by this user (the caller then writes in
// place instead).
bool CarryIdentity(int oldFd, const struct stat& old, int fd) {
    struct stat now;
    if (::fstat(fd, &now) != 0) return false;
    // An ordinary user may set the group of its own file to one of its groups, nothing more;
    // the owner stays as it is when it is already the old one.
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // After fchown, which may clear set-id bits, so that the old bits win.
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_mode & 07777) != (old.st_mode & 07777) && ::fchmod(fd, old.st_mode & 07777) != 0) return false;

    ssize_t size = ::flistxattr(oldFd, nullptr, 0);
    if (size < 0) {
        if (errno != ENOTSUP) return false;
        size = 0;
    }
    std::vector<char> names(static_cast<std::size_t>(size) + 1, '\0');
    if (size > 0) size = ::flistxattr(oldFd, names.data(), names.size() - 1);
    if (size < 0) return false;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        if (std::strcmp(name, detail::kCopyAsideMark) == 0) continue;   // this module's, not the file's
        ssize_t n = ::fgetxattr(oldFd, name, nullptr, 0);
        if (n < 0) return false;
        value.assign(static_cast<std::size_t>(n) + 1, 0);
        n = ::fgetxattr(oldFd, name, value.data(), static_cast<std::size_t>(n));
        if (n < 0 || ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(n), 0) != 0) return false;
    }
    // What the new file has now must be what the old one had (an access list sets the
    // group bits, the kernel may drop a set-group-id bit, ...).
    return ::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}

// Writes the old bytes into a file of their own in folder, flushes it and gives it the name
// that readers and later saves look for. 0 or the errno; backupPath set on success.
int MakeBackup(const std::string& folder, const struct stat& st, const std::vector<BYTE>& old,
               std::string& backupPath) {
    std::string tmp;
    // Readable by whoever may read the file, no one else.
    Fd fd(CreateTemporary(folder, st.st_mode & 0666, tmp));
    if (fd.fd < 0) return errno;
    (void)::fchown(fd.fd, static_cast<uid_t>(-1), st.st_gid);
    int err = detail::WriteAllAt(fd.fd, old.data(), old.size(), 0);
    if (!err) err = SyncFd(fd.fd);
    const std::string name = folder + "/" + detail::BackupName(st.st_dev, st.st_ino);
    if (!err && ::rename(tmp.c_str(), name.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        return err;
    }
    SyncFolder(folder);
    backupPath = name;
    return 0;
}

// Marks the file as having a copy of its old bytes aside, on the disk before the copy is
// made: readers look for a copy only where the mark is. 0 or the errno; a file system without
// extended attributes needs no mark (its readers always look).
int MarkCopyAside(int fd) {
    if (::fsetxattr(fd, detail::kCopyAsideMark, "", 0, 0) != 0) return errno == ENOTSUP ? 0 : errno;
    return SyncFd(fd);
}

// Once no copy is aside any more. A mark that stays only makes readers look.
void UnmarkCopyAside(int fd) { (void)::fremovexattr(fd, detail::kCopyAsideMark); }

// Writes bytes into the open file itself, truncating what lies beyond, and flushes it.
int WriteInto(int fd, const std::vector<BYTE>& bytes) {
    int err = detail::WriteAllAt(fd, bytes.data(), bytes.size(), 0);
    if (!err && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) err = errno;
    if (!err) err = SyncFd(fd);
    return err;
}

// Puts back the old bytes that an interrupted write in place left (the caller holds the
// exclusive lock, so that write is not running any more). 0 or the errno; the save must not
// go on while such a copy stays, since readers would take it for the file.
int RestoreInterrupted(int fd, const std::string& path, const struct stat& st) {
    for (const std::string& backup : detail::TrustedBackups(path, st)) {
        Fd b(::open(backup.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (b.fd < 0) return errno;
        std::vector<BYTE> old;
        if (const int err = detail::ReadAllFrom(b.fd, std::uint64_t{1} << 40, old)) return err;
        if (const int err = WriteInto(fd, old)) return err;
        if (::unlink(backup.c_str()) != 0) return errno;
    }
    UnmarkCopyAside(fd);
    return 0;
}

// The write in place: old bytes aside, new bytes into the file, the copy removed. A failure
// before the write leaves the file untouched; one during it puts the old bytes back; a copy
// that cannot be removed after it stands for the file, and the save fails.
int WriteInPlace(int fd, const std::string& target, const struct stat& st, const std::vector<BYTE>& bytes) {
    std::vector<BYTE> old;
    if (const int err = detail::ReadAllFrom(fd, std::uint64_t{1} << 40, old)) return err;
    // Both the new bytes and, after a failure, the old ones must fit under the size limit.
    if (!detail::FitsFileSizeLimit(bytes.size()) || !detail::FitsFileSizeLimit(old.size())) return EFBIG;

    if (const int err = MarkCopyAside(fd)) return err;
    std::string backup;
    int err = MakeBackup(detail::FolderOf(target), st, old, backup);
    if (err) err = MakeBackup(detail::UserTempFolder(), st, old, backup);
    if (err) {
        UnmarkCopyAside(fd);
        return err;
    }

    if (Faulted(ReplaceFault::InPlaceWrite)) {
        // Half of the new bytes, then a failure, as a full disk would give.
        (void)detail::WriteAllAt(fd, bytes.data(), bytes.size() / 2, 0);
        err = ENOSPC;
    } else {
        err = WriteInto(fd, bytes);
    }
    if (err) {
        // The old bytes go back; should that fail too, the copy stays and stands for them.
        if (WriteInto(fd, old) == 0 && ::unlink(backup.c_str()) == 0) UnmarkCopyAside(fd);
        return err;
    }
    // While the copy stays, readers take it for the file: a copy that cannot be removed makes
    // the save one that did not take (the next save puts the copy back before it writes).
    const int stays = Faulted(ReplaceFault::CopyStays) ? EACCES
                      : ::unlink(backup.c_str()) == 0 || errno == ENOENT ? 0
                                                                       : errno;
    if (stays) return stays;
    SyncFolder(detail::FolderOf(backup));
    UnmarkCopyAside(fd);
    return 0;
}

// Whether a failure to create or rename the temporary means the folder refuses it (so that
// a write in place may still succeed) rather than that the save cannot be done at all.
bool FolderRefuses(int err) { return err == EACCES || err == EPERM; }

// Opens the existing target for writing and locks it exclusively; the lock must be held on
// the file that is at the path, so a file that another save replaced meanwhile is opened
// again. 0 or the errno; ENOENT when there is no file.
int OpenLocked(const std::string& target, Fd& fd, struct stat& st) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::stat(target.c_str(), &st) != 0) return errno;
        if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;   // never a folder or device
        int f;
        do {
            f = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        } while (f < 0 && errno == EINTR);
        if (f < 0) return errno;
        fd.Reset(f);
        if (::fstat(fd.fd, &st) != 0) return errno;
        if (!S_ISREG(st.st_mode)) return EINVAL;
        const int lockError = detail::LockForWriting(fd.fd, detail::kWriterWaitMs);
        if (lockError == EAGAIN) return EAGAIN;   // another program keeps the file
        // Locks not supported by the file system: saved as it is.
        struct stat now;
        if (::stat(target.c_str(), &now) != 0) return errno;
        if (now.st_dev == st.st_dev && now.st_ino == st.st_ino) return 0;
    }
    return EAGAIN;
}

int Replace(const std::string& path, qb3fdz::platform::DurableWriter& writer) {
    if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos) return ENOENT;
    std::string target;
    if (const int err = detail::ResolveLinks(path, target)) return err;
    const std::string folder = detail::FolderOf(target);

    Fd fd;
    struct stat old;
    int err = OpenLocked(target, fd, old);
    const bool hadOld = err == 0;
    if (err && err != ENOENT) return err;
    if (hadOld && (err = RestoreInterrupted(fd.fd, target, old)) != 0) return err;

    if (Faulted(ReplaceFault::OnCreate)) return EIO;
    // The new contents are made in memory first: a writer that fails changes no file.
    CSharedFile image;
    try {
        if (!writer.Write(image)) return EIO;
    } catch (const CFileException& e) {
        return e.m_lOsError ? e.m_lOsError : EIO;
    } catch (...) {
        return EIO;
    }
    if (Faulted(ReplaceFault::AfterWrite)) return EIO;
    const std::vector<BYTE>& bytes = image.Bytes();
    if (!detail::FitsFileSizeLimit(bytes.size())) return EFBIG;

    RemoveStaleTemporaries(folder);
    bool inPlace = hadOld && old.st_nlink > 1;
    std::string tmp;
    Fd out;
    if (!inPlace) {
        out.Reset(CreateTemporary(folder, hadOld ? 0600 : 0666, tmp));
        if (out.fd < 0) {
            err = errno;
            if (!hadOld || !FolderRefuses(err)) return err;
            inPlace = true;
        } else if (hadOld && !CarryIdentity(fd.fd, old, out.fd)) {
            out.Reset();
            ::unlink(tmp.c_str());
            inPlace = true;
        }
    }
    if (!inPlace) {
        g_last.path = ReplacePath::Rename;
        err = detail::WriteAllAt(out.fd, bytes.data(), bytes.size(), 0);
        if (!err && Faulted(ReplaceFault::OnSync)) err = EIO;
        if (!err) err = SyncFd(out.fd);
        if (::close(out.fd) != 0 && errno != EINTR && !err) err = errno;
        out.fd = -1;
        if (!err && Faulted(ReplaceFault::OnRename)) err = EIO;
        if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
        if (err) ::unlink(tmp.c_str());
        if (err && hadOld && FolderRefuses(err)) {
            inPlace = true;   // a sticky folder: the file may be written, not replaced
        } else if (err) {
            return err;
        } else {
            // The new file is in place now; flushing the folder makes the rename itself
            // durable. Should that flush fail, the replacement has still happened, so it is
            // not reported as a failure (that would tell the caller the old file is there).
            SyncFolder(folder);
            return 0;
        }
    }
    g_last.path = ReplacePath::InPlace;
    if (Faulted(ReplaceFault::OnSync) || Faulted(ReplaceFault::OnRename)) return EIO;
    return WriteInPlace(fd.fd, target, old, bytes);
}

}  // namespace

namespace qb3fdz::platform {

bool ReplaceFileDurably(const std::string& path, DurableWriter& writer) {
    g_last = ReplaceOutcome{};
    int err;
    try {
        err = Replace(path, writer);
    } catch (...) {
        err = ENOMEM;
    }
    g_last.error = err;
    if (err) errno = err;
    return err == 0;
}

ReplaceOutcome LastReplace() { return g_last; }

#ifdef QB3FDZ_FAULT_SEAMS
namespace testing {
void SetReplaceFault(ReplaceFault fault) { g_fault.store(fault); }
void SetDurableSync(bool on) { g_sync.store(on); }
std::string NewTemporaryName() { return TemporaryName(); }
}  // namespace testing
#endif

}  // namespace qb3fdz::platform
