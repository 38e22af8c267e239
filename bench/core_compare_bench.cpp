// Comparing two settings records of the largest configuration against reading one, and
// `fdz check` of 1,000 files in one call against plain reads of the same files.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>

#include "bench/bench_folder.h"
#include "bench/spawn_fdz.h"
#include "support/settings_record.h"
#include "support/station_builder.h"


namespace {

void WriteFile(const std::string& path, const void* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    ::close(fd);
}

// Settings files of the largest configuration: a; b differing from it in every criterion; c in two.
struct Largest {
    std::string dir;
    Largest() : dir(qb3fdz::bench::MakeBenchFolder()) {
        CSCFFile cfg;
        qb3fdz::test::BuildLargest(cfg);
        for (const char* name : {"a", "b", "c"}) {
            if (!cfg.Save(dir + "/" + name + ".scff")) std::abort();
            QB3_FDZ r = qb3fdz::test::LargestSettings(cfg, name[0] == 'b' ? 2.0f : 1.0f);
            if (name[0] == 'c') {   // two criteria changed, as an edit session leaves a file
                r.AC[0].fVal[0] = 3.5f;
                r.AC[1].MSKB ^= 0x2;
            }
            WriteFile(dir + "/" + name + ".fdz", &r, sizeof r);
        }
    }
    ~Largest() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Load(CQB3FDZFile& f, const char* name) const {
        if (!f.ReadSCF(dir + "/" + name + ".scff") || !f.ReadFile(dir + "/" + name + ".fdz")) std::abort();
    }
};

const Largest& TheLargest() {
    static const Largest l;
    return l;
}

// The settings record alone (its configuration read once before).
void BM_LargestSettingsRead(benchmark::State& state) {
    const Largest& l = TheLargest();
    CQB3FDZFile f;
    l.Load(f, "a");
    const std::string path = l.dir + "/a.fdz";
    for (auto _ : state)
        if (!f.ReadFile(path)) state.SkipWithError("read");
}
BENCHMARK(BM_LargestSettingsRead);

// The configuration and the record, as a settings file is opened.
void BM_LargestSettingsReadWithConfiguration(benchmark::State& state) {
    const Largest& l = TheLargest();
    CQB3FDZFile f;
    for (auto _ : state) l.Load(f, "a");
}
BENCHMARK(BM_LargestSettingsReadWithConfiguration);

void Compare(benchmark::State& state, const char* other) {
    const Largest& l = TheLargest();
    CQB3FDZFile a, b;
    l.Load(a, "a");
    l.Load(b, other);
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<qb3fdz::CriterionDifference> d = qb3fdz::CompareCriteria(a, b);
        found = d.size();
        benchmark::DoNotOptimize(d.data());
    }
    state.counters["differences"] = double(found);
}
void BM_LargestCompareAlike(benchmark::State& state) { Compare(state, "a"); }
BENCHMARK(BM_LargestCompareAlike);
void BM_LargestCompareTwoDiffer(benchmark::State& state) { Compare(state, "c"); }
BENCHMARK(BM_LargestCompareTwoDiffer);
void BM_LargestCompareAllDiffer(benchmark::State& state) { Compare(state, "b"); }
BENCHMARK(BM_LargestCompareAllDiffer);

// ---------------------------------------------------------------- fdz check, 1,000 files

constexpr int kFiles = 1000;

// 1,000 settings files of the sample-sized station, each with its configuration.
struct Thousand {
    std::string dir;
    std::vector<std::string> paths;   // the settings files, then their configurations
    Thousand() : dir(qb3fdz::bench::MakeBenchFolder()) {
        CSCFFile cfg;
        qb3fdz::test::SmallStation(cfg);
        const QB3_FDZ r = qb3fdz::test::ValidSettings(1, 1);
        for (int i = 0; i < kFiles; ++i) {
            const std::string stem = dir + "/r" + std::to_string(i);
            WriteFile(stem + ".fdz", &r, sizeof r);
            if (!cfg.Save(stem + ".scff")) std::abort();
            paths.push_back(stem + ".fdz");
        }
        for (int i = 0; i < kFiles; ++i) paths.push_back(dir + "/r" + std::to_string(i) + ".scff");
    }
    ~Thousand() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const Thousand& TheThousand() {
    static const Thousand t;
    return t;
}

// Opening and reading every byte of the 1,000 settings files and their configurations.
void BM_Thousand_PlainRead(benchmark::State& state) {
    const Thousand& t = TheThousand();
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        for (const std::string& p : t.paths) {
            const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) state.SkipWithError("open");
            while (::read(fd, buf.data(), buf.size()) > 0) {}
            ::close(fd);
        }
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_Thousand_PlainRead)->Unit(benchmark::kMillisecond);

// fdz check FILE1 ... FILE1000, one process, its output discarded.
void BM_Thousand_FdzCheck(benchmark::State& state) {
    const Thousand& t = TheThousand();
    std::vector<std::string> args{"check"};
    args.insert(args.end(), t.paths.begin(), t.paths.begin() + kFiles);
    qb3fdz::bench::TimeFdz(state, std::move(args));
}
BENCHMARK(BM_Thousand_FdzCheck)->Unit(benchmark::kMillisecond);

}  // namespace
