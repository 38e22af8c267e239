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
//   .qb3fdz-RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR.old     the old bytes of a file while a write in
//                                                    place runs (random, made with O_EXCL, so
//                                                    that nobody can foresee or block it); the
//                                                    file's mark says where it is
//   .qb3fdz-DDDDDDDDDDDDDDDD-IIIIIIIIIIIIIIII.old    the same where the file system keeps no
//                                                    mark (device, inode)
// A temporary whose process no longer exists is removed by the next save into the folder; a
// copy of old bytes, by the next save of its file, wherever it is.
#include <qb3fdz/platform.h>

#include <algorithm>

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

// 0 or the errno of a failed flush of the folder (its entries: a rename, a new or removed name).
int SyncFolder(const std::string& folder) {
    if (Faulted(ReplaceFault::FolderSync)) return EIO;
    if (!Syncing()) return 0;
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return errno;
    const int err = SyncFd(dfd);
    ::close(dfd);
    return err;
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            Reset(o.fd);
            o.fd = -1;
        }
        return *this;
    }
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

// The old bytes of the file, aside, for a write in place: under a random name in folder,
// created with O_EXCL, named by the file's mark before it exists (so that a save killed at any
// moment leaves nothing that nobody removes) and flushed with its folder before the file is
// touched. 0 or the errno; copyPath set on success. The copy is readable as the file is where
// it sits next to it, by this user alone elsewhere.
int MakeCopyAside(int fd, const std::string& folder, bool besideTheFile, const struct stat& st,
                  const std::vector<BYTE>& old, std::string& copyPath) {
    char name[48];
    const std::uint64_t a = RandomBits(), b = RandomBits();
    std::snprintf(name, sizeof name, ".qb3fdz-%016llx%016llx.old", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    std::string path = folder + "/" + name;
    if (path[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) return errno;
        path = std::string(cwd) + "/" + path;
    }
    const std::string mark = detail::MarkValue(path, old.size(), detail::Fnv1a(old.data(), old.size()));
    if (::fsetxattr(fd, detail::kCopyAsideMark, mark.data(), mark.size(), 0) != 0) return errno;
    if (const int err = SyncFd(fd)) return err;
    Fd copy(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (copy.fd < 0) return errno;
    int err = 0;
    if (besideTheFile) {
        (void)::fchown(copy.fd, static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(copy.fd, st.st_mode & 0666 & ~0222) != 0) err = errno;
    }
    if (!err) err = detail::WriteAllAt(copy.fd, old.data(), old.size(), 0);
    if (!err) err = Faulted(ReplaceFault::CopySync) ? EIO : SyncFd(copy.fd);
    if (!err) err = SyncFolder(folder);
    if (err) {
        ::unlink(path.c_str());
        return err;
    }
    copyPath = path;
    return 0;
}

// The same where the file system keeps no marks: readers look under BackupName, so the copy
// is written under a temporary name and renamed to it once complete.
int MakeNamedCopyAside(const std::string& folder, const struct stat& st, const std::vector<BYTE>& old,
                       std::string& copyPath) {
    std::string tmp;
    Fd fd(CreateTemporary(folder, 0600, tmp));
    if (fd.fd < 0) return errno;
    (void)::fchown(fd.fd, static_cast<uid_t>(-1), st.st_gid);
    int err = detail::WriteAllAt(fd.fd, old.data(), old.size(), 0);
    if (!err) err = Faulted(ReplaceFault::CopySync) ? EIO : SyncFd(fd.fd);
    const std::string name = folder + "/" + detail::BackupName(st.st_dev, st.st_ino);
    if (!err && ::rename(tmp.c_str(), name.c_str()) != 0) err = errno;
    if (!err && (err = SyncFolder(folder)) != 0) ::unlink(name.c_str());
    if (err) {
        ::unlink(tmp.c_str());
        return err;
    }
    copyPath = name;
    return 0;
}

// Whether the file system keeps the mark at all.
bool KeepsMarks(int fd) {
    char value;
    return ::fgetxattr(fd, detail::kCopyAsideMark, &value, sizeof value) >= 0 || errno != ENOTSUP;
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

// Whether a copy that the mark names may be removed by this save: one of this module's names,
// of this user (a copy of another user is its own save's to remove).
bool OwnCopy(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st;
    return name.size() > 12 && name.compare(0, 8, ".qb3fdz-") == 0 && name.compare(name.size() - 4, 4, ".old") == 0 &&
           ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Puts back the old bytes that an interrupted write in place left (the caller holds the save
// lock, so that write is not running any more), and removes the copy, wherever the mark says it
// is. 0 or the errno; the save must not go on while such a copy stays, since readers would take
// it for the file.
int RestoreInterrupted(int fd, const std::string& path, const struct stat& st) {
    for (int copies = 0; copies < 4; ++copies) {
        detail::CopyAside c = detail::FindCopyAside(fd, path, false, st);
        if (c.error) return c.error;
        if (c.path.empty()) break;
        if (c.whole) {
            std::vector<BYTE> old;
            if (const int err = detail::ReadAllFrom(c.fd, std::uint64_t{1} << 40, old)) return err;
            // Readers read the copy while it is there: the bytes are written back against them.
            if (const int err = detail::LockForWriting(fd, detail::kWriterWaitMs)) return err;
            if (const int err = WriteInto(fd, old)) return err;
            if (::unlink(c.path.c_str()) != 0 && errno != ENOENT) return errno;
        } else if (OwnCopy(c.path)) {
            ::unlink(c.path.c_str());   // begun and never finished: the file was not touched
        }
        if (c.markedByName) break;
    }
    UnmarkCopyAside(fd);
    return 0;
}

// The write in place: readers waited for, old bytes aside, new bytes into the file, the copy
// removed. A failure before the write leaves the file untouched; one during it puts the old
// bytes back; a copy that cannot be removed after it stands for the file, and the save fails.
// replaced tells a failure after the new bytes are in the file.
int WriteInPlace(int fd, const std::string& target, const struct stat& st, const std::vector<BYTE>& bytes,
                 bool& replaced) {
    if (const int err = detail::LockForWriting(fd, detail::kWriterWaitMs)) return err;
    std::vector<BYTE> old;
    if (const int err = detail::ReadAllFrom(fd, std::uint64_t{1} << 40, old)) return err;
    // Both the new bytes and, after a failure, the old ones must fit under the size limit.
    if (!detail::FitsFileSizeLimit(bytes.size()) || !detail::FitsFileSizeLimit(old.size())) return EFBIG;

    std::string copy;
    int err;
    if (KeepsMarks(fd)) {
        err = MakeCopyAside(fd, detail::FolderOf(target), true, st, old, copy);
        if (err) err = MakeCopyAside(fd, detail::UserTempFolder(), false, st, old, copy);
    } else {
        err = MakeNamedCopyAside(detail::FolderOf(target), st, old, copy);
        if (err) err = MakeNamedCopyAside(detail::UserTempFolder(), st, old, copy);
    }
    if (err) {
        UnmarkCopyAside(fd);
        return err;
    }

    if (Faulted(ReplaceFault::KilledInPlace)) {
        (void)detail::WriteAllAt(fd, bytes.data(), bytes.size() / 2, 0);
        ::raise(SIGKILL);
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
        if (WriteInto(fd, old) == 0 && ::unlink(copy.c_str()) == 0) UnmarkCopyAside(fd);
        return err;
    }
    // While the copy stays, readers take it for the file: a copy that cannot be removed makes
    // the save one that did not take (the next save puts the copy back before it writes).
    const int stays = Faulted(ReplaceFault::CopyStays) ? EACCES
                      : ::unlink(copy.c_str()) == 0 || errno == ENOENT ? 0
                                                                      : errno;
    if (stays) return stays;
    replaced = true;
    // Until the removal is on the disk, a power failure may bring the copy back, and readers
    // would take the old bytes for the file: not yet a save that holds.
    if (const int flushed = SyncFolder(detail::FolderOf(copy))) return flushed;
    UnmarkCopyAside(fd);
    return 0;
}

// Whether a failure to create or rename the temporary means the folder refuses it (so that
// a write in place may still succeed) rather than that the save cannot be done at all.
bool FolderRefuses(int err) { return err == EACCES || err == EPERM; }

// Opens the existing target for writing and takes its save lock; the lock must be held on the
// file that is at the path, so a file that another save replaced meanwhile is opened again.
// Waits for other saves until deadlineMs. 0 or the errno; ENOENT when there is no file.
int OpenLocked(const std::string& target, Fd& fd, struct stat& st, std::int64_t deadlineMs) {
    for (;;) {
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
        const int lockError = detail::LockForSaving(fd.fd, deadlineMs);
        if (lockError == EAGAIN) return EAGAIN;   // another program keeps the file
        // Locks not supported by the file system, or a foreign read lock over the saves' byte:
        // saved as it is.
        struct stat now;
        if (::stat(target.c_str(), &now) != 0) return errno;
        if (now.st_dev == st.st_dev && now.st_ino == st.st_ino) return 0;
        if (detail::MonotonicMs() >= deadlineMs) return EAGAIN;
    }
}

}  // namespace

// One save of a file from its lock to its end; a FileEdit's, or a single save's.
struct qb3fdz::platform::FileEdit::State {
    std::string target;        // the file the path names, links resolved
    int beginError = 0;        // why the file could not be opened and locked for the save
    std::string detail;        // the words for it (a link not followed)
    Fd fd;                     // the file at the path, locked
    struct stat old = {};
    bool hadOld = false;
    std::vector<Fd> replaced;  // files this edit replaced, still locked
    // A read-modify-write: what was read, so that the write can tell a change since.
    bool edit = false;
    std::uint64_t maxBytes = 0;
    WholeFile read;
};

namespace {

using SaveState = qb3fdz::platform::FileEdit::State;

thread_local std::vector<SaveState*> g_edits;

// The save's lock and the file as it is under it (an interrupted write in place put right).
void BeginSave(const std::string& path, SaveState& s) {
    if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos) {
        s.beginError = ENOENT;
        return;
    }
    if ((s.beginError = detail::ResolveLinks(path, s.target, &s.detail)) != 0) return;
    const int err = OpenLocked(s.target, s.fd, s.old, detail::MonotonicMs() + detail::kWriterWaitMs);
    s.hadOld = err == 0;
    if (err && err != ENOENT) {
        s.beginError = err;
        return;
    }
    if (s.hadOld && (s.beginError = RestoreInterrupted(s.fd.fd, s.target, s.old)) == 0 && ::fstat(s.fd.fd, &s.old) != 0)
        s.beginError = errno;   // as it is after being put right
}

// Whether the file at the edit's target is still what the edit read: a program that ignores
// the lock may have written it, or put another file in its place.
bool UnchangedSinceRead(SaveState& s) {
    struct stat now;
    if (::stat(s.target.c_str(), &now) != 0) return errno == ENOENT && !s.hadOld;
    if (!s.hadOld) return false;
    struct stat held;
    if (::fstat(s.fd.fd, &held) != 0 || held.st_dev != now.st_dev || held.st_ino != now.st_ino) return false;
    std::vector<BYTE> bytes;
    if (s.read.error) {
        // Not read whole (too large): its status alone tells a change.
        qb3fdz::platform::FileIdentity id = detail::IdentityOf(held, bytes);
        id.hash = s.read.identity.hash;
        return id == s.read.identity;
    }
    if (detail::ReadAllFrom(s.fd.fd, s.maxBytes, bytes) != 0) return false;
    return detail::IdentityOf(held, bytes) == s.read.identity;
}

int WriteSave(SaveState& s, qb3fdz::platform::DurableWriter& writer) {
    if (s.beginError) return s.beginError;
    if (s.edit && !UnchangedSinceRead(s)) return qb3fdz::platform::kChangedSinceRead;
    const std::string& target = s.target;
    const std::string folder = detail::FolderOf(target);
    const bool hadOld = s.hadOld;
    const struct stat& old = s.old;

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
    int err = 0;
    if (!inPlace) {
        out.Reset(CreateTemporary(folder, hadOld ? 0600 : 0666, tmp));
        if (out.fd < 0) {
            err = errno;
            if (!hadOld || !FolderRefuses(err)) return err;
            inPlace = true;
        } else if (hadOld && !CarryIdentity(s.fd.fd, old, out.fd)) {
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
        // The new file carries the save lock before it takes the name: a save that opens it
        // there waits until this one has ended.
        if (!err) (void)detail::LockForSaving(out.fd, 0);
        if (!err && Faulted(ReplaceFault::OnRename)) err = EIO;
        if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
        if (err) {
            ::unlink(tmp.c_str());
            out.Reset();
        }
        if (err && hadOld && FolderRefuses(err)) {
            inPlace = true;   // a sticky folder: the file may be written, not replaced
        } else if (err) {
            return err;
        } else {
            g_last.replaced = true;
            struct stat now;
            if (::fstat(out.fd, &now) == 0) s.old = now;
            s.replaced.push_back(std::move(s.fd));
            s.fd = std::move(out);
            s.hadOld = true;
            // The new file is in place now; until the folder is flushed, the rename itself may
            // not survive a power failure: the save is not one that holds yet.
            return SyncFolder(folder);
        }
    }
    g_last.path = ReplacePath::InPlace;
    if (Faulted(ReplaceFault::OnSync) || Faulted(ReplaceFault::OnRename)) return EIO;
    return WriteInPlace(s.fd.fd, target, old, bytes, g_last.replaced);
}

int Replace(const std::string& path, qb3fdz::platform::DurableWriter& writer, std::string& detailText) {
    // Inside an edit of the same file: under the edit's lock.
    if (!g_edits.empty()) {
        std::string target;
        const int err = detail::ResolveLinks(path, target, &detailText);
        struct stat st;
        const bool exists = err == 0 && ::stat(target.c_str(), &st) == 0;
        for (SaveState* e : g_edits) {
            struct stat held;
            const bool sameFile = exists && e->fd.fd >= 0 && ::fstat(e->fd.fd, &held) == 0 &&
                                  held.st_dev == st.st_dev && held.st_ino == st.st_ino;
            if (err == 0 && (e->target == target || sameFile)) {
                const int result = WriteSave(*e, writer);
                detailText = e->detail;
                return result;
            }
        }
    }
    SaveState s;
    BeginSave(path, s);
    detailText = s.detail;
    return WriteSave(s, writer);
}

}  // namespace

namespace qb3fdz::platform {

bool ReplaceFileDurably(const std::string& path, DurableWriter& writer) {
    g_last = ReplaceOutcome{};
    int err;
    try {
        err = Replace(path, writer, g_last.detail);
    } catch (...) {
        err = ENOMEM;
    }
    g_last.error = err;
    if (err != kForeignLink) g_last.detail.clear();
    if (err > 0 && err < 4096) errno = err;
    else if (err) errno = EPERM;
    return err == 0;
}

ReplaceOutcome LastReplace() { return g_last; }

FileEdit::FileEdit(const std::string& path, std::uint64_t maxBytes) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.edit = true;
    s.maxBytes = maxBytes;
    try {
        BeginSave(path, s);
    } catch (...) {
        s.beginError = ENOMEM;
    }
    WholeFile& r = s.read;
    if (s.beginError == EAGAIN || s.beginError == kForeignLink) {
        r.error = s.beginError;
        r.reason = s.beginError == kForeignLink ? s.detail : ErrorText(s.beginError);
    } else if (s.beginError) {
        // A file this user may read and not write, or no file at all (a folder, a pipe): read
        // as any reader would, for its bytes or the reason they cannot be had; a save then
        // fails for the reason the lock could not be had.
        r = ReadWholeFile(path, maxBytes);
    } else if (!s.hadOld) {
        r.error = ENOENT;
        r.reason = ErrorText(ENOENT);
    } else if (const int err = detail::ReadAllFrom(s.fd.fd, maxBytes, r.bytes)) {
        r.error = err;
        r.reason = err == EFBIG ? "larger than " + std::to_string(maxBytes) + " bytes" : ErrorText(err);
        r.bytes.clear();
        r.identity = detail::IdentityOf(s.old, r.bytes);   // its status, to tell a change since
    } else {
        r.identity = detail::IdentityOf(s.old, r.bytes);
    }
    g_edits.push_back(m_state.get());
}

FileEdit::~FileEdit() { g_edits.erase(std::remove(g_edits.begin(), g_edits.end(), m_state.get()), g_edits.end()); }

const WholeFile& FileEdit::Read() const { return m_state->read; }

#ifdef QB3FDZ_FAULT_SEAMS
namespace testing {
void SetReplaceFault(ReplaceFault fault) { g_fault.store(fault); }
void SetDurableSync(bool on) { g_sync.store(on); }
std::string NewTemporaryName() { return TemporaryName(); }
}  // namespace testing
#endif

}  // namespace qb3fdz::platform
