// Reading a whole file under the shared lock that this module's saves respect.
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "platform/messages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_safety.h"

namespace qb3fdz::platform {
namespace {

using detail::KindRefusal;

WholeFile Failed(int error, std::string reason) {
    WholeFile f;
    f.error = error;
    f.reason = std::move(reason);
    return f;
}

// The bytes of the first of the copies of old bytes that can be read, or false when there is
// none (or none can be read).
bool ReadBackup(const std::vector<std::string>& copies, std::uint64_t maxBytes, std::vector<BYTE>& out) {
    for (const std::string& backup : copies) {
        struct stat bs;
        const int fd = detail::OpenBackup(backup, bs);
        if (fd < 0) continue;
        const bool ok = detail::ReadAllFrom(fd, maxBytes, out) == 0;
        ::close(fd);
        if (ok) return true;
    }
    return false;
}

}  // namespace

WholeFile ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
    try {
        if (path.empty() || path.find('\0') != std::string::npos) return Failed(ENOENT, "no file name");
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return Failed(errno, ErrorText(errno));
        if (const char* refusal = KindRefusal(st.st_mode)) return Failed(EINVAL, Tr(refusal));
        int fd;
        do {
            // Without waiting: should a named pipe take the file's place after the check, the
            // open must not hang until some writer comes.
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return Failed(errno, ErrorText(errno));
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        // The shared lock first, without waiting, so that one status tells the kind and the
        // bytes as they are to be read.
        const bool locked = detail::TryLockForReading(fd) == 0;
        if (::fstat(fd, &st) != 0) return Failed(errno, ErrorText(errno));
        if (const char* refusal = KindRefusal(st.st_mode)) return Failed(EINVAL, Tr(refusal));

        // A save under way (or waiting) holds the lock; it is waited for, briefly. A file
        // system without locks is read as it is.
        if (!locked) {
            (void)detail::LockForReading(fd, detail::kReaderWaitMs);
            if (::fstat(fd, &st) != 0) return Failed(errno, ErrorText(errno));   // as it is to be read
        }

        WholeFile f;
        const auto identify = [&st](WholeFile& w) {
            w.identity.device = static_cast<std::uint64_t>(st.st_dev);
            w.identity.inode = static_cast<std::uint64_t>(st.st_ino);
            w.identity.size = static_cast<std::uint64_t>(st.st_size);
            w.identity.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        };
        if (const int err = detail::ReadAllFrom(fd, maxBytes, f.bytes)) {
            // The file was opened: what it is stays known, for a reader that keeps its time.
            WholeFile failed =
                Failed(err, err == EFBIG ? "larger than " + std::to_string(maxBytes) + " bytes" : ErrorText(err));
            identify(failed);
            return failed;
        }
        // A write in place that did not finish leaves the old bytes next to the file (or in
        // the temporary folder) until the next save puts them back: they are the file's
        // contents, what the file itself holds may be a part of the new ones. While the lock
        // is held, no write in place of this module runs; when the wait ran out, the copy
        // is there exactly while such a write runs.
        std::vector<BYTE> old;
        if (ReadBackup(detail::CopiesAsideFor(fd, path, true, st), maxBytes, old)) f.bytes.swap(old);

        identify(f);
        f.identity.hash = detail::Fnv1a(f.bytes.data(), f.bytes.size());
        return f;
    } catch (...) {
        return Failed(ENOMEM, ErrorText(ENOMEM));
    }
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string ErrorText(int error) {
    // A program that speaks Chinese gives system errors in Chinese too (UTF-8, as its messages).
    if (MessagesInChinese()) return GbkToUtf8(ChineseErrorText(error));
    switch (error) {
    case 0: return "no error";
    case ENOSPC: return "disk full";
    case EDQUOT: return "disk full: quota exceeded";
    case EFBIG: return "file too large for the file-size limit";
    case EAGAIN: return "locked by another program that is saving it";
    default: return std::strerror(error);
    }
}

}  // namespace qb3fdz::platform
