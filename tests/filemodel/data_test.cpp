// CData and CVxFile: block ownership, copies and loading a file whole.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <utime.h>

#include <qb3fdz/vxfile.h>

#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz::platform::testing::FailGlobalAllocAfter;
using qb3fdz::platform::testing::FailGlobalLockAfter;
using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

// The lock count of a moveable block, found by locking once more and unlocking to zero.
int LockCount(HGLOBAL h) {
    if (!GlobalLock(h)) return -1;
    // GlobalUnlock returns non-zero while locks remain. A block that was locked once now has two:
    // the first call leaves one and is counted, the second reaches zero and ends the loop, so n is
    // 1, the count before the lock above.
    int n = 0;
    while (GlobalUnlock(h)) ++n;
    for (int i = 0; i < n; ++i) GlobalLock(h);   // back to where it was
    return n;
}

// Switches the injected failures off after each test. They are set through free functions and
// outlive the test's objects, so a fault still armed after a failed assertion would otherwise
// strike the next test.
class FaultsOff : public ::testing::Test {
protected:
    void TearDown() override {
        FailGlobalAllocAfter(-1);
        FailGlobalLockAfter(-1);
    }
};

using CDataTest = FaultsOff;

TEST_F(CDataTest, AllocKeepsOrZeroesAndFailsClean) {
    CData d;
    EXPECT_EQ(d.Data(), nullptr);
    ASSERT_TRUE(d.Alloc(16));
    std::memset(d.Data(), 0xAB, 16);
    ASSERT_TRUE(d.Alloc(16));   // same length: contents kept
    EXPECT_EQ(d.Data()[15], 0xAB);
    ASSERT_TRUE(d.Alloc(20));   // another length: zero-filled
    for (DWORD i = 0; i < 20; ++i) ASSERT_EQ(d.Data()[i], 0) << i;
    // Index 19 is the last of 20 bytes; 20 gives null and not a pointer just past the end.
    EXPECT_EQ(d.Data(19), d.Data() + 19);
    EXPECT_EQ(d.Data(20), nullptr);

    // The first round fails the allocation, the second the lock that follows it. Either way the
    // object must end up empty and not keep its old 8 bytes.
    for (int lock = 0; lock < 2; ++lock) {
        CData e;
        ASSERT_TRUE(e.Alloc(8));
        if (lock) FailGlobalLockAfter(0); else FailGlobalAllocAfter(0);
        EXPECT_FALSE(e.Alloc(9));
        EXPECT_EQ(e.Data(), nullptr);
        EXPECT_EQ(e.Length(), 0u);
    }
}

TEST_F(CDataTest, PutDataWritesCopiesWithinTheBlock) {
    const BYTE item[4] = {1, 2, 3, 4};
    // Three items of 4 bytes at offset 8 need 8 + 12 = 20 bytes, so 20 fits and 19 is one short. A
    // count of 0 succeeds and writes nothing. 4 * 0x40000001 wraps to 4, which would seem to fit.
    struct Case {
        DWORD length, itemSize, offset, count;
        const void* item;
        bool ok;
    } cases[] = {
        {20, 4, 8, 3, item, true},  {19, 4, 8, 3, item, false}, {20, 4, 8, 0, item, true},
        {20, 0, 0, 1, item, false}, {20, 4, 0, 1, nullptr, false},
        {20, 4, 0, 0x40000001u, item, false},   // item size times count wraps 32 bits
    };
    for (const Case& c : cases) {
        CData d;
        ASSERT_TRUE(d.Alloc(c.length));
        EXPECT_EQ(d.PutData(c.item, c.itemSize, c.offset, c.count), c.ok ? TRUE : FALSE) << c.length << "/" << c.count;
        for (DWORD i = 0; i < c.length; ++i) {
            // The item repeats from offset 8, the offset of the one case that writes. A refused
            // call must leave the whole block zero.
            BYTE want = c.ok && c.count && i >= 8 ? item[(i - 8) % 4] : 0;
            ASSERT_EQ(d.Data()[i], want) << i;
        }
    }
    CData empty;
    EXPECT_FALSE(empty.PutData(item, 4, 0, 0));
}

TEST_F(CDataTest, AttachAndDetachMoveOwnership) {
    BYTE mine[8] = {9};
    {
        CData d;
        // Attaching a plain pointer only borrows the memory, while attaching an HGLOBAL, as below,
        // hands the block over to be freed.
        EXPECT_TRUE(d.Attach(sizeof mine, mine));
        EXPECT_EQ(d.Data(), mine);
        EXPECT_EQ(d.Length(), 8u);
    }   // not freed: the sanitizer would object to freeing a stack buffer
    EXPECT_EQ(mine[0], 9);

    CData nullMemory;
    nullMemory.Attach(10, nullptr);
    // The length is taken over even with a null pointer, so a length above zero does not prove
    // that there is data.
    EXPECT_EQ(nullMemory.Length(), 10u);
    EXPECT_EQ(nullMemory.Data(0), nullptr);

    HGLOBAL h = GlobalAlloc(GHND, 32);
    GlobalLock(h);
    GlobalLock(h);   // handed in locked twice: released completely all the same
    {
        CData d;
        ASSERT_TRUE(d.Attach(h, 32));
        // Two locks from the caller and one taken by Attach.
        EXPECT_EQ(LockCount(h), 3);
    }
    // GlobalSize gives 0 for a handle that is no longer valid, which serves as proof of the
    // release throughout these tests.
    EXPECT_EQ(GlobalSize(h), 0u);   // freed by the owner

    HGLOBAL out;
    {
        CData d;
        ASSERT_TRUE(d.Alloc(12));
        d.Data()[0] = 0x5A;
        // From here on the caller owns the block and must free it, as the end of the test does.
        out = d.Detach();
        EXPECT_EQ(d.Data(), nullptr);
        EXPECT_EQ(d.Length(), 0u);
    }
    ASSERT_EQ(GlobalSize(out), 12u);   // the destructor freed nothing
    EXPECT_EQ(LockCount(out), 1);      // still locked once
    EXPECT_EQ(static_cast<BYTE*>(GlobalLock(out))[0], 0x5A);
    GlobalFree(out);
}

TEST_F(CDataTest, AttachRefusesWhatItCannotHold) {
    HGLOBAL small = GlobalAlloc(GHND, 4);
    CData d;
    // Even a refused Attach consumes the handle, so the caller must not free it again.
    EXPECT_FALSE(d.Attach(small, 5));   // longer than the block
    EXPECT_EQ(d.Length(), 0u);
    EXPECT_EQ(GlobalSize(small), 0u);   // ownership moved with the handle: freed

    HGLOBAL h = GlobalAlloc(GHND, 4);
    FailGlobalLockAfter(0);
    EXPECT_FALSE(d.Attach(h, 4));
    EXPECT_EQ(d.Data(), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
}

TEST_F(CDataTest, CopiesShareTheBlockAndCopyDuplicatesIt) {
    CData a;
    ASSERT_TRUE(a.Alloc(8));
    {
        CData shared(a);
        EXPECT_EQ(shared.Data(), a.Data());
        shared.Detach();   // gives it up, so only a releases it
    }
    CData b;
    EXPECT_FALSE(b.Copy(CData()));   // empty source
    a.Data()[7] = 0x77;
    ASSERT_TRUE(b.Copy(a));
    EXPECT_NE(b.Data(), a.Data());
    EXPECT_EQ(b.Length(), 8u);
    EXPECT_EQ(b.Data()[7], 0x77);
    EXPECT_TRUE(b.Copy(b));

    CData c;
    ASSERT_TRUE(c.Alloc(3));
    FailGlobalAllocAfter(0);
    // A failed copy leaves the target empty and not with its former 3 bytes.
    EXPECT_FALSE(c.Copy(a));
    EXPECT_EQ(c.Length(), 0u);
}

TEST_F(CDataTest, PointerInAndBufLength) {
    CData d;
    ASSERT_TRUE(d.Alloc(10));
    BYTE* p = d.Data();
    EXPECT_TRUE(d.PointerIn(p));
    EXPECT_TRUE(d.PointerIn(p + 9));
    EXPECT_FALSE(d.PointerIn(p + 10));
    EXPECT_FALSE(d.PointerIn(nullptr));
    // Counts the bytes from the pointer to the end of the block: 10 - 3 = 7, and 0 from the end
    // itself.
    EXPECT_EQ(d.BufLength(p + 3), 7u);
    EXPECT_EQ(d.BufLength(p + 10), 0u);
    std::memset(p, 1, 10);
    d.Zero();
    EXPECT_EQ(p[9], 0);
}

// ----------------------------------------------------------------------- CVxFile
using CVxFileTest = FaultsOff;

TEST_F(CVxFileTest, ReadsAFileWholeWithItsTime) {
    TempDir dir;
    const std::string path = dir / "f.bin";
    WriteAll(path, "abcdef");
    // Access time first, then modification time: two different values show that GetTime gives the
    // second.
    struct utimbuf t {1000000000, 1234567890};
    ASSERT_EQ(::utime(path.c_str(), &t), 0);
    CVxFile f;
    ASSERT_TRUE(f.ReadFile(path));
    EXPECT_EQ(f.Size(), 6u);
    EXPECT_EQ(std::memcmp(f.Data(), "abcdef", 6), 0);
    EXPECT_EQ(f.GetTime(), 1234567890);
    EXPECT_EQ(f.GetFileName(), path);

    // An empty file into an empty object: nothing to read, the base check accepts it.
    WriteAll(dir / "empty", "");
    CVxFile e;
    EXPECT_TRUE(e.ReadFile(dir / "empty"));
    EXPECT_EQ(e.Size(), 0u);

    EXPECT_FALSE(e.ReadFile(dir / "missing"));
    EXPECT_EQ(e.GetFileName(), dir / "missing");
    EXPECT_FALSE(CVxFile().ReadFile());   // no name
}

// A file whose check fails leaves no image, but the new name and the new file's time.
TEST_F(CVxFileTest, AFileThatFailsItsCheckKeepsItsNameAndTime) {
    // ReadFile asks CheckData whether to accept an image. The bytes are already loaded at that
    // point, so the check can read them through Data.
    struct Refusing : CVxFile {
        BOOL CheckData() override { return std::memcmp(Data(), "ok", 2) == 0; }
    };
    TempDir dir;
    WriteAll(dir / "good", "ok!");
    WriteAll(dir / "bad", "no!");
    struct utimbuf goodTime {1000000000, 1111111111}, badTime {1000000000, 1222222222};
    ASSERT_EQ(::utime((dir / "good").c_str(), &goodTime), 0);
    ASSERT_EQ(::utime((dir / "bad").c_str(), &badTime), 0);
    Refusing f;
    // The good file goes first so that there is an older image, name and time which the refused
    // load has to replace.
    ASSERT_TRUE(f.ReadFile(dir / "good"));
    EXPECT_EQ(f.GetTime(), 1111111111);
    EXPECT_FALSE(f.ReadFile(dir / "bad"));
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.GetFileName(), dir / "bad");
    EXPECT_EQ(f.GetTime(), 1222222222);
}

TEST_F(CVxFileTest, LoadingFromAnOpenFile) {
    CSharedFile mem;
    mem.Write("xyz", 3);
    // Writing leaves the position at the end; without this step the read would deliver nothing and
    // all five bytes would be zero.
    mem.SeekToBegin();
    CVxFile f;
    ASSERT_TRUE(f.ReadFile(&mem, 5));   // bytes the file does not deliver stay zero
    EXPECT_EQ(f.Size(), 5u);
    EXPECT_EQ(std::memcmp(f.Data(), "xyz\0\0", 5), 0);

    struct Failing : CSharedFile {
        UINT Read(void*, UINT) override { throw CFileException(CFileException::hardIO, 5); }
    } bad;
    EXPECT_FALSE(f.ReadFile(&bad, 5));   // a read error is a failed load, not an exception
    EXPECT_EQ(f.Size(), 0u);

    FailGlobalAllocAfter(0);
    EXPECT_FALSE(f.ReadFile(&mem, 4));
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_FALSE(f.ReadFile(nullptr, 4));
}

TEST_F(CVxFileTest, WritesTheImageAndNothingElse) {
    TempDir dir;
    CVxFile f;
    EXPECT_FALSE(f.WriteFile(dir / "none"));   // empty image: no file
    EXPECT_TRUE(dir.Entries().empty());
    ASSERT_TRUE(f.SetLength(4));
    // The zero byte would expose a write that stops at the end of a string, and is why the
    // expected text below is built with its length.
    std::memcpy(f.Data(), "\x01\x00\x02\xFF", 4);
    ASSERT_TRUE(f.WriteFile(dir / "out"));
    EXPECT_EQ(ReadAll(dir / "out"), std::string("\x01\x00\x02\xFF", 4));
    EXPECT_EQ(f.GetFileName(), dir / "out");
    EXPECT_FALSE(f.WriteFile(dir / "no/such/folder"));
    // A failed write keeps the former name, whereas a failed read takes the new one.
    EXPECT_EQ(f.GetFileName(), dir / "out");
}

TEST_F(CVxFileTest, CopyAndClose) {
    TempDir dir;
    WriteAll(dir / "src", "source");
    CVxFile src;
    ASSERT_TRUE(src.ReadFile(dir / "src"));
    CVxFile dst;
    // A name set beforehand shows what a copy replaces: an empty source leaves it alone, another
    // CVxFile brings its own name and time, and a plain CData brings only bytes.
    dst.SetFileName("keep");
    CVxFile empty;
    EXPECT_FALSE(dst.Copy(&empty));
    EXPECT_EQ(dst.GetFileName(), "keep");
    EXPECT_EQ(dst.Size(), 0u);

    ASSERT_TRUE(dst.Copy(&src));
    EXPECT_EQ(dst.Size(), 6u);
    EXPECT_NE(dst.Data(), src.Data());
    EXPECT_EQ(dst.GetFileName(), dir / "src");
    EXPECT_EQ(dst.GetTime(), src.GetTime());

    CData block;
    block.Alloc(2);
    CVxFile byBlock;
    byBlock.SetFileName("name");
    ASSERT_TRUE(byBlock.Copy(&block));
    EXPECT_EQ(byBlock.Size(), 2u);
    EXPECT_EQ(byBlock.GetFileName(), "name");   // kept

    dst.Close();
    EXPECT_EQ(dst.Size(), 0u);
    EXPECT_EQ(dst.GetFileName(), "");
    EXPECT_EQ(dst.GetTime(), 0);
}

}  // namespace
