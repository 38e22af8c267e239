// One settings file read, checked, copied and written back (durable replacement, with and
// without the flushes to disk), against a plain read and write of the same 6028 bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <qb3fdz/fdzfile.h>

#include "bench/bench_folder.h"
#include "platform/testing.h"
#include "support/settings_record.h"

namespace {

// A folder of its own holding one valid settings file.
struct Folder {
    std::string dir, path;
    Folder() {
        dir = qb3fdz::bench::MakeBenchFolder();
        path = dir + "/station.fdz";
        const QB3_FDZ rec = qb3fdz::test::ValidSettings(2, 2);
        // The record's bytes are written as they lie in memory, so the file is exactly sizeof rec
        // long.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, &rec, sizeof rec) != static_cast<ssize_t>(sizeof rec)) std::abort();
        ::close(fd);
    }
    ~Folder() {
        // The error code form of remove_all reports failure without throwing, which matters in a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_PlainReadWrite6028(benchmark::State& state) {
    // Made before the loop and removed after it, so neither is timed. The library may call this
    // function several times while settling the iteration count, each time with a fresh folder.
    Folder f;
    char buf[6028];
    for (auto _ : state) {
        int in = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0 || ::read(in, buf, sizeof buf) != static_cast<ssize_t>(sizeof buf)) state.SkipWithError("read");
        ::close(in);
        // Truncates and refills the same file in place, so the baseline pays for no second file
        // and no rename. Without O_CREAT it relies on the file Folder wrote.
        int out = ::open(f.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (out < 0 || ::write(out, buf, sizeof buf) != static_cast<ssize_t>(sizeof buf)) state.SkipWithError("write");
        ::close(out);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_PlainReadWrite6028);

// Both objects outlive the loop, so iterations after the first reuse them. The file is read and
// replaced under one path: each pass reads what the previous pass wrote.
void ReadCheckCopyWrite(benchmark::State& state, bool sync) {
    Folder f;
    qb3fdz::platform::testing::SetDurableSync(sync);
    CQB3FDZFile file;
    CQB3FDZFile copy;
    for (auto _ : state) {
        if (!file.ReadFile(f.path)) state.SkipWithError("read");
        if (!copy.Copy(&file)) state.SkipWithError("copy");
        if (!copy.WriteFile(f.path)) state.SkipWithError("write");
    }
    // The switch outlasts this function, so flushing is turned back on for benchmarks that run
    // later in the process.
    qb3fdz::platform::testing::SetDurableSync(true);
}

void BM_SettingsReadCheckCopyWrite(benchmark::State& state) { ReadCheckCopyWrite(state, false); }
BENCHMARK(BM_SettingsReadCheckCopyWrite);

void BM_SettingsReadCheckCopyWriteSynced(benchmark::State& state) { ReadCheckCopyWrite(state, true); }
BENCHMARK(BM_SettingsReadCheckCopyWriteSynced);

// The parts on their own, to see where the time goes.
void BM_SettingsReadOnly(benchmark::State& state) {
    Folder f;
    CQB3FDZFile file;
    for (auto _ : state)
        if (!file.ReadFile(f.path)) state.SkipWithError("read");
}
BENCHMARK(BM_SettingsReadOnly);

void BM_SettingsCopyOnly(benchmark::State& state) {
    Folder f;
    CQB3FDZFile file, copy;
    // An error raised before the loop keeps its body from running, so Copy is not timed on a file
    // that failed to load.
    if (!file.ReadFile(f.path)) state.SkipWithError("read");
    for (auto _ : state)
        if (!copy.Copy(&file)) state.SkipWithError("copy");
}
BENCHMARK(BM_SettingsCopyOnly);

void BM_SettingsWriteOnly(benchmark::State& state) {
    Folder f;
    // Flushes stay off, leaving the cost of the replacement without the wait for the disk.
    qb3fdz::platform::testing::SetDurableSync(false);
    CQB3FDZFile file;
    if (!file.ReadFile(f.path)) state.SkipWithError("read");
    for (auto _ : state)
        if (!file.WriteFile(f.path)) state.SkipWithError("write");
    qb3fdz::platform::testing::SetDurableSync(true);
}
BENCHMARK(BM_SettingsWriteOnly);

}  // namespace
