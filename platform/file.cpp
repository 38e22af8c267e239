// CFile over POSIX descriptors and CSharedFile, a growable file in memory.
#include <qb3fdz/platform.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_safety.h"

namespace {

// Gives file access over POSIX descriptors, and similar read, write and seek calls over a byte
// vector in memory. A failed read or write throws a CFileException that carries both the errno and
// the coarse cause sorted out here, while Open returns FALSE and fills an exception object if the
// caller passed one. The position of an open descriptor is kept by the kernel, so reads, writes
// and seeks all move the same one. The memory file keeps its own position, which may lie past the
// end of its data.
int CauseOf(int err) {
    switch (err) {
    case 0: return CFileException::none;
    case ENOENT: return CFileException::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return CFileException::accessDenied;
    case ENAMETOOLONG:
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case EINVAL: return CFileException::badPath;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return CFileException::diskFull;
    case ESPIPE:
    case EOVERFLOW: return CFileException::badSeek;
    case EIO: return CFileException::hardIO;
    default: return CFileException::genericException;
    }
}

const char* CauseText(int cause) {
    switch (cause) {
    case CFileException::none: return "no error";
    case CFileException::fileNotFound: return "file not found";
    case CFileException::badPath: return "bad path";
    case CFileException::accessDenied: return "access denied";
    case CFileException::diskFull: return "disk full";
    case CFileException::endOfFile: return "end of file";
    case CFileException::badSeek: return "bad seek";
    case CFileException::hardIO: return "hardware I/O error";
    default: return "file error";
    }
}

[[noreturn]] void Throw(int err, const std::string& path) { throw CFileException(CauseOf(err), err, path); }
// A closed file is reported as EBADF before any system call is made with the invalid handle.
[[noreturn]] void ThrowNotOpen(const std::string& path) {
    throw CFileException(CFileException::genericException, EBADF, path);
}

}  // namespace

// ----------------------------------------------------------------- CFileException
CFileException::CFileException(int cause, int osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {
    // Building the text can itself run out of memory. The cause and errno must still reach the
    // caller, so the text is then dropped and what() falls back to a constant. ENOENT on "a.txt"
    // gives "file not found (", the system's words, then "): a.txt".
    try {
        m_what = CauseText(cause);
        if (osError) {
            m_what += " (";
            m_what += std::strerror(osError);
            m_what += ")";
        }
        if (!m_strFileName.empty()) m_what += ": " + m_strFileName;
    } catch (...) {
        m_what.clear();
    }
}

const char* CFileException::what() const noexcept { return m_what.empty() ? "file error" : m_what.c_str(); }

// ------------------------------------------------------------------------ CFile
CFile::CFile() = default;

// Wraps a descriptor that stays the caller's: with m_owns false, neither the destructor, Close nor
// Abort closes it.
CFile::CFile(HANDLE fd) : m_hFile(fd < 0 ? INVALID_HANDLE_VALUE : fd), m_owns(false) {}

CFile::CFile(const std::string& path, UINT flags) {
    CFileException err;
    if (!Open(path, flags, &err)) throw err;
}

// An error from close is dropped here, since a destructor must not throw; a caller who needs to
// know of it calls Close first.
CFile::~CFile() {
    if (m_owns && m_hFile >= 0) ::close(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}

// A file already open is given up first, even if the new open then fails. The members are set only
// at the very end, so after any failure the object is simply not open.
BOOL CFile::Open(const std::string& path, UINT flags, CFileException* err) {
    if (IsOpen()) Abort();
    int oflags = O_CLOEXEC;   // a library's descriptors must never leak into a host's children
    switch (flags & 0x3) {
    case modeWrite: oflags |= O_WRONLY; break;
    case modeReadWrite: oflags |= O_RDWR; break;
    default: oflags |= O_RDONLY; break;
    }
    // modeCreate alone empties an existing file; modeNoTruncate keeps its contents, and has no
    // effect without modeCreate.
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
    }
    // The system call stops at the first NUL, so a path "a.txt", NUL, "b" would open "a.txt", a
    // different file from the one named.
    if (path.empty() || path.find('\0') != std::string::npos) {
        if (err) *err = CFileException(CFileException::badPath, ENOENT, path);
        return FALSE;
    }
    int fd;
    do {
        // Opened without waiting: a named pipe in place of a file would otherwise hold the
        // caller until some process opened its other end. Files are not affected; the flag
        // is cleared again once the descriptor is there.
        fd = ::open(path.c_str(), oflags | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (err) *err = CFileException(CauseOf(errno), errno, path);
        return FALSE;
    }
    // Opening a folder read-only succeeds on POSIX; it is not a file.
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int e = errno ? errno : EISDIR;
        if (S_ISDIR(st.st_mode)) e = EISDIR;
        ::close(fd);
        if (err) *err = CFileException(CauseOf(e), e, path);
        return FALSE;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        // Saved before close, which may overwrite errno.
        const int e = errno;
        ::close(fd);
        if (err) *err = CFileException(CauseOf(e), e, path);
        return FALSE;
    }
    m_hFile = fd;
    m_owns = true;
    m_path = path;
    return TRUE;
}

bool CFile::IsOpen() const { return m_hFile >= 0; }

// Returns fewer bytes than asked only at the end of the file, because short reads are continued.
// An error throws even if some bytes have already arrived, and the position has then moved past
// them.
UINT CFile::Read(void* buf, UINT count) {
    if (!IsOpen()) ThrowNotOpen(m_path);
    if (count == 0) return 0;
    if (!buf) throw CFileException(CFileException::genericException, EFAULT, m_path);
    auto* p = static_cast<char*>(buf);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::read(m_hFile, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(errno, m_path);
        }
        if (n == 0) break;
        done += static_cast<UINT>(n);
    }
    return done;
}

// Returns only when all count bytes are handed to the kernel. A failure part way throws and leaves
// the bytes written so far in the file.
void CFile::Write(const void* buf, UINT count) {
    if (!IsOpen()) ThrowNotOpen(m_path);
    if (count == 0) return;
    if (!buf) throw CFileException(CFileException::genericException, EFAULT, m_path);
    // Past the file-size limit the kernel would end the process with SIGXFSZ: such a write
    // fails here as one that does not fit.
    const off_t at = ::lseek(m_hFile, 0, SEEK_CUR);
    // A pipe has no position: lseek gives -1 and the size check is skipped.
    if (at >= 0 && !qb3fdz::platform::detail::FitsFileSizeLimit(static_cast<std::uint64_t>(at) + count))
        Throw(EFBIG, m_path);
    const auto* p = static_cast<const char*>(buf);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::write(m_hFile, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(errno, m_path);
        }
        // Without this, a write that takes no bytes would repeat the loop forever.
        if (n == 0) Throw(ENOSPC, m_path);
        done += static_cast<UINT>(n);
    }
}

std::uint64_t CFile::Seek(std::int64_t off, UINT from) {
    if (!IsOpen()) ThrowNotOpen(m_path);
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    // The line above turns an unknown origin into SEEK_SET, so it must be refused before lseek
    // moves the position.
    if (from > end) throw CFileException(CFileException::badSeek, EINVAL, m_path);
    off_t r = ::lseek(m_hFile, static_cast<off_t>(off), whence);
    if (r < 0) throw CFileException(CFileException::badSeek, errno, m_path);
    return static_cast<std::uint64_t>(r);
}

std::uint64_t CFile::GetPosition() const {
    if (!IsOpen()) ThrowNotOpen(m_path);
    off_t r = ::lseek(m_hFile, 0, SEEK_CUR);
    if (r < 0) throw CFileException(CFileException::badSeek, errno, m_path);
    return static_cast<std::uint64_t>(r);
}

// Asks fstat rather than seeking to the end, so the position stays where it is.
std::uint64_t CFile::GetLength() const {
    if (!IsOpen()) ThrowNotOpen(m_path);
    struct stat st;
    if (::fstat(m_hFile, &st) != 0) Throw(errno, m_path);
    return st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
}

void CFile::SetLength(std::uint64_t len) {
    if (!IsOpen()) ThrowNotOpen(m_path);
    // A larger value would turn negative in the cast to off_t.
    if (len > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        throw CFileException(CFileException::badSeek, EFBIG, m_path);
    int r;
    do {
        // The position is not moved. After a cut below it, the next write leaves a gap that reads
        // as zeros; CSharedFile pulls its position back instead.
        r = ::ftruncate(m_hFile, static_cast<off_t>(len));
    } while (r != 0 && errno == EINTR);
    if (r != 0) Throw(errno, m_path);
}

void CFile::Flush() {
    // Writes go straight to the descriptor; there is no buffer of ours to flush.
    if (!IsOpen()) ThrowNotOpen(m_path);
}

// Write returns once the kernel has the bytes; this waits until they are flushed to the device.
void CFile::Sync() {
    if (!IsOpen()) ThrowNotOpen(m_path);
    int r;
    do {
        r = ::fsync(m_hFile);
    } while (r != 0 && errno == EINTR);
    if (r != 0) Throw(errno, m_path);
}

// Reports failure by FALSE rather than an exception, and leaves st untouched then.
BOOL CFile::GetStatus(CFileStatus& st) const {
    if (!IsOpen()) return FALSE;
    struct stat s;
    if (::fstat(m_hFile, &s) != 0) return FALSE;
    st.m_mtime = s.st_mtime;
    st.m_size = s.st_size < 0 ? 0 : static_cast<std::uint64_t>(s.st_size);
    // Drops the file type and keeps the permission and set-id bits: 0100644 becomes 0644.
    st.m_mode = static_cast<unsigned>(s.st_mode & 07777);
    return TRUE;
}

void CFile::Close() {
    if (!IsOpen()) return;
    int fd = m_hFile;
    bool owns = m_owns;
    // Cleared before close, so that after a throw the object counts as closed and the destructor
    // does not close the same number again, which may belong to another file by then.
    m_hFile = INVALID_HANDLE_VALUE;
    m_owns = false;
    // Linux releases the descriptor even when close reports an error: never retry.
    if (owns && ::close(fd) != 0 && errno != EINTR) Throw(errno, m_path);
}

// Like Close, but ignores errors, so Open can call it without having to handle an exception.
void CFile::Abort() {
    if (m_owns && m_hFile >= 0) ::close(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_owns = false;
}

// ------------------------------------------------------------------ CSharedFile
CSharedFile::CSharedFile(UINT growBytes) : m_grow(growBytes ? growBytes : 4096) {}

CSharedFile::~CSharedFile() = default;

UINT CSharedFile::Read(void* buf, UINT count) {
    // The position may lie past the end; returning here also keeps the subtraction below from
    // wrapping around.
    if (count == 0 || m_pos >= m_data.size()) return 0;
    if (!buf) throw CFileException(CFileException::genericException, EFAULT);
    std::uint64_t left = m_data.size() - m_pos;
    // With 10 bytes held and the position at 7, a request for 5 copies 3.
    UINT n = left < count ? static_cast<UINT>(left) : count;
    std::memcpy(buf, m_data.data() + m_pos, n);
    m_pos += n;
    return n;
}

void CSharedFile::Write(const void* buf, UINT count) {
    if (count == 0) return;
    if (!buf) throw CFileException(CFileException::genericException, EFAULT);
    std::uint64_t endPos = m_pos + count;
    if (endPos > m_data.max_size()) throw CFileException(CFileException::diskFull, ENOMEM);
    // reserve and resize change nothing when they throw, and m_pos moves only after the copy, so a
    // failed write leaves contents and position as they were.
    try {
        if (endPos > m_data.size()) {
            // With a growth size and capacity of 4096, a write ending at 5000 reserves 8192. One
            // ending at 8193 rounds up to 12288, but doubling gives 16384, which is taken.
            if (endPos > m_data.capacity()) {
                // Grow in steps of the growth size, at least doubling, so that many small
                // writes stay linear.
                std::uint64_t want = ((endPos + m_grow - 1) / m_grow) * m_grow;
                std::uint64_t twice = static_cast<std::uint64_t>(m_data.capacity()) * 2;
                if (twice > want) want = twice;
                // Near the vector's limit the spare room is given up and just the needed size is
                // asked for.
                if (want > m_data.max_size()) want = endPos;
                m_data.reserve(static_cast<std::size_t>(want));
            }
            m_data.resize(static_cast<std::size_t>(endPos));
        }
    } catch (const std::bad_alloc&) {
        throw CFileException(CFileException::diskFull, ENOMEM);
    } catch (const std::length_error&) {
        throw CFileException(CFileException::diskFull, ENOMEM);
    }
    std::memcpy(m_data.data() + m_pos, buf, count);
    m_pos = endPos;
}

std::uint64_t CSharedFile::Seek(std::int64_t off, UINT from) {
    std::int64_t base;
    switch (from) {
    case begin: base = 0; break;
    case current: base = static_cast<std::int64_t>(m_pos); break;
    case end: base = static_cast<std::int64_t>(m_data.size()); break;
    default: throw CFileException(CFileException::badSeek, EINVAL);
    }
    // Tested before adding, since signed overflow is undefined. The base is not negative, so a
    // negative offset cannot overflow: with 10 bytes, -10 from the end gives 0 and -11 is refused.
    if ((off < 0 && base + off < 0) || (off > 0 && base > std::numeric_limits<std::int64_t>::max() - off))
        throw CFileException(CFileException::badSeek, EINVAL);
    // A position past the end is allowed; a later write fills the gap with zeros.
    m_pos = static_cast<std::uint64_t>(base + off);
    return m_pos;
}

void CSharedFile::SetLength(std::uint64_t len) {
    if (len > m_data.max_size()) throw CFileException(CFileException::diskFull, ENOMEM);
    try {
        // Bytes added by growing are zero.
        m_data.resize(static_cast<std::size_t>(len));
    } catch (const std::bad_alloc&) {
        throw CFileException(CFileException::diskFull, ENOMEM);
    } catch (const std::length_error&) {
        throw CFileException(CFileException::diskFull, ENOMEM);
    }
    // Cutting to 4 bytes with the position at 10 moves it to 4, so the next write appends without
    // a gap.
    if (m_pos > len) m_pos = len;
}

BOOL CSharedFile::GetStatus(CFileStatus& st) const {
    st.m_mtime = m_modified;
    st.m_size = m_data.size();
    st.m_mode = 0;
    return TRUE;
}

void CSharedFile::Close() {
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    // The object can be written again afterwards as an empty file.
    std::vector<BYTE>().swap(m_data);
    m_pos = 0;
}
