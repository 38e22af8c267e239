// Inputs that readers take whole before they parse them: an open descriptor, an open CFile
// (a memory file included) or a file by path. Bytes are read front to back into one buffer,
// InputBytes; the parsers then work on memory only.
//
// What the kinds differ in is said once, here:
//   - descriptor: must be valid; a read error fails;
//   - CFile:      must be open, except a CSharedFile (always open), whose bytes are viewed
//                 in place; a CFileException fails;
//   - file by path: a regular file (other kinds are refused by kind), opened without waiting
//                 on a named pipe, read under the shared lock that this module's saves
//                 respect; where an interrupted write in place left the old bytes aside,
//                 those are read (as ReadWholeFile does); its size and time are those at opening.
// On every kind, a read that ends early is the end of the input, not an error: a parser that
// needs more bytes than there are refuses the input itself. Where an input cannot tell its
// length (a pipe, a character device), only the bytes that a reader asks for first are taken
// and nothing beyond them is trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

#include <qb3fdz/platform.h>

namespace qb3fdz::platform {

// The bytes of an input. Held in a block that the thread keeps for the next input (reading
// again neither allocates nor faults in fresh pages), or viewed where a memory file holds them.
class InputBytes {
public:
    InputBytes();
    ~InputBytes();
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    const BYTE* data() const { return m_view ? m_view : m_block.data(); }
    std::size_t size() const { return m_size; }

    // Room for n more bytes after the current ones; Commit keeps the first got of them.
    // Throws std::bad_alloc when the room cannot be made.
    BYTE* Extend(std::size_t n);
    void Commit(std::size_t got) { m_size += got; }
    // Bytes that stay where they are (the caller keeps them alive and unchanged).
    void View(const BYTE* data, std::size_t size);

private:
    std::vector<BYTE> m_block;
    const BYTE* m_view = nullptr;
    std::size_t m_size = 0;
};

// A place the next bytes of an input go to, for records that are stored as they are read.
struct InputPiece {
    void* data;
    std::size_t size;
};

// An open input that a reader takes its bytes from. Does not own a descriptor or CFile.
class InputSource {
public:
    explicit InputSource(HANDLE fd);
    explicit InputSource(CFile* file);   // null: not open

    bool IsOpen() const;
    // How many bytes the input has from where the first Take starts; 0 where it cannot tell
    // (a pipe, a character device), so that nothing is trusted from such an input.
    std::uint64_t Rest() const { return m_rest; }
    // Whether the input can go back (Read looks at the first bytes first).
    bool CanSeek() const;
    // The descriptor's rule: a read of fewer bytes than asked for is a failure where the
    // caller needs them all (the magic that Read looks at). A CFile's short read is not.
    bool ShortReadFails() const { return m_file == nullptr; }
    // The errno of the last failed Take (EIO when there is none to tell).
    int Error() const { return m_error; }

    // Appends the next n bytes (fewer at the end of the input) to out. False on a read error
    // (or, for a memory file, when its bytes were already viewed and others are asked for).
    bool Take(InputBytes& out, std::size_t n);
    // Reads the next bytes straight into the pieces, one after another (a descriptor in one
    // call), and returns how many of them were filled whole; a piece filled in part holds the
    // last bytes of the input. Error() tells a read error from the input's end.
    std::size_t Fill(const InputPiece* pieces, std::size_t count);
    // Bytes taken or filled so far.
    std::uint64_t Taken() const { return m_taken; }
    // Leaves the input just after the first n bytes taken, as a reader that read exactly the
    // records it parsed would have left it.
    void Consumed(std::size_t n);

private:
    friend class InputFile;
    void Measure();

    HANDLE m_fd = INVALID_HANDLE_VALUE;
    CFile* m_file = nullptr;
    const CSharedFile* m_memory = nullptr;
    std::uint64_t m_rest = 0;
    std::uint64_t m_start = 0;   // position before the first Take
    std::uint64_t m_taken = 0;
    int m_error = 0;
};

// A file opened for reading by path, for readers that look at its head before taking the rest.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // 0 when the file is open, else the errno of the failure (EISDIR for a folder, EINVAL for
    // another kind that is no file, with the reason in Refusal()).
    int Error() const { return m_error; }
    const char* Refusal() const { return m_refusal; }
    std::uint64_t Size() const { return m_size; }
    std::time_t ModificationTime() const { return m_mtime; }
    // The file as a source, positioned at its start.
    InputSource& Source() { return m_source; }

private:
    int m_fd = -1;
    int m_backupFd = -1;
    int m_error = 0;
    const char* m_refusal = nullptr;
    std::uint64_t m_size = 0;
    std::time_t m_mtime = 0;
    InputSource m_source{INVALID_HANDLE_VALUE};
};

// The modification time of the file at path; 0 when it has no status.
std::time_t ModificationTimeOf(const std::string& path);

}  // namespace qb3fdz::platform
