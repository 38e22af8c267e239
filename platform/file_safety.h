// Pieces shared by the durable replace and the locked whole-file read: the advisory lock
// between this module's writers and readers, the copy of the old bytes that a write in place
// leaves while it runs, and writes that respect the file-size limit.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include <qb3fdz/platform.h>

namespace qb3fdz::platform::detail {

// The advisory locks (open file description locks, F_OFD_SETLK) between this module's
// saves and readers.
//  - Saves exclude each other on one byte of their own (kSaveByte, beyond any end of file and
//    beyond what readers lock): a save holds it from before it reads the file until it has
//    written it (and, for a read-modify-write, recorded it). A rename leaves readers' open
//    files as they were, so a save by rename never waits for readers.
//  - A write in place also takes the file's bytes exclusively, against readers, who hold a
//    shared lock on them while they read. So that a steady stream of readers cannot keep it out,
//    it passes a gate first (a lock on one byte far beyond any end of file) and holds it
//    exclusively while it waits; readers that find it there wait behind it, at the gate.
// 0, or the errno (EAGAIN when the wait of about waitMs ran out). Released when fd is closed.
int LockForReading(int fd, int waitMs);
// The offset of the gate, and of the saves' own byte.
constexpr off_t kLockGate = static_cast<off_t>(~std::uint64_t{0} >> 1) - 1;
constexpr off_t kSaveByte = kLockGate + 1;
// The shared lock of a reader without waiting, in the common case where no save is under way
// or waiting: the gate is tested, not taken. 0, or the errno (EAGAIN when a save holds or
// waits for the file); LockForReading then waits at the gate.
int TryLockForReading(int fd);
// The write in place's lock on the bytes, through the gate: 0, kBeingRead when readers kept
// it out for waitMs, EAGAIN when another program's write lock did, or the errno.
int LockForWriting(int fd, int waitMs);
// The saves' own lock, waiting for another save until deadlineMs (CLOCK_MONOTONIC, ms): 0 with
// the lock held; kNoSaveLock when a read lock of some other program covers the byte (no save
// of this module takes one there): the save goes on without excluding other saves, rather than
// letting anyone who may read the file stop every save; EAGAIN when another save held it past
// the deadline, or the errno.
constexpr int kNoSaveLock = -1;
int LockForSaving(int fd, std::int64_t deadlineMs);
// Now on CLOCK_MONOTONIC, in milliseconds.
std::int64_t MonotonicMs();

// How long a reader waits for a save, and a save for readers and other saves.
constexpr int kReaderWaitMs = 2000;
constexpr int kWriterWaitMs = 5000;

// Whether a file may grow to end bytes under this process's file-size limit (beyond it the
// kernel would send SIGXFSZ, which ends the process).
bool FitsFileSizeLimit(std::uint64_t end);

// Writes all bytes at offset (EINTR retried, size limit checked first); 0 or the errno.
int WriteAllAt(int fd, const BYTE* data, std::size_t size, std::uint64_t offset);

// Reads the file from its start to its end, at most maxBytes (EFBIG beyond); 0 or the errno.
int ReadAllFrom(int fd, std::uint64_t maxBytes, std::vector<BYTE>& out);

// The file a path names, following symbolic links one by one (in every part of the path) so
// that a link stays a link and the file it names is the one written, also when that file does
// not exist yet. A link is followed only where the kernel's protected_symlinks would follow it,
// whatever that setting is here: in a sticky folder that anyone may write, only a link owned
// by this user or by the folder's owner. 0 or the errno (ELOOP for a loop, kForeignLink for a
// link not followed, with refusal saying which link and whose it is).
int ResolveLinks(const std::string& path, std::string& target, std::string* refusal = nullptr);

// The folder of a path without its final '/' ("." for a bare name).
std::string FolderOf(const std::string& path);

// The user's temporary folder ($TMPDIR when it is an absolute path, else /tmp).
std::string UserTempFolder();

// The name (in a folder) of the copy of the old bytes of the file (device, inode) that a
// write in place kept while it ran, on a file system without extended attributes (where no
// mark can say where the copy is), and in the files of earlier versions of this module.
std::string BackupName(dev_t device, ino_t inode);

// The mark that a write in place puts on the file (an extended attribute, on the disk before
// the copy of the old bytes is made, removed once the copy is gone), so that a reader of any
// name of the file finds out with one look at the open file whether a copy is aside, and
// where. Its value is MarkValue's text: the copy's absolute path (a random name, made with
// O_EXCL), its size and the FNV-1a hash of its bytes, so that a copy that was not completely
// written is told from one that holds the old bytes. An empty value (earlier versions), or a
// file system without extended attributes, means the copy may be aside under BackupName, next
// to the file or in the temporary folders.
constexpr char kCopyAsideMark[] = "user.qb3fdz.copy-aside";
std::string MarkValue(const std::string& copyPath, std::uint64_t size, std::uint64_t hash);

// Whether a copy of the old bytes may be aside for the open file: its mark is there, or the
// file system cannot tell (no extended attributes, an error).
bool CopyAsideMayExist(int fd);

// A copy of the old bytes of an open file, as a reader or a save finds it.
struct CopyAside {
    int fd = -1;             // open for reading at its start when found whole, else -1
    int error = 0;           // a copy is aside but cannot be read (the file's bytes are not to be trusted)
    std::string path;        // where it is (also when it is not whole: a save removes it)
    bool whole = false;      // holds the old bytes completely (size and hash as marked)
    bool markedByName = false;   // the mark named it (else found by BackupName)
    CopyAside() = default;
    CopyAside(CopyAside&& o) noexcept;
    CopyAside& operator=(CopyAside&& o) noexcept;
    ~CopyAside();
};

// The copy of the old bytes of the open file fd (status st, opened by path) that an
// interrupted write in place left: none unless the file's mark says there may be one; the one
// the mark names, wherever it is; for an empty mark or none possible, the trusted ones under
// BackupName next to the file that path names (links resolved where path may be one), in the
// user's temporary folder and /tmp. Only a copy whose owner could have written the file counts.
CopyAside FindCopyAside(int fd, const std::string& path, bool mayBeLink, const struct stat& st);

// Whether a copy's owner could have written the file st.
bool TrustedCopy(const struct stat& copy, const struct stat& file);

// What identifies the bytes of the file st as read.
FileIdentity IdentityOf(const struct stat& st, const std::vector<BYTE>& bytes);

// Why a file of this kind is not read, or null for a regular file.
const char* KindRefusal(mode_t mode);

std::uint64_t Fnv1a(const BYTE* data, std::size_t size);
// The hash h (of the bytes before) continued over more bytes.
std::uint64_t Fnv1aMore(std::uint64_t h, const BYTE* data, std::size_t size);

}  // namespace qb3fdz::platform::detail
