// The printed settings order of the largest station: QB3FDZ_PrintOrderPdf from the store to
// the PDF file, every criterion changed (the longest table of changes, the longest list).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <qb3fdz/qb3fdz.h>

#include "bench_folder.h"
#include "support/settings_record.h"
#include "support/station_builder.h"

namespace {

namespace ord = qb3fdz::order;

// Prepares a folder holding a configuration, the settings in force and one drafted order, then
// times the printing of that order to a PDF. The drafted record differs from the settings file in
// the value handed to LargestSettings, 2.0 against 1.0, and that difference fills the table of
// changes. The printing is given only the folder and the number 2027-001, so both must match the
// draft made here.
struct LargestOrder {
    std::string dir;
    LargestOrder() : dir(qb3fdz::bench::MakeBenchFolder()) {
        CSCFFile cfg;
        qb3fdz::test::BuildLargest(cfg);
        const QB3_FDZ now = qb3fdz::test::LargestSettings(cfg, 1.0f);
        const QB3_FDZ proposed = qb3fdz::test::LargestSettings(cfg, 2.0f);
        if (!cfg.Save(dir + "/largest.scff")) std::abort();
        std::FILE* f = std::fopen((dir + "/largest.fdz").c_str(), "wb");
        // The close is tested too, because buffered bytes may reach the file only then.
        if (!f || std::fwrite(&now, sizeof now, 1, f) != 1 || std::fclose(f) != 0) std::abort();
        std::string error;
        auto store = ord::Store::ForFolder(dir, error);
        ord::Order o;
        o.number = "2027-001";
        o.recorder = ord::KeyOf(cfg);
        o.file = dir + "/largest.fdz";
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&proposed);
        o.record.assign(bytes, bytes + sizeof proposed);
        o.reason = "benchmark";
        if (!store || !store->Draft(o, "", error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
    }
    ~LargestOrder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_LargestOrderPrintPdf(benchmark::State& state) {
    // Static, so that repeated calls with other iteration counts share one draft; its folder is
    // removed at program exit.
    static const LargestOrder fixture;
    const std::string pdf = fixture.dir + "/order.pdf";
    char error[512];
    int sheets = 0;
    for (auto _ : state) {
        sheets = QB3FDZ_PrintOrderPdf(fixture.dir.c_str(), "2027-001", pdf.c_str(), error, sizeof error);
        if (sheets <= 0) state.SkipWithError(error);
    }
    state.counters["sheets"] = sheets;
}
BENCHMARK(BM_LargestOrderPrintPdf)->Unit(benchmark::kMillisecond);

}  // namespace
