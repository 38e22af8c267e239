// Export and import of the settings of the largest configuration as CSV and JSON tables,
// against a read and write of the settings file. Each iteration reads the settings file; the
// export writes its table and the import writes the settings file, both through the durable
// replacement: with the flushes to disk as the tools do (argument 1), and without them
// (argument 0), which leaves the work of the module itself.
//
// The target's baseline is BM_LargestSettingsReadWrite with the same argument: one read of the
// settings file and one write of it through the same replacement. Each ratio compares like
// with like: export/N and import/N against read-write/N, flushed (N = 1) and unflushed
// (N = 0). QB3FDZ_BENCH_DIR on a disk or on tmpfs gives the two kinds of file system.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/platform.h>

#include "bench/bench_folder.h"
#include "filemodel/exchange.h"
#include "filemodel/json.h"
#include "platform/testing.h"
#include "support/settings_record.h"
#include "support/station_builder.h"

namespace {

using qb3fdz::TableFormat;

// The largest configuration, its settings (every criterion offered and on) and the tables
// of the same settings with every value changed.
struct Largest {
    std::string dir;
    Largest() {
        dir = qb3fdz::bench::MakeBenchFolder();
        CQB3FDZFile file;
        qb3fdz::test::BuildLargest(*file.SCFFile());
        if (!file.SCFFile()->Save(dir + "/s.scff")) std::abort();
        CQB3FDZFile changed;
        if (!changed.ReadSCF(dir + "/s.scff")) std::abort();
        for (auto [f, value, name] : {std::tuple{&file, 100.0f, "s.fdz"}, std::tuple{&changed, 1000.0f, "b.fdz"}}) {
            const QB3_FDZ r = qb3fdz::test::LargestSettings(*f->SCFFile(), value);
            const bool written = qb3fdz::platform::ReplaceFileDurablyWith(dir + "/" + name, [&](CFile& out) {
                out.Write(&r, sizeof r);
                return true;
            });
            if (!written || !f->ReadFile(dir + "/" + name)) std::abort();
        }
        for (auto [format, name] : {std::pair{TableFormat::Csv, "b.csv"}, std::pair{TableFormat::Json, "b.json"}}) {
            const std::string table = qb3fdz::ExportSettings(changed, format, "b.fdz");
            if (!qb3fdz::platform::ReplaceFileDurablyWith(dir + "/" + name, [&](CFile& out) {
                    out.Write(table.data(), static_cast<UINT>(table.size()));
                    return true;
                }))
                std::abort();
        }
    }
    ~Largest() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A settings object with the configuration read, as the tools hold it before the file.
    void Open(CQB3FDZFile& f) const {
        if (!f.ReadSCF(dir + "/s.scff")) std::abort();
    }
};

const Largest& TheLargest() {
    static const Largest l;
    return l;
}

struct Flushes {
    explicit Flushes(const benchmark::State& state) { qb3fdz::platform::testing::SetDurableSync(state.range(0) != 0); }
    ~Flushes() { qb3fdz::platform::testing::SetDurableSync(true); }
};

void BM_LargestSettingsReadWrite(benchmark::State& state) {
    const Largest& l = TheLargest();
    Flushes flushes(state);
    CQB3FDZFile f;
    l.Open(f);
    for (auto _ : state) {
        if (!f.ReadFile(l.dir + "/s.fdz")) state.SkipWithError("read");
        if (!f.WriteFile(l.dir + "/out.fdz")) state.SkipWithError("write");
    }
}
BENCHMARK(BM_LargestSettingsReadWrite)->Arg(0)->Arg(1);

void Export(benchmark::State& state, TableFormat format) {
    const Largest& l = TheLargest();
    Flushes flushes(state);
    CQB3FDZFile f;
    l.Open(f);
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (!f.ReadFile(l.dir + "/s.fdz")) state.SkipWithError("read");
        const std::string table = qb3fdz::ExportSettings(f, format, "s.fdz");
        bytes = table.size();
        if (!qb3fdz::platform::ReplaceFileDurablyWith(l.dir + "/out.table", [&](CFile& out) {
                out.Write(table.data(), static_cast<UINT>(table.size()));
                return true;
            }))
            state.SkipWithError("write");
    }
    state.counters["bytes"] = double(bytes);
}
void BM_LargestExportCsv(benchmark::State& state) { Export(state, TableFormat::Csv); }
BENCHMARK(BM_LargestExportCsv)->Arg(0)->Arg(1);
void BM_LargestExportJson(benchmark::State& state) { Export(state, TableFormat::Json); }
BENCHMARK(BM_LargestExportJson)->Arg(0)->Arg(1);

// Every criterion's value changes: every row is validated and written back.
void Import(benchmark::State& state, const char* table) {
    const Largest& l = TheLargest();
    Flushes flushes(state);
    CQB3FDZFile f;
    l.Open(f);
    std::size_t changed = 0;
    for (auto _ : state) {
        if (!f.ReadFile(l.dir + "/s.fdz")) state.SkipWithError("read");
        std::string text, reason;
        if (!qb3fdz::ReadTableFile(l.dir + "/" + table, text, reason)) state.SkipWithError("table");
        const qb3fdz::ImportOutcome outcome = qb3fdz::ImportSettings(f, text);
        if (!outcome.Accepted()) state.SkipWithError("the table was refused");
        changed = static_cast<std::size_t>(outcome.changed);
        if (!f.WriteFile(l.dir + "/out.fdz")) state.SkipWithError("write");
    }
    state.counters["changed"] = double(changed);
}
void BM_LargestImportCsv(benchmark::State& state) { Import(state, "b.csv"); }
BENCHMARK(BM_LargestImportCsv)->Arg(0)->Arg(1);
void BM_LargestImportJson(benchmark::State& state) { Import(state, "b.json"); }
BENCHMARK(BM_LargestImportJson)->Arg(0)->Arg(1);

// An import table whose object has 100,000 members (the 16 MB limit allows some 800,000):
// read in a time linear in its members, the target at most 2 s.
void BM_JsonObjectOf100000Members(benchmark::State& state) {
    std::string text = "{\"criteria\": []";
    for (int i = 0; i < 100000; ++i) text += ",\"member " + std::to_string(i) + "\": " + std::to_string(i);
    text += "}";
    for (auto _ : state) {
        qb3fdz::json::Value v;
        qb3fdz::json::ParseError e;
        if (!qb3fdz::json::Parse(text, v, e)) state.SkipWithError("parse");
        benchmark::DoNotOptimize(v.members.size());
    }
}
BENCHMARK(BM_JsonObjectOf100000Members)->Unit(benchmark::kMillisecond);

}  // namespace
