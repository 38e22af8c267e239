// The one bounds-checked reading path of the configuration readers (native and legacy).
//
// A ByteSource reads from an open descriptor (HANDLE), from a CFile* or from a block of
// memory that a caller has already read whole, and knows how many bytes remain, so that a reader can check a count from the file against the input's own
// size before it sizes an allocation or a loop by it:
//
//     if (!src.Fits(head.wUnit1Count, sizeof(UNIT1_STRUCT))) return 0;
//     for (...) if (!src.ReadRecord(unit)) return 0;
//
// Failure rules, which differ by path:
//   - descriptor: any short read (fewer bytes than asked for) or read error fails;
//   - CFile:      only a CFileException fails; a short read succeeds and leaves the rest
//                 of the buffer as it was;
//   - memory:     as the descriptor: reading past the end fails.
// Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <qb3fdz/platform.h>

namespace qb3fdz::config {

class ByteSource {
public:
    explicit ByteSource(HANDLE fd);
    explicit ByteSource(CFile* file);
    ByteSource(const BYTE* data, std::size_t size);   // does not own data

    // A valid, open descriptor; or a CFile that is open or is a CSharedFile.
    bool IsOpen() const;
    bool IsHandle() const { return m_file == nullptr && m_mem == nullptr; }
    bool IsMemory() const { return m_mem != nullptr; }

    // Bytes between the current position and the end; 0 when that cannot be told (a pipe,
    // an error), so that nothing is trusted from such a source.
    std::uint64_t Remaining() const;
    // Whether count records of size bytes each lie within Remaining(). Never overflows.
    bool Fits(std::uint64_t count, std::uint64_t size) const;

    // Reads n bytes into buf under the failure rules above; got (when given) receives the
    // number of bytes actually read.
    bool Read(void* buf, std::size_t n, std::size_t* got = nullptr);
    // Reads one whole record.
    template <class T> bool ReadRecord(T& record) {
        static_assert(std::is_trivially_copyable_v<T>);
        return Read(&record, sizeof(T));
    }
    // Moves the position by delta bytes from the current one.
    bool SeekBy(std::int64_t delta);
    // Current position from the start, or -1 when it cannot be told.
    std::int64_t Position() const;

private:
    HANDLE m_fd = INVALID_HANDLE_VALUE;
    CFile* m_file = nullptr;
    const BYTE* m_mem = nullptr;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
};

}  // namespace qb3fdz::config
