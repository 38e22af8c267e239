// The one bounds-checked way the configuration parsers read bytes: a cursor over a block of
// memory that an input was read into. Reads go front to back; a read beyond the end fails,
// yields zeros and leaves the cursor failed for good (a sticky flag), so that a parser reads
// its fields one after another and asks ok() where it decides:
//
//     const Cursor head = in.take(kHeadSize);          // the head, or a failed cursor
//     const BYTE n = head.at(kCountAt).get<BYTE>();
//     for (unsigned i = 0; i < n; ++i) Parse(in.take(kRecordSize));
//
// A parser never compares an offset with a length itself. (The records of a native file are
// not parsed: they go from the input straight into their lists, in the sizes the layout gives,
// through InputSource::Fill.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

namespace qb3fdz::config {

class Cursor {
public:
    Cursor() = default;
    Cursor(const BYTE* data, std::size_t size) : m_data(data), m_size(data ? size : 0) {}

    bool ok() const { return !m_failed; }
    std::size_t remaining() const { return m_failed ? 0 : m_size - m_pos; }
    std::size_t position() const { return m_pos; }
    // Whether count records of size bytes each follow. Never overflows; fails nothing.
    bool holds(std::uint64_t count, std::uint64_t size) const {
        return count == 0 || size == 0 || count <= remaining() / size;
    }

    // The next sizeof(T) bytes as a T; T{} (zeros) when they are not all there.
    template <class T> T get() {
        static_assert(std::is_trivially_copyable_v<T>);
        T v{};
        if (const BYTE* p = advance(sizeof v)) std::memcpy(&v, p, sizeof v);
        return v;
    }
    // The next sizeof(T) bytes as a T, zero-filled where the block ends early; never fails.
    // The checks look at a head of whatever length the file has.
    template <class T> T padded() {
        static_assert(std::is_trivially_copyable_v<T>);
        T v;
        std::memset(&v, 0, sizeof v);
        const std::size_t n = std::min(sizeof v, remaining());
        if (n) std::memcpy(&v, m_data + m_pos, n);
        m_pos += n;
        return v;
    }
    // A text field of width bytes, up to its first NUL.
    std::string text(std::size_t width) {
        const BYTE* p = advance(width);
        return p ? FieldText(reinterpret_cast<const char*>(p), width) : std::string();
    }
    void skip(std::size_t n) { (void)advance(n); }

    // The next n bytes as a cursor of their own (failed when they are not all there).
    Cursor take(std::size_t n) {
        const BYTE* p = advance(n);
        Cursor c(p, p ? n : 0);
        c.m_failed = p == nullptr;
        return c;
    }
    // A cursor from offset of this block's start: the fields of a fixed-size record by their
    // named offsets, in any order.
    Cursor at(std::size_t offset) const {
        Cursor c = *this;
        c.m_pos = 0;
        c.skip(offset);
        return c;
    }
    // Copies the next n bytes to out (zeros when they are not all there).
    void read(void* out, std::size_t n) {
        if (const BYTE* p = advance(n)) std::memcpy(out, p, n);
        else if (n) std::memset(out, 0, n);
    }
private:
    const BYTE* advance(std::size_t n) {
        if (m_failed || n > m_size - m_pos) {
            m_failed = true;
            return nullptr;
        }
        const BYTE* p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    const BYTE* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

// The writing counterpart, for the one image that a reader builds (the version-3.00 file
// rebuilt as a version-2.00 one): fields put at named offsets of a block of fixed size.
class Patch {
public:
    Patch(BYTE* data, std::size_t size) : m_data(data), m_size(size) {}
    // The part of the block from offset on.
    Patch at(std::size_t offset) const {
        return offset <= m_size ? Patch(m_data + offset, m_size - offset) : Patch(nullptr, 0);
    }
    template <class T> void put(std::size_t offset, T v) const {
        static_assert(std::is_trivially_copyable_v<T>);
        if (offset <= m_size && sizeof v <= m_size - offset) std::memcpy(m_data + offset, &v, sizeof v);
    }
    // A text field of width bytes (cut to the block), NUL-terminated within it.
    void text(std::size_t offset, std::size_t width, const std::string& s) const {
        if (offset >= m_size || width == 0) return;
        SetFieldText(reinterpret_cast<char*>(m_data + offset), std::min(width, m_size - offset), s);
    }
    // The text a field holds now (for the image's own fields).
    std::string textAt(std::size_t offset, std::size_t width) const {
        if (offset >= m_size) return {};
        return FieldText(reinterpret_cast<const char*>(m_data + offset), std::min(width, m_size - offset));
    }

private:
    BYTE* m_data;
    std::size_t m_size;
};

}  // namespace qb3fdz::config
