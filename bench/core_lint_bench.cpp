// The check of the largest configuration's settings against its station; its measure is
// BM_LargestSettingsRead (the comparison's benchmarks), reading the settings file that holds them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/lint.h>

#include "bench/bench_folder.h"
#include "support/settings_record.h"
#include "support/station_builder.h"

namespace {

// The largest configuration with its default settings, every criterion switched on, as files.
struct LargestSettings {
    std::string dir, path;
    CQB3FDZFile file;
    LargestSettings() {
        dir = qb3fdz::bench::MakeBenchFolder();
        path = dir + "/largest.fdz";
        qb3fdz::test::BuildLargest(*file.SCFFile());
        if (!file.SCFFile()->Save(dir + "/largest.scff")) std::abort();
        if (!qb3fdz::test::BindSettings(file, qb3fdz::test::ValidSettings(6, 8))) std::abort();
        file.Default();
        file.Enable();
        if (!file.WriteFile(path) || !file.ReadFile(path)) std::abort();
    }
    ~LargestSettings() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_LargestSettingsLint(benchmark::State& state) {
    LargestSettings s;
    std::size_t findings = 0;
    for (auto _ : state) {
        const std::vector<qb3fdz::LintFinding> f = qb3fdz::LintSettings(s.file);
        findings = f.size();
        benchmark::DoNotOptimize(f.data());
    }
    state.counters["findings"] = double(findings);
}
BENCHMARK(BM_LargestSettingsLint);

}  // namespace
