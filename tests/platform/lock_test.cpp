// Saves and readers of one file at the same time: every read gives one whole version.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <qb3fdz/platform.h>

#include "platform/file_safety.h"

#include "support/temp_dir.h"

namespace {

using qb3fdz::platform::ReadWholeFile;
using qb3fdz::platform::ReplaceFileDurablyWith;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

// One writer saves versions A and B in turn, many rounds, while readers read the file: on
// the rename path and, with a second hard link, on the write in place (whose pages a reader
// without the lock could see half old, half new). Versions span many pages.
TEST(SaveLock, ReadersSeeWholeVersionsWhileAWriterSaves) {
    for (const bool inPlace : {false, true}) {
        TempDir dir;
        const std::string path = dir / "station.scff";
        const std::string a(256 * 1024, 'a'), b(200 * 1024 + 17, 'b');
        WriteAll(path, a);
        if (inPlace) {
            ASSERT_EQ(::link(path.c_str(), (dir / "second").c_str()), 0);
        }

        std::atomic<bool> done{false};
        std::atomic<int> reads{0}, mixed{0}, failed{0}, saveFailures{0};
        std::thread writer([&] {
            for (int round = 0; round < 200; ++round) {
                const std::string& v = round % 2 ? a : b;
                if (!ReplaceFileDurablyWith(path, [&](CFile& f) {
                        f.Write(v.data(), static_cast<UINT>(v.size()));
                        return true;
                    }))
                    ++saveFailures;
            }
            done = true;
        });
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r) {
            readers.emplace_back([&] {
                while (!done) {
                    const qb3fdz::platform::WholeFile f = ReadWholeFile(path, 1 << 20);
                    ++reads;
                    if (f.error) {
                        ++failed;
                        continue;
                    }
                    const std::string got(f.bytes.begin(), f.bytes.end());
                    if (got != a && got != b) ++mixed;
                }
            });
        }
        writer.join();
        for (std::thread& t : readers) t.join();
        EXPECT_EQ(saveFailures, 0) << (inPlace ? "in place" : "rename");
        EXPECT_EQ(failed, 0) << (inPlace ? "in place" : "rename");
        EXPECT_EQ(mixed, 0) << reads << " reads, " << (inPlace ? "in place" : "rename");
        EXPECT_GT(reads, 0);
    }
}

// Whether a lock of this type on [start, start + length) from another open file would wait.
bool WouldConflict(const std::string& path, short type, off_t start, off_t length) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    const bool conflict = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return conflict;
}

// A reader takes its shared lock without passing the gate while no save waits there, and
// waits behind a save that does: a save that came while readers read is not kept out by the
// readers after it.
TEST(SaveLock, ReadersAfterAWaitingSaveWaitBehindIt) {
    namespace detail = qb3fdz::platform::detail;
    TempDir dir;
    const std::string path = dir / "station.scff";
    WriteAll(path, std::string(4096, 'a'));
    const int first = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(detail::TryLockForReading(first), 0);
    EXPECT_TRUE(WouldConflict(path, F_WRLCK, 0, 4096));
    EXPECT_FALSE(WouldConflict(path, F_WRLCK, detail::kLockGate, 1));   // the gate stays free

    std::atomic<int> saveLock{-1};
    std::thread save([&] {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        saveLock = detail::LockForWriting(fd, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));   // writes, then closes
        ::close(fd);
    });
    while (!WouldConflict(path, F_RDLCK, detail::kLockGate, 1)) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const int later = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(detail::TryLockForReading(later), EAGAIN);
    EXPECT_EQ(detail::LockForReading(later, 20), EAGAIN);
    EXPECT_EQ(saveLock, -1);
    ::close(first);   // the reader before the save is done
    EXPECT_EQ(detail::LockForReading(later, 5000), 0);   // after the save
    EXPECT_EQ(saveLock, 0);
    save.join();
    ::close(later);
}

}  // namespace
