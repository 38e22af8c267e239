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
// saves and readers. A save holds an exclusive lock on the file's bytes while it writes; a
// reader a shared one while it reads. So that a steady stream of readers cannot keep a save
// out, a save passes a gate first (a lock on one byte far beyond any end of file) and holds it
// exclusively while it waits; readers that find it there wait behind it, at the gate.
// 0, or the errno (EAGAIN when the wait of about waitMs ran out). Released when fd is closed.
int LockForReading(int fd, int waitMs);
// The offset of the gate.
constexpr off_t kLockGate = static_cast<off_t>(~std::uint64_t{0} >> 1) - 1;
// The shared lock of a reader without waiting, in the common case where no save is under way
// or waiting: the gate is tested, not taken. 0, or the errno (EAGAIN when a save holds or
// waits for the file); LockForReading then waits at the gate.
int TryLockForReading(int fd);
int LockForWriting(int fd, int waitMs);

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

// The file a path names, following symbolic links one by one so that a link stays a link
// and the file it names is the one written, also when that file does not exist yet.
// 0 or the errno (ELOOP for a loop).
int ResolveLinks(const std::string& path, std::string& target);

// The folder of a path without its final '/' ("." for a bare name).
std::string FolderOf(const std::string& path);

// The user's temporary folder ($TMPDIR when it is an absolute path, else /tmp).
std::string UserTempFolder();

// The name (in a folder) of the copy of the old bytes of the file (device, inode) that a
// write in place keeps while it runs: short and of fixed length, so that it fits in any
// folder whatever the file's own name.
std::string BackupName(dev_t device, ino_t inode);

// The mark that a write in place puts on the file (an extended attribute, on the disk before
// the copy of the old bytes is made, removed once the copy is gone), so that a reader finds
// out with one look at the open file whether a copy may be aside. Where the file system keeps
// no extended attributes, every reader looks for a copy.
constexpr char kCopyAsideMark[] = "user.qb3fdz.copy-aside";

// Whether a copy of the old bytes may be aside for the open file: its mark is there, or the
// file system cannot tell (no extended attributes, an error).
bool CopyAsideMayExist(int fd);

// The copies of the old bytes of file st (at path) that an interrupted write in place left
// and that may be trusted (their owner could have written the file): next to the file, then
// in the user's temporary folder and /tmp.
std::vector<std::string> TrustedBackups(const std::string& path, const struct stat& st);

// Opens a copy of old bytes that TrustedBackups named, for reading (a regular file, no link
// followed); its descriptor with st filled, or -1.
int OpenBackup(const std::string& backup, struct stat& st);

// A reader's look for copies of the old bytes of the open file fd (status st), opened by path:
// none unless the file's mark says there may be one; else the trusted copies, looked for next
// to the file that path names (links resolved where path may be one).
std::vector<std::string> CopiesAsideFor(int fd, const std::string& path, bool mayBeLink, const struct stat& st);

// Why a file of this kind is not read, or null for a regular file.
const char* KindRefusal(mode_t mode);

std::uint64_t Fnv1a(const BYTE* data, std::size_t size);

}  // namespace qb3fdz::platform::detail
