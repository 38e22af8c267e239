// A save keeps what a write in place keeps: owner, group, mode, extended attributes, hard
// links, symbolic links; it takes the rename path where that is possible and writes in place
// where it is not, and fails with the reason, never by a signal, leaving the old file whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <qb3fdz/platform.h>

#include "platform/file_safety.h"
#include "platform/testing.h"
#include "support/as_user.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz::platform::LastReplace;
using qb3fdz::platform::ReplaceFileDurablyWith;
using qb3fdz::platform::ReplacePath;
using qb3fdz::platform::testing::ReplaceFault;
using qb3fdz::platform::testing::SetReplaceFault;
using qb3fdz_test::kSharedGroup;
using qb3fdz_test::kUserA;
using qb3fdz_test::kUserB;
using qb3fdz_test::ReadAll;
using qb3fdz_test::RunAs;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

auto Writes(std::string bytes) {
    return [bytes](CFile& f) {
        f.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        return true;
    };
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Files of this module's own kinds (temporaries, copies of old bytes) left in a folder.
std::size_t OwnFilesIn(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.path().filename().string().rfind(".qb3fdz-", 0) == 0;
    return n;
}

#define SKIP_UNLESS_ROOT() \
    if (!qb3fdz_test::CanSwitchUsers()) GTEST_SKIP() << "needs root to act as a second user (uid 3001, 3002)"

class SaveIdentity : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(dir.path().c_str(), 0755); }
    void TearDown() override { SetReplaceFault(ReplaceFault::None); }
    TempDir dir;
};

// A member of the file's group saves another member's 660 file in a 770 folder: a new file
// would belong to the saver, so the file is written in place and keeps owner and group.
// The owner saving its file whose group is another of its groups keeps it by the rename.
TEST_F(SaveIdentity, GroupAndOwnerAreKept) {
    SKIP_UNLESS_ROOT();
    const std::string shared = dir / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0770), 0);
    ASSERT_EQ(::chown(shared.c_str(), kUserB, kSharedGroup), 0);
    const std::string path = shared + "/station.fdz";
    WriteAll(path, "old");
    ASSERT_EQ(::chown(path.c_str(), kUserB, kSharedGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);

    EXPECT_EQ(RunAs(kUserA, [&] {
        if (!ReplaceFileDurablyWith(path, Writes("by a"))) return 1;
        return LastReplace().path == ReplacePath::InPlace ? 0 : 2;
    }), 0);
    struct stat st = StatOf(path);
    EXPECT_EQ(ReadAll(path), "by a");
    EXPECT_EQ(st.st_uid, kUserB);
    EXPECT_EQ(st.st_gid, kSharedGroup);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(OwnFilesIn(shared), 0u);

    EXPECT_EQ(RunAs(kUserB, [&] {
        if (!ReplaceFileDurablyWith(path, Writes("by b"))) return 1;
        return LastReplace().path == ReplacePath::Rename ? 0 : 2;
    }), 0);
    st = StatOf(path);
    EXPECT_EQ(ReadAll(path), "by b");
    EXPECT_EQ(st.st_uid, kUserB);
    EXPECT_EQ(st.st_gid, kSharedGroup);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

TEST_F(SaveIdentity, HardLinksShareTheNewContents) {
    const std::string path = dir / "station.fdz";
    const std::string other = dir / "copy-for-the-recorder.fdz";
    WriteAll(path, "old settings");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    ASSERT_TRUE(ReplaceFileDurablyWith(path, Writes("new")));
    EXPECT_EQ(LastReplace().path, ReplacePath::InPlace);
    EXPECT_EQ(ReadAll(other), "new");
    EXPECT_EQ(StatOf(path).st_ino, StatOf(other).st_ino);
    EXPECT_EQ(OwnFilesIn(dir.path()), 0u);
}

TEST_F(SaveIdentity, SymbolicLinksStayAndTheirTargetGetsTheContents) {
    // A dangling link: the file it names is created.
    const std::string dangling = dir / "out.scff";
    ASSERT_EQ(::symlink("sub/real.scff", dangling.c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_TRUE(ReplaceFileDurablyWith(dangling, Writes("made")));
    EXPECT_TRUE(S_ISLNK(StatOf(dangling).st_mode));
    EXPECT_EQ(ReadAll(dir / "sub/real.scff"), "made");

    // A chain of links to an existing file.
    const std::string chain = dir / "chain";
    ASSERT_EQ(::symlink("out.scff", chain.c_str()), 0);
    ASSERT_TRUE(ReplaceFileDurablyWith(chain, Writes("again")));
    EXPECT_EQ(ReadAll(dir / "sub/real.scff"), "again");
    EXPECT_TRUE(S_ISLNK(StatOf(chain).st_mode));

    // A loop is refused with its reason and creates nothing.
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    EXPECT_FALSE(ReplaceFileDurablyWith(dir / "loop-a", Writes("x")));
    EXPECT_EQ(LastReplace().error, ELOOP);
    EXPECT_TRUE(S_ISLNK(StatOf(dir / "loop-a").st_mode));
    EXPECT_EQ(OwnFilesIn(dir.path()), 0u);
}

// Under a file-size limit the save fails with EFBIG and no signal, on both paths, and
// leaves the old file and no temporary behind.
TEST_F(SaveIdentity, FileSizeLimitFailsTheSaveNotTheProcess) {
    const std::string path = dir / "station.fdz";
    const std::string linked = dir / "linked.fdz";
    WriteAll(path, "old");
    WriteAll(linked, "old linked");
    ASSERT_EQ(::link(linked.c_str(), (dir / "second-name").c_str()), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit limit {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        const std::string big(6028, 'n');
        if (ReplaceFileDurablyWith(path, Writes(big)) || LastReplace().error != EFBIG) ::_exit(1);
        if (ReplaceFileDurablyWith(linked, Writes(big)) || LastReplace().error != EFBIG) ::_exit(2);
        // Through CFile, as a writer streaming into a file of its own would.
        CFile f;
        if (!f.Open(dir / "direct", CFile::modeCreate | CFile::modeWrite)) ::_exit(11);
        try {
            f.Write(big.data(), static_cast<UINT>(big.size()));
            ::_exit(3);
        } catch (const CFileException& e) {
            if (e.m_lOsError != EFBIG) ::_exit(4);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(ReadAll(linked), "old linked");
    EXPECT_EQ(OwnFilesIn(dir.path()), 0u);
}

TEST_F(SaveIdentity, NewFilesFollowTheUmaskAndAttributesAreKept) {
    const mode_t mask = ::umask(002);
    const bool made = ReplaceFileDurablyWith(dir / "fresh.fdz", Writes("x"));
    ::umask(mask);
    ASSERT_TRUE(made);
    EXPECT_EQ(StatOf(dir / "fresh.fdz").st_mode & 07777, 0664u);

    const std::string path = dir / "station.fdz";
    WriteAll(path, "old");
    ::chmod(path.c_str(), 0640);
    if (::setxattr(path.c_str(), "user.qb3fdz.note", "substation", 10, 0) != 0)
        GTEST_SKIP() << "the file system under /tmp has no extended attributes";
    const bool acl = std::system(("setfacl -m u:3001:rw " + path + " 2>/dev/null").c_str()) == 0;
    const mode_t modeBefore = StatOf(path).st_mode & 07777;
    char before[256] = {};
    const ssize_t beforeLen = ::getxattr(path.c_str(), "system.posix_acl_access", before, sizeof before);

    ASSERT_TRUE(ReplaceFileDurablyWith(path, Writes("new")));
    EXPECT_EQ(LastReplace().path, ReplacePath::Rename);
    char note[32] = {};
    EXPECT_EQ(::getxattr(path.c_str(), "user.qb3fdz.note", note, sizeof note), 10);
    EXPECT_STREQ(note, "substation");
    if (acl) {
        char after[256] = {};
        const ssize_t afterLen = ::getxattr(path.c_str(), "system.posix_acl_access", after, sizeof after);
        ASSERT_GT(beforeLen, 0);
        EXPECT_EQ(afterLen, beforeLen);
        EXPECT_EQ(std::string(after, afterLen > 0 ? afterLen : 0), std::string(before, beforeLen));
    }
    EXPECT_EQ(StatOf(path).st_mode & 07777, modeBefore);
}

// Where a write in place succeeds, a save succeeds: a read-only folder holding a writable
// file, a sticky world-writable folder with another user's writable file, a long name.
TEST_F(SaveIdentity, SavesWhereTheFileIsWritable) {
    SKIP_UNLESS_ROOT();
    const std::string readOnly = dir / "readonly";
    const std::string sticky = dir / "sticky";
    const std::string scratch = dir / "tmp-of-a";
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
    ASSERT_EQ(::chown(scratch.c_str(), kUserA, kUserA), 0);
    WriteAll(readOnly + "/station.fdz", "old");
    ASSERT_EQ(::chown((readOnly + "/station.fdz").c_str(), kUserA, kUserA), 0);
    ASSERT_EQ(::chown(readOnly.c_str(), kUserA, kUserA), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
    WriteAll(sticky + "/station.fdz", "old");
    ASSERT_EQ(::chown((sticky + "/station.fdz").c_str(), kUserB, kUserB), 0);
    ASSERT_EQ(::chmod((sticky + "/station.fdz").c_str(), 0666), 0);

    EXPECT_EQ(RunAs(kUserA, [&] {
        ::setenv("TMPDIR", scratch.c_str(), 1);
        if (!ReplaceFileDurablyWith(readOnly + "/station.fdz", Writes("new"))) return 1;
        if (LastReplace().path != ReplacePath::InPlace) return 2;
        if (!ReplaceFileDurablyWith(sticky + "/station.fdz", Writes("new"))) return 3;
        if (LastReplace().path != ReplacePath::InPlace) return 4;
        return 0;
    }), 0);
    EXPECT_EQ(ReadAll(readOnly + "/station.fdz"), "new");
    EXPECT_EQ(ReadAll(sticky + "/station.fdz"), "new");
    EXPECT_EQ(StatOf(sticky + "/station.fdz").st_uid, kUserB);
    EXPECT_EQ(OwnFilesIn(readOnly) + OwnFilesIn(sticky) + OwnFilesIn(scratch), 0u);
    ::chmod(readOnly.c_str(), 0755);

    const std::string longName = dir / (std::string(247, 'n') + ".fdz");   // 251 bytes
    WriteAll(longName, "old");
    ASSERT_TRUE(ReplaceFileDurablyWith(longName, Writes("new"))) << qb3fdz::platform::ErrorText(LastReplace().error);
    EXPECT_EQ(LastReplace().path, ReplacePath::Rename);
    EXPECT_EQ(ReadAll(longName), "new");
}

// Temporaries of killed saves are removed by the next save; names differ in every process.
TEST_F(SaveIdentity, StaleTemporariesGoAndNamesAreRandom) {
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A save that dies after creating its temporary.
            const std::string name = qb3fdz::platform::testing::NewTemporaryName();
            WriteAll(dir / name, "half");
            (void)!::write(fds[1], name.data(), name.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        char buf[128] = {};
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        ::close(fds[0]);
        ::waitpid(pid, nullptr, 0);
        ASSERT_GT(n, 0);
        names.emplace_back(buf, static_cast<std::size_t>(n));
    }
    EXPECT_NE(names[0].substr(names[0].size() - 20), names[1].substr(names[1].size() - 20));
    EXPECT_LE(names[0].size(), 46u);
    // One of a live process (this one) and one of another machine stay.
    const std::string mine = qb3fdz::platform::testing::NewTemporaryName();
    WriteAll(dir / mine, "in use");
    WriteAll(dir / ".qb3fdz-00000000-00000001-0123456789abcdef.tmp", "elsewhere");
    ASSERT_TRUE(ReplaceFileDurablyWith(dir / "station.fdz", Writes("new")));
    EXPECT_EQ(::access((dir / names[0]).c_str(), F_OK), -1);
    EXPECT_EQ(::access((dir / names[1]).c_str(), F_OK), -1);
    EXPECT_EQ(::access((dir / mine).c_str(), F_OK), 0);
    EXPECT_EQ(::access((dir / ".qb3fdz-00000000-00000001-0123456789abcdef.tmp").c_str(), F_OK), 0);
}

// Whether the file carries the mark of a copy of its old bytes aside; false also where the
// file system keeps no extended attributes.
bool MarkedCopyAside(const std::string& path) {
    return ::getxattr(path.c_str(), qb3fdz::platform::detail::kCopyAsideMark, nullptr, 0) >= 0;
}

bool KeepsExtendedAttributes(const std::string& path) {
    return ::getxattr(path.c_str(), "user.qb3fdz.probe", nullptr, 0) >= 0 || errno != ENOTSUP;
}

// The mark a kill during a write in place leaves on the file; where the file system keeps no
// extended attributes there is none (readers always look).
void MarkAsAKillLeavesIt(const std::string& path) {
    if (!KeepsExtendedAttributes(path)) return;
    EXPECT_EQ(::setxattr(path.c_str(), qb3fdz::platform::detail::kCopyAsideMark, "", 0, 0), 0) << path;
}

// A write in place that fails half-way puts the old bytes back; one that was interrupted
// is read as the old bytes and put right by the next save. A copy in /tmp that the file's
// writers could not have made is not trusted. No mark stays on the file.
TEST_F(SaveIdentity, WriteInPlaceRecovers) {
    const std::string path = dir / "station.fdz";
    const std::string old(9000, 'o');
    WriteAll(path, old);
    ASSERT_EQ(::link(path.c_str(), (dir / "second").c_str()), 0);
    SetReplaceFault(ReplaceFault::InPlaceWrite);
    EXPECT_FALSE(ReplaceFileDurablyWith(path, Writes(std::string(12000, 'n'))));
    SetReplaceFault(ReplaceFault::None);
    EXPECT_EQ(LastReplace().error, ENOSPC);
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(OwnFilesIn(dir.path()), 0u);
    EXPECT_FALSE(MarkedCopyAside(path));

    // As a kill during the write leaves it: the file marked, part new, the old bytes aside.
    const struct stat st = StatOf(path);
    const std::string backup = dir / qb3fdz::platform::detail::BackupName(st.st_dev, st.st_ino);
    WriteAll(backup, old);
    WriteAll(path, std::string(4000, 'n') + old.substr(4000));
    MarkAsAKillLeavesIt(path);
    qb3fdz::platform::WholeFile read = qb3fdz::platform::ReadWholeFile(path, 1 << 20);
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), old);
    ASSERT_TRUE(ReplaceFileDurablyWith(path, Writes("newer")));
    EXPECT_EQ(ReadAll(path), "newer");
    EXPECT_EQ(OwnFilesIn(dir.path()), 0u);
    EXPECT_FALSE(MarkedCopyAside(path));

    // A copy that cannot be removed after the write: readers would read it, so the save fails
    // and the file reads as before it; the next save goes through.
    SetReplaceFault(ReplaceFault::CopyStays);
    EXPECT_FALSE(ReplaceFileDurablyWith(path, Writes("lost")));
    SetReplaceFault(ReplaceFault::None);
    read = qb3fdz::platform::ReadWholeFile(path, 1 << 20);
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "newer");
    ASSERT_TRUE(ReplaceFileDurablyWith(path, Writes("newest")));
    EXPECT_EQ(ReadAll(path), "newest");
    EXPECT_EQ(OwnFilesIn(dir.path()), 0u);
    EXPECT_FALSE(MarkedCopyAside(path));

    if (qb3fdz_test::CanSwitchUsers()) {
        const std::string planted = std::string("/tmp/") + qb3fdz::platform::detail::BackupName(st.st_dev, st.st_ino);
        WriteAll(planted, "planted");
        ASSERT_EQ(::chown(planted.c_str(), kUserB, kUserB), 0);
        ::chmod(path.c_str(), 0644);
        MarkAsAKillLeavesIt(path);
        read = qb3fdz::platform::ReadWholeFile(path, 1 << 20);
        EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "newest");
        ::unlink(planted.c_str());
    }
}

}  // namespace
