/*
 * Runs ReplaceFileDurablyWith on real files in a temporary folder and checks that a save either
 * puts the whole new contents in place or leaves the old file, its mode and the folder as they
 * were. The caller passes a path and a writer; the writer fills a CFile and returns whether it
 * succeeded. Failures come from the writer itself or from a fault set beforehand, which stays set
 * until it is cleared. Counting the folder's entries shows whether a temporary file was left
 * behind.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qb3fdz/platform.h>

#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz::platform::ReplaceFileDurablyWith;
using qb3fdz::platform::testing::ReplaceFault;
using qb3fdz::platform::testing::SetReplaceFault;
using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

// A failed stat gives 0xFFFF, which no real mode can equal because the mask leaves at most 07777.
unsigned ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
}

// The bytes are captured by value, so the writer stays valid after the argument is gone.
auto Writes(std::string bytes) {
    return [bytes](CFile& f) {
        f.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        return true;
    };
}

class DurableReplace : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so a fault cannot leak into the next test.
    void TearDown() override { SetReplaceFault(ReplaceFault::None); }
    TempDir dir;
};

TEST_F(DurableReplace, ReplacesAndKeepsPermissionBits) {
    const std::string path = dir / "settings.fdz";
    WriteAll(path, "old contents");
    ::chmod(path.c_str(), 0600);
    // 0600 differs from what a new file would normally get, so finding it afterwards shows the
    // bits came from the old file.
    ASSERT_TRUE(ReplaceFileDurablyWith(path, Writes("new")));
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(dir.Entries().size(), 1u);   // no temporary left behind
}

TEST_F(DurableReplace, NewFileGetsDefaultModeLessUmask) {
    // The umask belongs to the whole process, so it is put back before the first ASSERT can
    // return. Expected mode: 0666 without the bits of 027 is 0640.
    mode_t mask = ::umask(027);
    const std::string path = dir / "fresh";
    bool ok = ReplaceFileDurablyWith(path, Writes("x"));
    ::umask(mask);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ModeOf(path), 0640u);
}

TEST_F(DurableReplace, EveryFailureKeepsTheOldFile) {
    const std::string path = dir / "keep.bin";
    // The length is given because the first byte is NUL; without it the string would be empty.
    const std::string old("\x00\x01old\xff", 6);
    struct Case {
        const char* name;
        ReplaceFault fault;
        int writer;   // 0 writes, 1 returns false, 2 throws a file error, 3 throws another error
    } cases[] = {
        {"create", ReplaceFault::OnCreate, 0},  {"after write", ReplaceFault::AfterWrite, 0},
        {"sync", ReplaceFault::OnSync, 0},      {"rename", ReplaceFault::OnRename, 0},
        {"writer false", ReplaceFault::None, 1}, {"writer file error", ReplaceFault::None, 2},
        {"writer other error", ReplaceFault::None, 3},
    };
    for (const Case& c : cases) {
        // Contents and mode are set afresh for each case, so one failing case does not spoil the
        // next.
        WriteAll(path, old);
        ::chmod(path.c_str(), 0640);
        SetReplaceFault(c.fault);
        bool ok = ReplaceFileDurablyWith(path, [&](CFile& f) -> bool {
            f.Write("partial new contents", 20);
            if (c.writer == 1) return false;
            if (c.writer == 2) throw CFileException(CFileException::diskFull, 28);
            if (c.writer == 3) throw std::runtime_error("boom");
            return true;
        });
        SetReplaceFault(ReplaceFault::None);
        // Exceptions from the writer, of either kind, must come back as false and not escape to
        // the caller.
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(ReadAll(path), old) << c.name;
        EXPECT_EQ(ModeOf(path), 0640u) << c.name;
        EXPECT_EQ(dir.Entries().size(), 1u) << c.name;
    }
    // A failed first save creates nothing.
    SetReplaceFault(ReplaceFault::OnRename);
    EXPECT_FALSE(ReplaceFileDurablyWith(dir / "never", Writes("x")));
    EXPECT_EQ(::access((dir / "never").c_str(), F_OK), -1);
}

TEST_F(DurableReplace, RefusesFoldersAndFollowsLinks) {
    EXPECT_FALSE(ReplaceFileDurablyWith(dir.path(), Writes("x")));
    EXPECT_FALSE(ReplaceFileDurablyWith(dir / "missing/f", Writes("x")));
    EXPECT_FALSE(ReplaceFileDurablyWith("", Writes("x")));

    const std::string real = dir / "real";
    const std::string link = dir / "link";
    WriteAll(real, "a");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(ReplaceFileDurablyWith(link, Writes("b")));
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not tell whether the link had
    // been replaced by a plain file.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadAll(real), "b");
}

TEST_F(DurableReplace, WorksWithoutSync) {
    qb3fdz::platform::testing::SetDurableSync(false);
    bool ok = ReplaceFileDurablyWith(dir / "nosync", Writes("q"));
    // The switch outlives the call, so it is turned on again before anything is checked.
    qb3fdz::platform::testing::SetDurableSync(true);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadAll(dir / "nosync"), "q");
}

// A file made read-only by its owner refuses the save, as opening it for writing would,
// although the folder would allow renaming over it. Run as an ordinary user in a child.
TEST_F(DurableReplace, ReadOnlyFileIsNotReplaced) {
    // The child may run as another user, who needs write access to the folder to create files in
    // it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir / "protected.fdz";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Root ignores permission bits, so the child gives root up. The group goes first, since
        // changing it needs the rights that seteuid drops.
        if (::getuid() == 0 && (::setegid(65534) != 0 || ::seteuid(65534) != 0)) ::_exit(10);
        // Written after the change of user, so the child owns the file and may chmod it.
        WriteAll(path, "old");
        if (::chmod(path.c_str(), 0444) != 0) ::_exit(11);
        if (ReplaceFileDurablyWith(path, Writes("new"))) ::_exit(1);
        if (ReadAll(path) != "old" || dir.Entries().size() != 1) ::_exit(2);
        if (::chmod(path.c_str(), 0644) != 0) ::_exit(12);
        if (!ReplaceFileDurablyWith(path, Writes("new")) || ReadAll(path) != "new") ::_exit(3);
        ::_exit(0);
    }
    // An assertion failing in the child would not reach this process, so the child reports through
    // its exit code. It leaves by _exit so that it does not run the fixture's clean-up or the
    // remaining tests.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: old file changed, 3: writable file refused, 1x: set-up";
}

}  // namespace
