/*
 * Checks the global memory calls on handles: lock counting, zeroed and fixed blocks, stale handles
 * and empty blocks. The last test uses the seams from testing.h, which make one chosen allocation
 * or lock fail. They act on later calls of the whole process, so an armed failure has to fire or
 * be switched off before the test ends.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <qb3fdz/platform.h>

#include "platform/testing.h"

namespace {

using qb3fdz::platform::testing::FailGlobalAllocAfter;
using qb3fdz::platform::testing::FailGlobalLockAfter;

TEST(GlobalMemory, MoveableBlockCountsLocks) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 32);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 32u);
    void* a = GlobalLock(h);
    void* b = GlobalLock(h);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(GlobalUnlock(h), 0);   // one lock left
    EXPECT_EQ(GlobalUnlock(h), 0);   // now unlocked
    EXPECT_EQ(GlobalUnlock(h), 0);   // unlocking an unlocked block stays 0
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, ZeroInitAndFixedBlocks) {
    HGLOBAL z = GlobalAlloc(GHND, 100);
    auto* p = static_cast<unsigned char*>(GlobalLock(z));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
    GlobalUnlock(z);
    GlobalFree(z);

    // For a fixed block, repeated locks give the same pointer and a single unlock returns 0 even
    // after two locks.
    HGLOBAL f = GlobalAlloc(GPTR, 8);
    void* q = GlobalLock(f);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(GlobalLock(f), q);
    EXPECT_EQ(GlobalUnlock(f), 0);   // a fixed block keeps no lock count
    EXPECT_EQ(GlobalFree(f), nullptr);
}

TEST(GlobalMemory, FreeWhileLockedAndStaleHandles) {
    HGLOBAL h = GlobalAlloc(GHND, 4);
    ASSERT_NE(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), nullptr);   // frees whatever the lock count
    // The stale handle is refused everywhere, never dereferenced.
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalSize(h), 0u);
    // GlobalFree returns null on success and the handle itself on failure, so getting h back means
    // the second free was refused.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemory, ZeroByteBlockCanBeLocked) {
    HGLOBAL h = GlobalAlloc(GHND, 0);
    // A size of 0 is also what a stale handle reports, so the handle and the lock are what show
    // that the block exists.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_NE(GlobalLock(h), nullptr);
    GlobalFree(h);
}

TEST(GlobalMemory, FaultSeamsFailExactlyTheNamedCall) {
    // The number is how many calls still succeed first: with 1, a succeeds, b fails and c succeeds
    // again, as the fault fires once.
    FailGlobalAllocAfter(1);
    HGLOBAL a = GlobalAlloc(GHND, 8);
    HGLOBAL b = GlobalAlloc(GHND, 8);
    HGLOBAL c = GlobalAlloc(GHND, 8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);

    FailGlobalLockAfter(0);
    EXPECT_EQ(GlobalLock(a), nullptr);
    EXPECT_NE(GlobalLock(a), nullptr);
    // Of the two lock attempts only the second counted, so one unlock brings the count to 0.
    EXPECT_EQ(GlobalUnlock(a), 0);   // the failed lock did not count

    FailGlobalAllocAfter(0);
    FailGlobalAllocAfter(-1);        // switched off again before it fired
    HGLOBAL d = GlobalAlloc(GHND, 8);
    EXPECT_NE(d, nullptr);
    for (HGLOBAL h : {a, c, d}) GlobalFree(h);
}

}  // namespace
