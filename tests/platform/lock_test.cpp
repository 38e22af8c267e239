// Saves and readers of one file at the same time: every read gives one whole version.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <qb3fdz/platform.h>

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

}  // namespace
