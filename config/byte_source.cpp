// Reading path of the configuration readers over a descriptor or a CFile.
#include "config/byte_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace qb3fdz::config {

// Gives the configuration readers one forward-moving, seekable view of a descriptor, a CFile or a
// memory block, the constructor fixing which. Methods that touch the input test for memory first,
// then CFile, and otherwise use the descriptor. The two file modes keep no position here but use
// the underlying file's own, so moves made through it elsewhere show up; memory mode advances
// m_pos, which stays within 0..m_size. Fits builds on Remaining, and Remaining on Position, so a
// count can be checked before Read consumes anything. CFile exceptions become return values, and
// nothing here closes the file.
ByteSource::ByteSource(HANDLE fd) : m_fd(fd) {}
ByteSource::ByteSource(CFile* file) : m_file(file) {}
namespace {
// m_mem also serves as the mode flag: left null, an empty block would be taken for a descriptor
// source. The byte itself is not read, since m_size is 0 then.
const BYTE kNoBytes[1] = {0};
}
// A null block is an empty one: m_mem is never null in memory mode.
ByteSource::ByteSource(const BYTE* data, std::size_t size) : m_mem(data ? data : kNoBytes), m_size(data ? size : 0) {}

bool ByteSource::IsOpen() const {
    if (m_mem) return true;
    if (m_file) {
        try {
            return m_file->IsOpen() || dynamic_cast<CSharedFile*>(m_file) != nullptr;
        } catch (...) {
            return false;
        }
    }
    // F_GETFD fails on a descriptor that is not open and leaves the file position alone.
    return m_fd >= 0 && ::fcntl(m_fd, F_GETFD) != -1;
}

std::int64_t ByteSource::Position() const {
    if (m_mem) return static_cast<std::int64_t>(m_pos);
    if (m_file) {
        try {
            std::uint64_t p = m_file->GetPosition();
            // A larger value would turn negative in the cast and blur the -1 that means failure.
            return p > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? -1 : static_cast<std::int64_t>(p);
        } catch (...) {
            return -1;
        }
    }
    if (m_fd < 0) return -1;
    off_t p = ::lseek(m_fd, 0, SEEK_CUR);
    return p < 0 ? -1 : static_cast<std::int64_t>(p);
}

std::uint64_t ByteSource::Remaining() const {
    if (m_mem) return m_size - m_pos;
    std::uint64_t length = 0;
    if (m_file) {
        try {
            length = m_file->GetLength();
        } catch (...) {
            return 0;
        }
    } else {
        struct stat st;
        // Only a regular file's st_size bounds what can be read. For a pipe or device the 0 makes
        // Fits refuse any non-empty count.
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return 0;
        length = static_cast<std::uint64_t>(st.st_size);
    }
    const std::int64_t pos = Position();
    // A file position can lie beyond the end after a seek; the subtraction below would then wrap
    // to a huge remainder.
    if (pos < 0 || static_cast<std::uint64_t>(pos) >= length) return 0;
    return length - static_cast<std::uint64_t>(pos);
}

bool ByteSource::Fits(std::uint64_t count, std::uint64_t size) const {
    if (count == 0 || size == 0) return true;
    const std::uint64_t left = Remaining();
    // Dividing avoids the overflow that count * size could have. With 100 bytes left and size 12,
    // 100 / 12 is 8: 8 records (96 bytes) fit, 9 (108) do not.
    return count <= left / size;
}

bool ByteSource::Read(void* buf, std::size_t n, std::size_t* got) {
    if (got) *got = 0;
    if (n == 0) return true;
    if (!buf) return false;
    auto* p = static_cast<unsigned char*>(buf);
    std::size_t done = 0;
    if (m_mem) {
        // Compares n with the bytes left rather than adding it to m_pos, which could wrap. With 10
        // bytes left and n 16, ten are copied, got is 10, the position is at the end and the
        // result is false.
        done = n <= m_size - m_pos ? n : m_size - m_pos;
        std::memcpy(p, m_mem + m_pos, done);
        m_pos += done;
        if (got) *got = done;
        return done == n;
    }
    if (m_file) {
        try {
            // CFile::Read takes a UINT count: large blocks go in pieces.
            while (done < n) {
                const std::size_t want = n - done;
                const UINT ask = want > 0x40000000u ? 0x40000000u : static_cast<UINT>(want);
                const UINT r = m_file->Read(p + done, ask);
                done += r;
                if (r < ask) break;   // end of the file: the rest of buf stays as it was
            }
        } catch (...) {
            if (got) *got = done;
            return false;
        }
        if (got) *got = done;
        // ReadRecord passes no got, so on this path only a preceding Fits tells a cut-off record
        // from a whole one.
        return true;
    }
    if (m_fd < 0) return false;
    // read may deliver less than asked before the end of the input, so only 0 or a real error
    // stops the loop.
    while (done < n) {
        ssize_t r = ::read(m_fd, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    if (got) *got = done;
    return done == n;
}

bool ByteSource::SeekBy(std::int64_t delta) {
    if (m_mem) {
        // With m_pos 4 and m_size 10, deltas from -4 to 6 pass; landing exactly on the end is
        // allowed. A refused move leaves the position unchanged.
        if (delta < 0 ? static_cast<std::uint64_t>(-delta) > m_pos : static_cast<std::uint64_t>(delta) > m_size - m_pos)
            return false;
        m_pos = static_cast<std::size_t>(static_cast<std::int64_t>(m_pos) + delta);
        return true;
    }
    if (m_file) {
        try {
            m_file->Seek(delta, CFile::current);
            return true;
        } catch (...) {
            return false;
        }
    }
    // Unlike memory mode, lseek accepts a position past the end of a regular file; Remaining then
    // reports 0.
    return m_fd >= 0 && ::lseek(m_fd, static_cast<off_t>(delta), SEEK_CUR) >= 0;
}

}  // namespace qb3fdz::config
