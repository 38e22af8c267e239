/*
 * Exercises CFile on real files in a temporary folder and CSharedFile on its memory buffer. The
 * CFile tests cover failed opens, moving position and length, the cause and errno an error
 * carries, and who closes a descriptor. Contents are checked with ReadAll after the CFile that
 * wrote them has gone out of scope. The CSharedFile test runs as one long sequence in which each
 * step starts from the length and position the previous one left.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qb3fdz/platform.h>

#include "support/temp_dir.h"

namespace {

using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

TEST(CFile, OpenFailuresGiveTheCause) {
    TempDir dir;
    struct Case {
        std::string path;
        UINT flags;
        int cause;
    } cases[] = {
        {dir / "missing", CFile::modeRead, CFileException::fileNotFound},
        {dir.path(), CFile::modeRead, CFileException::badPath},           // a folder is not a file
        {dir / "no/such/folder", CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound},
        {"", CFile::modeRead, CFileException::badPath},
    };
    for (const Case& c : cases) {
        CFile f;
        // A fresh exception object per case, so that a cause left by the previous case cannot
        // satisfy the checks.
        CFileException err;
        EXPECT_FALSE(f.Open(c.path, c.flags, &err)) << c.path;
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(err.m_cause, c.cause) << c.path;
        EXPECT_NE(err.m_lOsError, 0) << c.path;
    }
    // The constructor taking a path has no return value to report with, so it throws where Open
    // returns false.
    EXPECT_THROW(CFile(dir / "missing", CFile::modeRead), CFileException);
}

TEST(CFile, ReadWriteSeekLengthAndStatus) {
    TempDir dir;
    const std::string path = dir / "f.bin";
    {
        CFile f(path, CFile::modeCreate | CFile::modeReadWrite);
        f.Write("0123456789", 10);
        EXPECT_EQ(f.GetLength(), 10u);
        EXPECT_EQ(f.GetPosition(), 10u);
        // Four back from the end of 10 bytes is 6, which leaves "6789" for a read that asks for
        // 16.
        EXPECT_EQ(f.Seek(-4, CFile::end), 6u);
        char buf[16] = {};
        EXPECT_EQ(f.Read(buf, sizeof buf), 4u);   // the count actually read
        EXPECT_EQ(std::string(buf, 4), "6789");
        EXPECT_EQ(f.Read(buf, sizeof buf), 0u);   // at the end
        f.SetLength(3);
        EXPECT_EQ(f.GetLength(), 3u);
        f.Sync();
        CFileStatus st;
        ASSERT_TRUE(f.GetStatus(st));
        EXPECT_EQ(st.m_size, 3u);
        // The modification time and the test's clock are read at different moments, hence the
        // tolerance of 5 seconds.
        EXPECT_NEAR(static_cast<double>(st.m_mtime), static_cast<double>(std::time(nullptr)), 5.0);
        EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
        f.Close();
        EXPECT_FALSE(f.IsOpen());
        EXPECT_FALSE(f.GetStatus(st));
        EXPECT_THROW(f.Read(buf, 1), CFileException);
    }
    EXPECT_EQ(ReadAll(path), "012");

    // modeNoTruncate keeps the contents; modeCreate alone truncates.
    { CFile f(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite); }
    EXPECT_EQ(ReadAll(path), "012");
    { CFile f(path, CFile::modeCreate | CFile::modeWrite); }
    EXPECT_EQ(ReadAll(path), "");
}

TEST(CFile, ErrorsAfterOpeningThrowWithCauseAndErrno) {
    TempDir dir;
    WriteAll(dir / "r", "abc");
    CFile r(dir / "r", CFile::modeRead);
    try {
        r.Write("x", 1);
        FAIL() << "write on a read-only file did not throw";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_lOsError, EBADF);
        EXPECT_EQ(e.m_strFileName, dir / "r");
    }

    CFile full;
    // On Linux this device opens normally and refuses writes with ENOSPC, so the error has to come
    // out of Write and not out of Open.
    ASSERT_TRUE(full.Open("/dev/full", CFile::modeWrite));
    try {
        full.Write("x", 1);
        FAIL() << "write on a full device did not throw";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
        EXPECT_EQ(e.m_lOsError, ENOSPC);
    }
}

TEST(CFile, WrappedDescriptorIsNotClosed) {
    TempDir dir;
    WriteAll(dir / "w", "hello");
    int fd = ::open((dir / "w").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        CFile f(fd);
        char buf[5];
        EXPECT_EQ(f.Read(buf, 5), 5u);
        f.Close();
    }
    // lseek returns the new offset, 0, on an open descriptor and -1 on a closed one. The test
    // opened fd, so the test closes it.
    EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);   // still open
    ::close(fd);
    CFile bad(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(bad.IsOpen());
}

TEST(CSharedFile, GrowsSeeksAndReads) {
    CSharedFile f(16);
    EXPECT_TRUE(f.IsOpen());
    for (int i = 0; i < 1000; ++i) {
        // The value wraps at 256, but offsets 10 to 13, read back below, hold their own offset.
        BYTE b = static_cast<BYTE>(i);
        f.Write(&b, 1);
    }
    EXPECT_EQ(f.GetLength(), 1000u);
    EXPECT_EQ(f.Seek(10, CFile::begin), 10u);
    BYTE buf[4];
    EXPECT_EQ(f.Read(buf, 4), 4u);
    EXPECT_EQ(buf[0], 10);
    EXPECT_EQ(buf[3], 13);

    // A write past the end fills the gap with zeros.
    f.Seek(1004, CFile::begin);
    // One byte at offset 1004 makes the length 1005; offsets 1000 to 1003 are the gap.
    f.Write("\x7f", 1);
    EXPECT_EQ(f.GetLength(), 1005u);
    EXPECT_EQ(f.Bytes()[1001], 0);
    EXPECT_EQ(f.Bytes()[1004], 0x7f);
    EXPECT_EQ(f.Read(buf, 4), 0u);   // at the end
    // From position 1005 this would land at -995, before the start.
    EXPECT_THROW(f.Seek(-2000, CFile::current), CFileException);

    f.SetLength(5);
    // Shrinking pulls a position beyond the new end back to that end.
    EXPECT_EQ(f.GetPosition(), 5u);
    CFileStatus st;
    EXPECT_TRUE(f.GetStatus(st));
    EXPECT_EQ(st.m_size, 5u);
    f.Close();
    // Unlike CFile, a closed CSharedFile still counts as open; Close only empties it.
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.GetLength(), 0u);
}

}  // namespace
