// Win32-shaped platform layer: integer types, global memory, files, descriptors,
// the host window and its posted messages, the running program's folder.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "records are stored little-endian and copied whole");

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
static_assert(sizeof(DWORD) == 4 && sizeof(WORD) == 2 && sizeof(LONG) == 4);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// ---------------------------------------------------------------- global memory
struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Allocates a block; null when the memory cannot be had.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// Locks the block and returns its address (increments the lock count); null for a bad handle.
void* GlobalLock(HGLOBAL h);
// Decrements the lock count; nonzero while the block is still locked afterwards.
BOOL GlobalUnlock(HGLOBAL h);
// Frees the block whatever its lock count; null on success, the handle on failure.
HGLOBAL GlobalFree(HGLOBAL h);
// Size in bytes of the block; 0 for a bad handle.
std::size_t GlobalSize(HGLOBAL h);

// --------------------------------------------------------------------- files
// A "Win32 file handle" is a POSIX descriptor; negative means invalid.
using HANDLE = int;
constexpr HANDLE INVALID_HANDLE_VALUE = -1;

class CFileException : public std::exception {
public:
    enum Cause { none = 0, genericException, fileNotFound, badPath, accessDenied,
                 diskFull, endOfFile, badSeek, hardIO };
    CFileException(int cause = none, int osError = 0, std::string fileName = {});
    const char* what() const noexcept override;
    int m_cause;
    int m_lOsError;
    std::string m_strFileName;
private:
    std::string m_what;
};

struct CFileStatus {
    std::time_t m_mtime = 0;   // last modification, seconds since 1970 UTC
    std::uint64_t m_size = 0;
    unsigned m_mode = 0;       // POSIX permission bits
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000, modeWrite = 0x0001, modeReadWrite = 0x0002,
        shareCompat = 0x0000, shareExclusive = 0x0010, shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030, shareDenyNone = 0x0040,
        modeNoInherit = 0x0080, modeCreate = 0x1000, modeNoTruncate = 0x2000,
        typeText = 0x4000, typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile();
    // Wraps an open descriptor without owning it (Close does not close it).
    explicit CFile(HANDLE fd);
    CFile(const std::string& path, UINT flags);   // throws CFileException
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens the file; false (with the cause in err when given) on failure. Never throws.
    virtual BOOL Open(const std::string& path, UINT flags, CFileException* err = nullptr);
    virtual bool IsOpen() const;
    // Reads up to count bytes; returns the bytes read (0 at the end). Throws on an error.
    virtual UINT Read(void* buf, UINT count);
    // Writes all bytes or throws.
    virtual void Write(const void* buf, UINT count);
    virtual std::uint64_t Seek(std::int64_t off, UINT from);
    std::uint64_t SeekToBegin() { return Seek(0, begin); }
    std::uint64_t SeekToEnd() { return Seek(0, end); }
    virtual std::uint64_t GetPosition() const;
    virtual std::uint64_t GetLength() const;
    virtual void SetLength(std::uint64_t len);
    virtual void Flush();
    // Flushes the file's data to the disk (fsync); throws on an error.
    virtual void Sync();
    virtual BOOL GetStatus(CFileStatus& st) const;
    virtual void Close();
    virtual void Abort();   // closes without throwing
    const std::string& GetFilePath() const { return m_path; }

    HANDLE m_hFile = INVALID_HANDLE_VALUE;
protected:
    bool m_owns = false;
    std::string m_path;
};

// A growable file held in memory (always open).
class CSharedFile : public CFile {
public:
    explicit CSharedFile(UINT growBytes = 4096);
    ~CSharedFile() override;
    bool IsOpen() const override { return true; }
    UINT Read(void* buf, UINT count) override;
    void Write(const void* buf, UINT count) override;
    std::uint64_t Seek(std::int64_t off, UINT from) override;
    std::uint64_t GetPosition() const override { return m_pos; }
    std::uint64_t GetLength() const override { return m_data.size(); }
    void SetLength(std::uint64_t len) override;
    void Flush() override {}
    void Sync() override {}
    BOOL GetStatus(CFileStatus& st) const override;
    void Close() override;
    void Abort() override { Close(); }
    // Contents as one block, for tests and for readers that build an image in memory.
    const std::vector<BYTE>& Bytes() const { return m_data; }
    void SetBytes(std::vector<BYTE> bytes) { m_data = std::move(bytes); m_pos = 0; }
    // The modification time GetStatus gives (0 unless set): a memory file that stands in for
    // a file read whole gives that file's time.
    void SetModified(std::time_t modified) { m_modified = modified; }
private:
    std::vector<BYTE> m_data;
    std::time_t m_modified = 0;
    std::uint64_t m_pos = 0;
    UINT m_grow;
};

// ------------------------------------------------------ host window and messages
struct HostWindow;
using HWND = HostWindow*;
using HostReceiver = void (*)(void* context, UINT message, WPARAM wParam, LPARAM lParam);

// Registers a receiver of posted messages and returns its handle.
HWND RegisterHostWindow(HostReceiver receiver, void* context);
// Forgets the handle; messages still queued for it are dropped.
void UnregisterHostWindow(HWND hwnd);
// Nonzero while the handle is registered.
BOOL IsWindow(HWND hwnd);
// Queues the message for later delivery on the user-interface thread; 0 for a bad handle.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

namespace qb3fdz::platform {

// Delivers every queued message to its still-registered receiver; returns how many.
std::size_t DeliverPostedMessages();
// The user-interface layer installs a waker that schedules DeliverPostedMessages on its
// event loop; it is called (from PostMessage) whenever a message is queued.
void SetPostedMessageWaker(void (*waker)());

// Folder of the running program, up to and including the last '/'.
std::string ExecutableFolder();

// Replaces the file at path durably, keeping what a write in place keeps: owner, group,
// permission bits, extended attributes (ACLs included), hard links, a symbolic link (its
// target gets the new contents, and is created when it does not exist yet). The new
// contents are written through writer into memory first; then
//  - normally: a temporary file in the same folder, flushed, renamed over the target, the
//    folder flushed;
//  - where a rename cannot keep the file's identity (more than one hard link, an owner or
//    group or attribute this user cannot set on a new file, a folder that refuses the
//    temporary file while the file itself is writable): the old bytes are copied aside
//    (next to the file, else in the user's temporary folder) and flushed, the new bytes
//    are written into the file itself and flushed, then the copy is removed. A failure
//    during that write puts the old bytes back.
// The save holds an exclusive lock (F_OFD_SETLK) on the file while it writes. A new file
// follows the umask. The old file is untouched when anything fails. Returns false on
// failure (writer returning false or throwing counts as failure), with errno and
// LastReplace().error set to the reason.
class DurableWriter {
public:
    virtual ~DurableWriter() = default;
    virtual bool Write(CFile& file) = 0;
};
bool ReplaceFileDurably(const std::string& path, DurableWriter& writer);
template <class F> bool ReplaceFileDurablyWith(const std::string& path, F&& f) {
    struct W : DurableWriter { F& f; explicit W(F& g) : f(g) {} bool Write(CFile& file) override { return f(file); } } w(f);
    return ReplaceFileDurably(path, w);
}

// How the last ReplaceFileDurably of the calling thread ended.
enum class ReplacePath { None, Rename, InPlace };
struct ReplaceOutcome {
    int error = 0;                         // errno of the failure, 0 after success
    ReplacePath path = ReplacePath::None;  // the path that wrote (or would have written)
};
ReplaceOutcome LastReplace();

// The reason for an error number, for messages: strerror's text, with "disk full" and
// "file too large" said as such (English, ASCII).
std::string ErrorText(int error);
// The same reason in Chinese (GBK), for the window and the Chinese messages of the commands; a
// reason without a text of its own is named by strerror's text and its number.
std::string ChineseErrorText(int error);

// Whether both paths name one existing file (same device and inode, links followed).
bool IsSameFile(const std::string& a, const std::string& b);

// What identifies the contents of a file as they were read.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtimeNs = 0;   // modification time, nanoseconds since 1970
    std::uint64_t hash = 0;     // FNV-1a of the bytes
    bool operator==(const FileIdentity&) const = default;
    // The modification time in whole seconds, as stat's st_mtime gives it (rounded down).
    std::time_t ModifiedSeconds() const {
        return static_cast<std::time_t>(mtimeNs >= 0 ? mtimeNs / 1000000000 : -((-mtimeNs + 999999999) / 1000000000));
    }
};

// A whole file as ReadWholeFile read it.
struct WholeFile {
    int error = 0;            // errno-style cause when the file could not be read, else 0
    std::string reason;       // the reason in words when error is set
    std::vector<BYTE> bytes;
    FileIdentity identity;
};

// Reads a regular file whole (at most maxBytes; a longer one fails with EFBIG) under a
// shared lock (F_OFD_SETLK): a save by ReplaceFileDurably in progress is waited for
// briefly, then the file is read. Should a write in place have been interrupted (its copy
// of the old bytes is still there), the old bytes are what is read. Folders, devices,
// named pipes and sockets are refused without being opened for reading.
WholeFile ReadWholeFile(const std::string& path, std::uint64_t maxBytes);


}  // namespace qb3fdz::platform
