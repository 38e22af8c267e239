// Reading inputs whole, one function per kind of input (see input.h).
#include "platform/input.h"

#include "platform/file_safety.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace qb3fdz::platform {

namespace {

// Blocks up to this size stay with the thread for its next input.
constexpr std::size_t kKeptBlock = std::size_t{1} << 20;

std::vector<BYTE>& SpareBlock() {
    thread_local std::vector<BYTE> spare;
    return spare;
}

}  // namespace

// ------------------------------------------------------------------- InputBytes

InputBytes::InputBytes() { m_block.swap(SpareBlock()); }

InputBytes::~InputBytes() {
    std::vector<BYTE>& spare = SpareBlock();
    if (m_block.size() <= kKeptBlock && m_block.size() > spare.size()) spare.swap(m_block);
}

BYTE* InputBytes::Extend(std::size_t n) {
    if (m_view) throw std::bad_alloc();   // a view cannot grow into a block of its own
    if (n > std::numeric_limits<std::size_t>::max() - m_size) throw std::bad_alloc();
    // The block only ever grows; what lies beyond m_size is overwritten before it is kept.
    if (m_block.size() < m_size + n) m_block.resize(m_size + n);
    return m_block.data() + m_size;
}

void InputBytes::View(const BYTE* data, std::size_t size) {
    m_view = data;
    m_size = data ? size : 0;
}

// ------------------------------------------------------------------ InputSource

InputSource::InputSource(HANDLE fd) : m_fd(fd) { Measure(); }

InputSource::InputSource(CFile* file) : m_file(file) {
    m_memory = dynamic_cast<const CSharedFile*>(file);
    Measure();
}

bool InputSource::IsOpen() const {
    if (m_memory) return true;
    if (m_file) {
        try {
            return m_file->IsOpen();
        } catch (...) {
            return false;
        }
    }
    return m_fd >= 0 && ::fcntl(m_fd, F_GETFD) != -1;
}

void InputSource::Measure() {
    m_rest = 0;
    m_start = 0;
    if (m_file) {
        try {
            if (!m_memory && !m_file->IsOpen()) return;
            m_start = m_file->GetPosition();
            const std::uint64_t length = m_file->GetLength();
            m_rest = length > m_start ? length - m_start : 0;
        } catch (...) {
            m_rest = 0;
        }
        return;
    }
    if (m_fd < 0) return;
    const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    struct stat st;
    if (pos < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    m_start = static_cast<std::uint64_t>(pos);
    if (st.st_size > pos) m_rest = static_cast<std::uint64_t>(st.st_size - pos);
}

bool InputSource::CanSeek() const {
    if (m_memory) return true;
    if (m_file) {
        try {
            (void)m_file->GetPosition();
            return true;
        } catch (...) {
            return false;
        }
    }
    return m_fd >= 0 && ::lseek(m_fd, 0, SEEK_CUR) >= 0;
}

bool InputSource::Take(InputBytes& out, std::size_t n) {
    if (n == 0) return true;
    if (m_memory) {
        // The memory file's own bytes, viewed from the position the reading started at.
        const std::vector<BYTE>& bytes = m_memory->Bytes();
        const std::uint64_t at = m_start + m_taken;
        const std::size_t left = at < bytes.size() ? bytes.size() - static_cast<std::size_t>(at) : 0;
        const std::size_t got = std::min(n, left);
        if (out.size() != m_taken) return false;
        m_taken += got;
        out.View(bytes.data() + (m_start < bytes.size() ? m_start : bytes.size()), static_cast<std::size_t>(m_taken));
        return true;
    }
    if (!m_file && m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    BYTE* p = out.Extend(n);
    std::size_t done = 0;
    if (m_file) {
        try {
            // CFile::Read takes a UINT count: large inputs go in pieces.
            while (done < n) {
                const std::size_t want = std::min<std::size_t>(n - done, 0x40000000u);
                const UINT r = m_file->Read(p + done, static_cast<UINT>(want));
                done += r;
                if (r < want) break;
            }
        } catch (const CFileException& e) {
            out.Commit(done);
            m_taken += done;
            m_error = e.m_lOsError ? e.m_lOsError : EIO;
            return false;
        } catch (...) {
            out.Commit(done);
            m_taken += done;
            m_error = EIO;
            return false;
        }
    } else {
        while (done < n) {
            const ssize_t r = ::read(m_fd, p + done, n - done);
            if (r < 0) {
                if (errno == EINTR) continue;
                m_error = errno;
                out.Commit(done);
                m_taken += done;
                return false;
            }
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
    }
    out.Commit(done);
    m_taken += done;
    return true;
}

std::size_t InputSource::Fill(const InputPiece* pieces, std::size_t count) {
    std::size_t whole = 0;
    if (m_memory) {
        const std::vector<BYTE>& bytes = m_memory->Bytes();
        for (; whole < count; ++whole) {
            const std::uint64_t at = m_start + m_taken;
            const std::size_t left = at < bytes.size() ? bytes.size() - static_cast<std::size_t>(at) : 0;
            const std::size_t n = std::min(pieces[whole].size, left);
            if (n) std::memcpy(pieces[whole].data, bytes.data() + at, n);
            m_taken += n;
            if (n < pieces[whole].size) break;
        }
        return whole;
    }
    if (m_file) {
        try {
            for (; whole < count; ++whole) {
                auto* p = static_cast<BYTE*>(pieces[whole].data);
                std::size_t done = 0;
                while (done < pieces[whole].size) {
                    const std::size_t want = std::min<std::size_t>(pieces[whole].size - done, 0x40000000u);
                    const UINT r = m_file->Read(p + done, static_cast<UINT>(want));
                    done += r;
                    if (r < want) break;
                }
                m_taken += done;
                if (done < pieces[whole].size) break;
            }
        } catch (const CFileException& e) {
            m_error = e.m_lOsError ? e.m_lOsError : EIO;
        } catch (...) {
            m_error = EIO;
        }
        return whole;
    }
    if (m_fd < 0) {
        m_error = EBADF;
        return 0;
    }
    // One readv for every piece; a read that stops early is taken up where it stopped.
    std::vector<iovec> iov;
    iov.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        if (pieces[i].size) iov.push_back({pieces[i].data, pieces[i].size});
    std::size_t next = 0;
    while (next < iov.size()) {
        const int n = static_cast<int>(std::min<std::size_t>(iov.size() - next, IOV_MAX));
        const ssize_t r = ::readv(m_fd, iov.data() + next, n);
        if (r < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            break;
        }
        if (r == 0) break;
        m_taken += static_cast<std::uint64_t>(r);
        std::size_t got = static_cast<std::size_t>(r);
        while (next < iov.size() && got >= iov[next].iov_len) got -= iov[next++].iov_len;
        if (got) {
            iov[next].iov_base = static_cast<BYTE*>(iov[next].iov_base) + got;
            iov[next].iov_len -= got;
        }
    }
    // next counts the pieces with bytes that were read whole; empty pieces are whole anyway.
    for (std::size_t full = next; whole < count; ++whole) {
        if (pieces[whole].size == 0) continue;
        if (full == 0) break;
        --full;
    }
    return whole;
}

void InputSource::Consumed(std::size_t n) {
    // A descriptor or a CFile stands after what was read; a memory file was only looked at.
    if (!m_memory && m_taken == n) return;
    const std::uint64_t to = m_start + n;
    if (m_file) {
        try {
            m_file->Seek(static_cast<std::int64_t>(to), CFile::begin);
        } catch (...) {
        }
    } else if (m_fd >= 0 && to <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        (void)::lseek(m_fd, static_cast<off_t>(to), SEEK_SET);
    }
}

// -------------------------------------------------------------------- InputFile

InputFile::InputFile(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        m_error = ENOENT;
        return;
    }
    // Opened without waiting: a named pipe in place of the file must not hold the reader. A
    // path that is a symbolic link is told by the first open, so that only links are resolved.
    int fd;
    bool link = false;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (link ? 0 : O_NOFOLLOW));
        if (fd < 0 && errno == ELOOP && !link) {
            link = true;
            errno = EINTR;
        }
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = errno;
        return;
    }
    m_fd = fd;
    // The shared lock first, without waiting, so that one status tells both the kind and the
    // size of the bytes that are read. The lock lasts while the file is open.
    const bool locked = detail::TryLockForReading(fd) == 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_error = errno ? errno : EIO;
        return;
    }
    // Only regular files are read; other kinds are refused by kind, as every reader here does.
    if (const char* refusal = detail::KindRefusal(st.st_mode)) {
        m_error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        m_refusal = refusal;
        return;
    }
    // A save under way (or waiting) holds the lock; it is waited for, briefly. A file system
    // without locks is read as it is.
    if (!locked) {
        (void)detail::LockForReading(fd, detail::kReaderWaitMs);
        if (::fstat(fd, &st) != 0) {
            m_error = errno ? errno : EIO;
            return;
        }
    }
    m_size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
    m_mtime = st.st_mtime;
    // A write in place that did not finish left the old bytes aside until the next save puts
    // them back: they are the file's contents (kept next to the file that a link names).
    detail::CopyAside copy = detail::FindCopyAside(fd, path, link, st);
    if (copy.error) {
        m_error = copy.error;   // the file's own bytes may be a part of a save
        return;
    }
    if (copy.fd >= 0) {
        struct stat bs;
        if (::fstat(copy.fd, &bs) == 0) {
            m_backupFd = copy.fd;
            copy.fd = -1;
            m_size = bs.st_size < 0 ? 0 : static_cast<std::uint64_t>(bs.st_size);
        }
    }
    // At its start, with the size just taken: no second look at the descriptor.
    m_source.m_fd = m_backupFd >= 0 ? m_backupFd : fd;
    m_source.m_rest = m_size;
}

InputFile::~InputFile() {
    if (m_backupFd >= 0) ::close(m_backupFd);
    if (m_fd >= 0) ::close(m_fd);
}

std::time_t ModificationTimeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

}  // namespace qb3fdz::platform
