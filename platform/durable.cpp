// Durable replacement of a file: a temporary file in the target's folder, flushed to the
// disk and renamed over the target, so that a reader sees the old file or the new one,
// never a part of either, and a failure leaves the old file as it was.
#include <qb3fdz/platform.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/testing.h"

namespace {

std::atomic<qb3fdz::platform::testing::ReplaceFault> g_fault{qb3fdz::platform::testing::ReplaceFault::None};
std::atomic<bool> g_sync{true};
std::atomic<unsigned> g_counter{0};

using qb3fdz::platform::testing::ReplaceFault;
using qb3fdz::platform::testing::kFaultSeams;

bool Faulted(ReplaceFault where) { return kFaultSeams && g_fault.load(std::memory_order_relaxed) == where; }
bool Syncing() { return !kFaultSeams || g_sync.load(std::memory_order_relaxed); }

bool SyncFd(int fd) {
    if (!Syncing()) return true;
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// The file that a save by this path must replace, and its status when it exists: a
// symbolic link is followed, so that the link stays and the file it names gets the new
// contents.
std::string ResolveTarget(const std::string& path, struct stat& st, bool& exists) {
    exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        exists = ::stat(path.c_str(), &st) == 0;
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string r(real);
            std::free(real);
            return r;
        }
    }
    return path;
}

// Creates a new file with a name of its own next to the target; -1 on failure.
int CreateTemporary(const std::string& target, std::string& tmpPath) {
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        unsigned n = g_counter.fetch_add(1, std::memory_order_relaxed);
        // The process id is taken once: a forked child that shares it only meets O_EXCL
        // and moves on to the next number.
        static const long pid = static_cast<long>(::getpid());
        std::snprintf(suffix, sizeof suffix, ".tmp%ld.%u.%x", pid, n, static_cast<unsigned>(::random()));
        tmpPath = folder + "." + base + suffix;
        int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

std::string FolderOf(const std::string& target) {
    std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return target.substr(0, slash);
}

}  // namespace

namespace qb3fdz::platform {

bool ReplaceFileDurably(const std::string& path, DurableWriter& writer) {
    if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos) return false;
    try {
        struct stat old;
        bool hadOld = false;
        const std::string target = ResolveTarget(path, old, hadOld);
        if (hadOld && !S_ISREG(old.st_mode)) return false;   // never replace a folder or a device
        // Renaming over a file needs only the folder's permission; a file its owner has made
        // read-only must refuse the save, as opening it for writing would.
        if (hadOld && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;

        if (Faulted(ReplaceFault::OnCreate)) return false;
        std::string tmp;
        int fd = CreateTemporary(target, tmp);
        if (fd < 0) return false;

        bool ok = true;
        // The replacement keeps the old file's permission bits and, where allowed, its owner.
        if (hadOld) {
            struct stat now;
            if (::fstat(fd, &now) != 0) {
                ok = false;
            } else {
                const bool owner = now.st_uid != old.st_uid || now.st_gid != old.st_gid;
                // Not permitted for an ordinary user: the file then belongs to the writer.
                if (owner) (void)::fchown(fd, old.st_uid, old.st_gid);
                // After fchown, which may clear set-id bits, so that the old bits win.
                if ((owner || (now.st_mode & 07777) != (old.st_mode & 07777)) && ::fchmod(fd, old.st_mode & 07777) != 0)
                    ok = false;
            }
        }
        if (ok) {
            CFile file(fd);   // does not own fd
            try {
                ok = writer.Write(file);
            } catch (...) {
                ok = false;
            }
        }
        if (ok && Faulted(ReplaceFault::AfterWrite)) ok = false;
        if (ok && (Faulted(ReplaceFault::OnSync) || !SyncFd(fd))) ok = false;
        if (::close(fd) != 0 && errno != EINTR) ok = false;
        if (ok && (Faulted(ReplaceFault::OnRename) || ::rename(tmp.c_str(), target.c_str()) != 0)) ok = false;
        if (!ok) {
            ::unlink(tmp.c_str());
            return false;
        }
        // The new file is in place now; flushing the folder makes the rename itself durable.
        // Should that flush fail, the replacement has still happened, so it is not reported
        // as a failure (that would tell the caller the old file is still there).
        if (Syncing()) {
            int dfd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dfd >= 0) {
                SyncFd(dfd);
                ::close(dfd);
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

#ifdef QB3FDZ_FAULT_SEAMS
namespace testing {
void SetReplaceFault(ReplaceFault fault) { g_fault.store(fault); }
void SetDurableSync(bool on) { g_sync.store(on); }
}  // namespace testing
#endif

}  // namespace qb3fdz::platform
