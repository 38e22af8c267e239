// Reading and saving the largest configuration against plain reads and writes of the
// same bytes in the same run. Save is measured without the flush to disk (set off through
// the platform's test seam) and, separately, with it. The check of a legacy file (the
// largest version-2.00 file a recorder writes) and its reading are measured against a plain
// read of that file. A second baseline of Read takes the reader's lock and looks at the mark.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <qb3fdz/scffile.h>

#include "platform/file_safety.h"
#include "platform/testing.h"
#include "support/legacy_files.h"
#include "support/station_builder.h"

namespace {

// Six DSPs, 30 buses and 100 lines, every channel owned.
std::string LargestCon2() {
    qb3fdz::test::Con2File f;
    f.dsps = 6;
    for (int i = 0; i < 30; ++i) f.buses.push_back({"母线" + std::to_string(i + 1), 100.0, 220.0});
    for (int i = 0; i < 100; ++i) {
        qb3fdz::test::Con2Line l;
        l.name = "线路" + std::to_string(i + 1);
        l.bus = static_cast<BYTE>(i % 30);
        f.lines.push_back(l);
    }
    for (int i = 0; i < 96; ++i)
        f.Analog(i) = {"通道" + std::to_string(i + 1), static_cast<BYTE>(1 + i % 4), static_cast<BYTE>(i % 2 ? 33 : 17),
                       static_cast<BYTE>(i % 30), 5770};
    for (int i = 0; i < 192; ++i) f.Digital(i) = {"开关" + std::to_string(i + 1), 25, 0, static_cast<BYTE>(i % 100), 0};
    return f.Bytes();
}

struct Files {
    std::string dir;
    std::string source;       // the largest configuration, as Save wrote it
    std::vector<char> bytes;  // its contents
    std::string legacy;       // the largest version-2.00 file
    Files() {
        char tmpl[] = "/tmp/qb3fdz-bench-XXXXXX";
        dir = ::mkdtemp(tmpl) ? tmpl : "/tmp";
        source = dir + "/largest.scff";
        CSCFFile cfg;
        qb3fdz::test::BuildLargest(cfg);
        if (!cfg.Save(source)) std::abort();
        const int fd = ::open(source.c_str(), O_RDONLY);
        bytes.resize(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
        if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
        ::close(fd);
        legacy = dir + "/largest.con";
        const std::string con = LargestCon2();
        const int out = ::open(legacy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || ::write(out, con.data(), con.size()) != static_cast<ssize_t>(con.size())) std::abort();
        ::close(out);
        if (!CSCFFile::CheckFile(legacy)) std::abort();
    }
    ~Files() {
        ::unlink(legacy.c_str());
        ::unlink(source.c_str());
        ::unlink((dir + "/out.scff").c_str());
        ::rmdir(dir.c_str());
    }
};

Files& TheFiles() {
    static Files f;
    return f;
}

void BM_ConfigRead(benchmark::State& state) {
    Files& f = TheFiles();
    CSCFFile cfg;
    for (auto _ : state) {
        if (!cfg.Read(f.source)) state.SkipWithError("Read failed");
        benchmark::DoNotOptimize(cfg.GetHead());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// The same into a new object each time: no storage of an earlier read to reuse.
void BM_ConfigReadFresh(benchmark::State& state) {
    Files& f = TheFiles();
    for (auto _ : state) {
        CSCFFile cfg;
        if (!cfg.Read(f.source)) state.SkipWithError("Read failed");
        benchmark::DoNotOptimize(cfg.GetHead());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// Opens the file, reads it whole into a buffer kept between iterations, closes it.
void PlainReadLoop(benchmark::State& state, const std::string& path) {
    std::vector<char> buf;
    const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    buf.resize(static_cast<std::size_t>(::lseek(probe, 0, SEEK_END)));
    ::close(probe);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (::read(fd, buf.data(), buf.size()) != static_cast<ssize_t>(buf.size())) state.SkipWithError("read");
        ::close(fd);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
}

void BM_PlainRead(benchmark::State& state) { PlainReadLoop(state, TheFiles().source); }

// The plain read with what makes a read safe and nothing else: the shared lock that saves
// respect and the look at the mark of a copy of old bytes aside, and the status for the
// file's size and time. The floor of Read by path before any parsing.
void BM_PlainReadLockedMarked(benchmark::State& state) {
    namespace detail = qb3fdz::platform::detail;
    const std::string& path = TheFiles().source;
    std::vector<char> buf(TheFiles().bytes.size());
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat st;
        if (detail::TryLockForReading(fd) != 0 || ::fstat(fd, &st) != 0 || detail::CopyAsideMayExist(fd) ||
            ::read(fd, buf.data(), buf.size()) != static_cast<ssize_t>(buf.size()))
            state.SkipWithError("locked read");
        ::close(fd);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
}

void BM_LegacyCheckFile(benchmark::State& state) {
    Files& f = TheFiles();
    for (auto _ : state)
        if (!CSCFFile::CheckFile(f.legacy)) state.SkipWithError("CheckFile failed");
}

void BM_LegacyRead(benchmark::State& state) {
    Files& f = TheFiles();
    CSCFFile cfg;
    for (auto _ : state) {
        if (!cfg.Read(f.legacy)) state.SkipWithError("Read failed");
        benchmark::DoNotOptimize(cfg.GetHead());
    }
}

void BM_LegacyPlainRead(benchmark::State& state) { PlainReadLoop(state, TheFiles().legacy); }

void SaveLoop(benchmark::State& state, bool sync) {
    Files& f = TheFiles();
    qb3fdz::platform::testing::SetDurableSync(sync);
    CSCFFile cfg;
    if (!cfg.Read(f.source)) state.SkipWithError("Read failed");
    const std::string out = f.dir + "/out.scff";
    for (auto _ : state)
        if (!cfg.Save(out)) state.SkipWithError("Save failed");
    qb3fdz::platform::testing::SetDurableSync(true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void PlainWriteLoop(benchmark::State& state, bool sync) {
    Files& f = TheFiles();
    const std::string out = f.dir + "/out.scff";
    for (auto _ : state) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (::write(fd, f.bytes.data(), f.bytes.size()) != static_cast<ssize_t>(f.bytes.size()))
            state.SkipWithError("write");
        if (sync) ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BM_ConfigSave(benchmark::State& state) { SaveLoop(state, false); }
void BM_PlainWrite(benchmark::State& state) { PlainWriteLoop(state, false); }
void BM_ConfigSaveFsync(benchmark::State& state) { SaveLoop(state, true); }
void BM_PlainWriteFsync(benchmark::State& state) { PlainWriteLoop(state, true); }

}  // namespace

BENCHMARK(BM_ConfigRead);
BENCHMARK(BM_ConfigReadFresh);
BENCHMARK(BM_PlainRead);
BENCHMARK(BM_PlainReadLockedMarked);
BENCHMARK(BM_LegacyCheckFile);
BENCHMARK(BM_LegacyRead);
BENCHMARK(BM_LegacyPlainRead);
BENCHMARK(BM_ConfigSave);
BENCHMARK(BM_PlainWrite);
BENCHMARK(BM_ConfigSaveFsync)->Iterations(50);
BENCHMARK(BM_PlainWriteFsync)->Iterations(50);
