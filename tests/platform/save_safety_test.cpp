// Saves among other local users and other programs: links followed only as the kernel's
// protected_symlinks would follow them, readers that never hold up a rename, an edit that keeps
// other saves out from its read to its end and refuses a file changed behind it, copies of old
// bytes that nobody can foresee or block and that every name of the file finds, and flushes
// whose failure fails the save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <qb3fdz/platform.h>

#include "platform/file_safety.h"
#include "platform/testing.h"
#include "support/as_user.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz::platform::ErrorText;
using qb3fdz::platform::FileEdit;
using qb3fdz::platform::LastReplace;
using qb3fdz::platform::ReadWholeFile;
using qb3fdz::platform::ReplaceFileDurablyWith;
using qb3fdz::platform::testing::ReplaceFault;
using qb3fdz::platform::testing::SetReplaceFault;
using qb3fdz_test::kUserA;
using qb3fdz_test::kUserB;
using qb3fdz_test::ReadAll;
using qb3fdz_test::RunAs;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

bool Save(const std::string& path, const std::string& bytes) {
    return ReplaceFileDurablyWith(path, [&](CFile& f) {
        f.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        return true;
    });
}

std::string Read(const std::string& path) {
    const qb3fdz::platform::WholeFile f = ReadWholeFile(path, 1 << 20);
    return f.error ? "(error: " + f.reason + ")" : std::string(f.bytes.begin(), f.bytes.end());
}

// This module's own files (temporaries, copies of old bytes) in a folder.
std::vector<std::string> OwnFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind(".qb3fdz-", 0) == 0) names.push_back(e.path().filename());
    return names;
}

std::string MarkOf(const std::string& path) {
    char value[4096];
    const ssize_t n = ::getxattr(path.c_str(), qb3fdz::platform::detail::kCopyAsideMark, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n));
}

class SaveSafety : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(dir.path().c_str(), 0755); }
    void TearDown() override { SetReplaceFault(ReplaceFault::None); }
    TempDir dir;
};

// ------------------------------------------------------------------------------- links

// A link in a folder, and whether a save through it writes the file it names. Owners are set
// with lchown, so whatever fs.protected_symlinks is here, the module decides alone.
struct LinkCase {
    const char* what;
    uid_t folderOwner;
    mode_t folderMode;
    uid_t linkOwner;
    bool linkToFolder;   // the link is a part of the path (a folder), not its last name
    bool followed;
};

TEST_F(SaveSafety, LinksAreFollowedOnlyWhereTheKernelsProtectionWouldFollowThem) {
    if (!qb3fdz_test::CanSwitchUsers()) GTEST_SKIP() << "needs root to give links other owners (uid 3001, 3002)";
    const uid_t me = ::geteuid();
    const LinkCase cases[] = {
        {"another user's link in a sticky folder anyone may write", 0, 01777, kUserB, false, false},
        {"another user's link to a folder there, as a part of the path", 0, 01777, kUserB, true, false},
        {"the user's own link there", 0, 01777, me, false, true},
        {"the folder owner's link there", kUserA, 01777, kUserA, false, true},
        {"another user's link in a folder that is not sticky", 0, 0777, kUserB, false, true},
        {"another user's link in a sticky folder only its group may write", kUserA, 01775, kUserB, false, true},
    };
    int n = 0;
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string victim = dir / ("victim" + std::to_string(n));
        const std::string shared = dir / ("shared" + std::to_string(n++));
        ASSERT_EQ(::mkdir(victim.c_str(), 0755), 0);
        WriteAll(victim + "/notes.txt", "notes");
        ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string link = shared + (c.linkToFolder ? "/out" : "/report.csv");
        ASSERT_EQ(::symlink(c.linkToFolder ? victim.c_str() : (victim + "/notes.txt").c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        const std::string target = c.linkToFolder ? link + "/notes.txt" : link;
        const bool saved = Save(target, "exported");
        EXPECT_EQ(saved, c.followed);
        EXPECT_EQ(ReadAll(victim + "/notes.txt"), c.followed ? "exported" : "notes");
        struct stat st;
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
        if (!c.followed) {
            EXPECT_EQ(LastReplace().error, qb3fdz::platform::kForeignLink);
            const std::string why = qb3fdz::platform::FailureText(LastReplace());
            EXPECT_NE(why.find("'" + link + "' is a symbolic link of "), std::string::npos) << why;
            EXPECT_NE(why.find(std::to_string(c.linkOwner)), std::string::npos) << why;   // no name for uid 3002
            EXPECT_TRUE(OwnFilesIn(shared).empty());
        }
    }
}

// ------------------------------------------------------------------------------- locks

// Another program holds a read lock over all of the file (another user who may only read it,
// where the test may switch users), in a process of its own until released.
class ForeignReader {
public:
    explicit ForeignReader(const std::string& path) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            if (qb3fdz_test::CanSwitchUsers() && (::setresgid(kUserB, kUserB, kUserB) != 0 ||
                                                  ::setresuid(kUserB, kUserB, kUserB) != 0))
                ::_exit(1);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct flock all = {};
            all.l_type = F_RDLCK;
            all.l_whence = SEEK_SET;   // l_len 0: to the end of any file, the saves' own byte too
            if (fd < 0 || ::fcntl(fd, F_SETLK, &all) != 0) ::_exit(2);
            char c = 'r';
            if (::write(ready[1], &c, 1) != 1) ::_exit(3);
            (void)::read(release[0], &c, 1);   // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char c = 0;
        m_locked = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~ForeignReader() {
        if (m_release >= 0) ::close(m_release);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    }
    bool Locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

// A program that reads the file holds a read lock over all of it, as anyone who may read the
// file can: a save by rename goes on (the reader keeps the file it opened), a write in place
// waits for it a while and then says that the file is being read.
TEST_F(SaveSafety, ReadersHoldUpOnlyAWriteInPlace) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "rename");
        const std::string path = dir / (inPlace ? "linked.fdz" : "station.fdz");
        WriteAll(path, "old");
        ::chmod(path.c_str(), 0644);
        if (inPlace) ASSERT_EQ(::link(path.c_str(), (dir / "second").c_str()), 0);
        ForeignReader reader(path);
        ASSERT_TRUE(reader.Locked());
        EXPECT_EQ(Save(path, "new"), !inPlace);
        if (inPlace) {
            EXPECT_EQ(LastReplace().error, qb3fdz::platform::kBeingRead);
            EXPECT_NE(ErrorText(LastReplace().error).find("being read"), std::string::npos);
            EXPECT_EQ(ReadAll(path), "old");
            EXPECT_TRUE(OwnFilesIn(dir.path()).empty());
        } else {
            EXPECT_EQ(ReadAll(path), "new");
        }
    }
}

// An edit holds the file from its read to its end: a save that comes meanwhile waits for it,
// so what the edit does after its write (its recording) comes before that save.
TEST_F(SaveSafety, AnEditKeepsOtherSavesOutUntilItEnds) {
    const std::string path = dir / "station.fdz";
    WriteAll(path, "v0");
    std::mutex m;
    std::vector<std::string> order;
    std::atomic<bool> editing{false};
    std::thread edit([&] {
        FileEdit e(path, 1 << 20);
        EXPECT_EQ(std::string(e.Read().bytes.begin(), e.Read().bytes.end()), "v0");
        editing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(Save(path, "v1"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));   // recording
        std::lock_guard<std::mutex> lock(m);
        order.push_back("v1");
    });
    while (!editing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(Save(path, "v2"));
    {
        std::lock_guard<std::mutex> lock(m);
        order.push_back("v2");
    }
    edit.join();
    EXPECT_EQ(order, (std::vector<std::string>{"v1", "v2"}));
    EXPECT_EQ(ReadAll(path), "v2");
}

// A program that ignores the lock changes the file between an edit's read and its write: the
// write is refused and the other program's file stays.
TEST_F(SaveSafety, AnEditRefusesAFileChangedSinceItsRead) {
    struct Change {
        const char* what;
        void (*change)(const std::string& path);
        const char* after;
    };
    const Change changes[] = {
        {"written into", [](const std::string& p) { WriteAll(p, "theirs"); }, "theirs"},
        {"replaced", [](const std::string& p) {
             WriteAll(p + ".x", "theirs");
             ::rename((p + ".x").c_str(), p.c_str());
         }, "theirs"},
        {"removed", [](const std::string& p) { ::unlink(p.c_str()); }, ""},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "station.fdz";
        WriteAll(path, "mine");
        FileEdit e(path, 1 << 20);
        ASSERT_EQ(e.Read().error, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));   // a later modification time
        c.change(path);
        EXPECT_FALSE(Save(path, "edited"));
        EXPECT_EQ(LastReplace().error, qb3fdz::platform::kChangedSinceRead);
        EXPECT_EQ(ErrorText(LastReplace().error), "changed by another program since it was read");
        EXPECT_EQ(ReadAll(path), c.after);
    }
}

// ------------------------------------------------------------------------------- copies aside

// A write in place whose folder refuses the copy of the old bytes keeps it in the temporary
// folder, under a random name: a file another user put at the name an earlier scheme would
// have chosen blocks nothing. Killed half-way, it leaves the file part new; a reader of either
// name, in either folder, reads the old bytes, and the next save puts them back and removes the
// copy, wherever it is.
TEST_F(SaveSafety, AKilledWriteInPlaceLeavesACopyEveryNameFindsAndTheNextSaveRemoves) {
    const bool root = qb3fdz_test::CanSwitchUsers();
    const std::string folder = dir / "station", other = dir / "other", temp = dir / "tmp";
    for (const std::string& f : {folder, other}) ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(temp.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(temp.c_str(), 01777), 0);
    const std::string path = folder + "/station.fdz", second = other + "/station.fdz";
    const std::string old(9000, 'o');
    WriteAll(path, old);
    ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);   // so that it is written in place
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const std::string predictable = temp + "/" + qb3fdz::platform::detail::BackupName(st.st_dev, st.st_ino);
    if (root) {
        // The file the saver's; the folder is not, nor is the predictable name in /tmp.
        ASSERT_EQ(::chown(path.c_str(), kUserA, kUserA), 0);
        WriteAll(predictable, "planted");
        ASSERT_EQ(::chown(predictable.c_str(), kUserB, kUserB), 0);
    } else {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    // Saves as the file's owner, in a child (the first one is killed).
    auto saveAs = [&](ReplaceFault fault, const std::string& bytes) {
        auto body = [&] {
            ::setenv("TMPDIR", temp.c_str(), 1);
            SetReplaceFault(fault);
            return Save(path, bytes) ? 0 : 1;
        };
        if (root) return RunAs(kUserA, body);
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(body());
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) ? 100 + WTERMSIG(status) : WEXITSTATUS(status);
    };
    ASSERT_EQ(saveAs(ReplaceFault::KilledInPlace, std::string(12000, 'n')), 100 + SIGKILL);

    EXPECT_NE(ReadAll(path), old) << "the kill came before the write";
    const std::string mark = MarkOf(path);
    ASSERT_NE(mark.find(" " + temp + "/.qb3fdz-"), std::string::npos) << mark;
    const std::string copy = mark.substr(mark.find('/'));
    EXPECT_NE(copy, predictable);
    EXPECT_EQ(ReadAll(copy), old);
    EXPECT_EQ((::stat(copy.c_str(), &st), st.st_mode & 0777), 0600u);
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Read(second), old) << "a reader of the other name, in another folder";

    EXPECT_EQ(saveAs(ReplaceFault::None, "new"), 0);
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(ReadAll(second), "new");
    EXPECT_EQ(::access(copy.c_str(), F_OK), -1) << copy << " stays";
    EXPECT_EQ(MarkOf(path), "");
    EXPECT_EQ(OwnFilesIn(temp), root ? std::vector<std::string>{predictable.substr(temp.size() + 1)}
                                     : std::vector<std::string>{});
    ::chmod(folder.c_str(), 0755);
}

// A copy that the mark names but that was not completely written (the save was killed while
// making it): the file was not touched yet, so it is what readers get, and the next save
// removes the copy.
TEST_F(SaveSafety, ACopyNotCompletelyWrittenIsNotTakenForTheFile) {
    const std::string path = dir / "station.fdz";
    WriteAll(path, "old bytes");
    const std::string copy = dir / ".qb3fdz-0123456789abcdef0123456789abcdef.old";
    WriteAll(copy, "old");
    const std::string mark = qb3fdz::platform::detail::MarkValue(
        copy, 9, qb3fdz::platform::detail::Fnv1a(reinterpret_cast<const BYTE*>("old bytes"), 9));
    if (::setxattr(path.c_str(), qb3fdz::platform::detail::kCopyAsideMark, mark.data(), mark.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no extended attributes";
    EXPECT_EQ(Read(path), "old bytes");
    ASSERT_TRUE(Save(path, "new"));
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_TRUE(OwnFilesIn(dir.path()).empty());
}

// ------------------------------------------------------------------------------- flushes

// A flush that fails fails the save. After the rename the file holds the new bytes (which a
// power failure may still undo), and the outcome says so; in place, a copy aside that cannot be
// flushed stops the save before the file is touched.
TEST_F(SaveSafety, FailedFlushesFailTheSave) {
    struct FlushCase {
        const char* what;
        ReplaceFault fault;
        bool inPlace;
        bool replaced;
    };
    const FlushCase cases[] = {
        {"the folder after the rename", ReplaceFault::FolderSync, false, true},
        {"the folder of the copy aside", ReplaceFault::FolderSync, true, false},
        {"the copy aside", ReplaceFault::CopySync, true, false},
    };
    int n = 0;
    for (const FlushCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / ("station" + std::to_string(n++) + ".fdz");
        WriteAll(path, "old");
        if (c.inPlace) ASSERT_EQ(::link(path.c_str(), (path + ".link").c_str()), 0);
        SetReplaceFault(c.fault);
        EXPECT_FALSE(Save(path, "new"));
        SetReplaceFault(ReplaceFault::None);
        EXPECT_EQ(LastReplace().error, EIO);
        EXPECT_EQ(LastReplace().replaced, c.replaced);
        EXPECT_EQ(ReadAll(path), c.replaced ? "new" : "old");
        EXPECT_EQ(MarkOf(path), "");
        EXPECT_TRUE(OwnFilesIn(dir.path()).empty());
    }
}

}  // namespace
