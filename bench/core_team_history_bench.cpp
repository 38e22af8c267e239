// The team history on a PostgreSQL server, side by side with the embedded history's figures in
// core_history_bench.cpp: recording one version after a durable save (record_per_save, what a
// window's Apply waits for beyond its save, the connection included), and listing a recorder's
// 10,000 versions. QB3FDZ_BENCH_PG names an engineer's connection to a database where fdz
// setup-history has made the team history (a server of its own: the benchmark adds a recorder
// with 10,000 versions); without it the benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>
#include <qb3fdz/scffile.h>

#include "bench/bench_folder.h"
#include "history/stores.h"
#include "support/settings_record.h"
#include "support/station_builder.h"

namespace {

namespace hist = qb3fdz::history;

const char* Server() {
    const char* c = std::getenv("QB3FDZ_BENCH_PG");
    return c && *c ? c : nullptr;
}

// A recorder of its own (a station name no earlier run used), its configuration next to the file.
struct Recorder {
    std::string dir, path;
    CQB3FDZFile file;
    explicit Recorder(const char* what) {
        dir = qb3fdz::bench::MakeBenchFolder();
        path = dir + "/station.fdz";
        const std::string station = std::string(what) + " " + std::to_string(::getpid()) + "-" +
                                    std::to_string(std::time(nullptr));
        qb3fdz::test::StationBuilder(*file.SCFFile()).Dsps(6, 8).Station(station, "1#录波器");
        QB3_FDZ rec = qb3fdz::test::ValidSettings(6, 8);
        if (!qb3fdz::test::BindSettings(file, rec) || !file.WriteFile(path) ||
            !file.SCFFile()->Save(dir + "/station.scff"))
            std::abort();
    }
    ~Recorder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Change(unsigned n) { std::memcpy(file.FDZFile()->reserved4, &n, sizeof n); }
};

// A command's recording after its save: a store of its own (connection, outbox, the append).
void BM_TeamRecordOneVersion(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("QB3FDZ_BENCH_PG is not set");
    using Clock = std::chrono::steady_clock;
    Recorder r("record");
    unsigned n = 0;
    Clock::duration saving{}, recording{};
    for (auto _ : state) {
        state.PauseTiming();
        r.Change(++n);
        const hist::Prior before = hist::Prior::Of(r.path);
        const Clock::time_point saveStart = Clock::now();
        if (!r.file.WriteFile(r.path)) state.SkipWithError("save");
        saving += Clock::now() - saveStart;
        state.ResumeTiming();
        const Clock::time_point recordStart = Clock::now();
        auto store = hist::ServerStore(Server());
        const hist::Recorded rec = store->Record(r.path, before, r.file, "window");
        if (!rec.ok) state.SkipWithError(rec.error.c_str());
        recording += Clock::now() - recordStart;
    }
    const double saveMs = std::chrono::duration<double, std::milli>(saving).count();
    const double recordMs = std::chrono::duration<double, std::milli>(recording).count();
    state.counters["save_ms"] = benchmark::Counter(saveMs, benchmark::Counter::kAvgIterations);
    state.counters["record_per_save"] = saveMs > 0 ? recordMs / saveMs : 0;
}
BENCHMARK(BM_TeamRecordOneVersion)->Unit(benchmark::kMillisecond);

// 10,000 versions of one recorder, recorded once over one connection.
struct LargeTeamHistory {
    Recorder r{"list"};
    bool ok = true;
    LargeTeamHistory() {
        auto store = hist::ServerStore(Server());
        const hist::Prior none;
        for (unsigned n = 0; n < 10000 && ok; ++n) {
            r.Change(n);
            ok = store->Record(r.path, none, r.file, "fdz enable").ok;
        }
    }
};
LargeTeamHistory& Large() {
    static LargeTeamHistory h;
    return h;
}

// As fdz history does it: open (connect, the outbox looked at) and list.
void BM_TeamList10000Versions(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("QB3FDZ_BENCH_PG is not set");
    if (!Large().ok) return state.SkipWithError("the history could not be made");
    for (auto _ : state) {
        std::string error;
        auto store = hist::ServerStore(Server());
        auto versions = store->Open(Large().r.path, error);
        std::vector<hist::Version> v;
        if (!versions || !versions->List(v, error) || v.size() != 10000) state.SkipWithError("list");
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_TeamList10000Versions)->Unit(benchmark::kMillisecond);

// The listing alone, on a store already connected and open (what the dialog's second look costs).
void BM_TeamListOnly10000Versions(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("QB3FDZ_BENCH_PG is not set");
    if (!Large().ok) return state.SkipWithError("the history could not be made");
    std::string error;
    auto store = hist::ServerStore(Server());
    auto versions = store->Open(Large().r.path, error);
    if (!versions) return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        std::vector<hist::Version> v;
        if (!versions->List(v, error) || v.size() != 10000) state.SkipWithError("list");
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_TeamListOnly10000Versions)->Unit(benchmark::kMillisecond);

void BM_TeamVerify10000Versions(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("QB3FDZ_BENCH_PG is not set");
    if (!Large().ok) return state.SkipWithError("the history could not be made");
    for (auto _ : state) {
        std::string error;
        auto store = hist::ServerStore(Server());
        auto versions = store->Open(Large().r.path, error);
        hist::Verdict verdict;
        if (!versions || !versions->Verify(verdict, error) || !verdict.whole) state.SkipWithError("verify");
    }
}
BENCHMARK(BM_TeamVerify10000Versions)->Unit(benchmark::kMillisecond);

}  // namespace
