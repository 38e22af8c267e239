// The settings history: recording one version against one durable save of the settings file,
// and listing (and checking) a history of 10,000 versions.
//
// The target's baseline is BM_DurableSaveOfTheSettingsFile: one save of the settings file as
// the tools make it, flushed to the disk (file and folder). BM_RecordingAddsToASave is the
// figure for the target: what saves with their recordings take beyond the same saves alone,
// in runs of each within one iteration, so that the flushes a recording leaves to the next
// save (the times and blocks of the files it wrote) are counted as the recording's.
// BM_RecordOneVersion times the recording alone, right after its save (record_per_save over
// that save): it leaves those deferred costs to the save.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>

#include "bench/bench_folder.h"
#include "history/changes.h"
#include "history/testing.h"
#include "support/settings_record.h"
#include "support/station_builder.h"

namespace {

namespace hist = qb3fdz::history;

// A folder of its own (QB3FDZ_BENCH_DIR chooses the file system) and the settings of the
// largest configuration, every analog criterion offered: the most a version's changed
// criteria can cost to count.
struct Folder {
    std::string dir, path;
    CQB3FDZFile file;
    Folder() {
        dir = qb3fdz::bench::MakeBenchFolder();
        path = dir + "/station.fdz";
        qb3fdz::test::BuildLargest(*file.SCFFile());
        QB3_FDZ rec = qb3fdz::test::ValidSettings(6, 8);
        for (int i = 0; i < 96; ++i) {
            const CHNL_STRUCT* c = file.SCFFile()->GetAChnl(i);
            rec.AC[i].byCode = c ? c->byCode : 0;
            rec.AC[i].MSKA = 0x0FEF;
        }
        if (!qb3fdz::test::BindSettings(file, rec) || !file.WriteFile(path)) std::abort();
        Saved();
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A different record for each save, so that no two versions are alike.
    void Change(unsigned n) { std::memcpy(file.FDZFile()->reserved4, &n, sizeof n); }
    // What a command read of the file before it changed it: the tools and the window take the
    // prior content from that read (under the file's lock), not from a read of their own.
    hist::Prior PriorRead() const { return hist::Prior::From(read); }
    void Saved() { read = qb3fdz::platform::ReadWholeFile(path, 1 << 20); }
    qb3fdz::platform::WholeFile read;
};

// The save alone: the reference for the recording's cost.
void BM_DurableSaveOfTheSettingsFile(benchmark::State& state) {
    Folder f;
    unsigned n = 0;
    for (auto _ : state) {
        f.Change(++n);
        if (!f.file.WriteFile(f.path)) state.SkipWithError("save");
    }
}
BENCHMARK(BM_DurableSaveOfTheSettingsFile)->Unit(benchmark::kMillisecond);

// What a save adds for its history, as a command does it: the prior content, opening the
// database, the transaction with its commit to the disk. The save before each recording is
// timed too (save_ms): on a shared machine the ratio of the two in the same iterations
// (record_per_save) is steadier than two benchmarks run one after the other.
void BM_RecordOneVersion(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Folder f;
    unsigned n = 0;
    Clock::duration saving{}, recording{};
    for (auto _ : state) {
        state.PauseTiming();
        f.Change(++n);
        const Clock::time_point saveStart = Clock::now();
        const hist::Prior before = f.PriorRead();
        if (!f.file.WriteFile(f.path)) state.SkipWithError("save");
        saving += Clock::now() - saveStart;
        f.Saved();
        state.ResumeTiming();
        const Clock::time_point recordStart = Clock::now();
        if (!hist::RecordSave(f.path, before, f.file, "fdz enable").ok) state.SkipWithError("record");
        recording += Clock::now() - recordStart;
    }
    const double saveMs = std::chrono::duration<double, std::milli>(saving).count();
    const double recordMs = std::chrono::duration<double, std::milli>(recording).count();
    state.counters["save_ms"] = benchmark::Counter(saveMs, benchmark::Counter::kAvgIterations);
    state.counters["record_per_save"] = saveMs > 0 ? recordMs / saveMs : 0;
}
BENCHMARK(BM_RecordOneVersion)->Unit(benchmark::kMillisecond);

// What recording adds to a save, with every cost it causes: the flushes of the files it writes
// that the next save's flush of the journal carries (their times, their blocks) included. Each
// iteration times a run of saves alone and a run of saves each followed by its recording, one
// after the other on the same file, so that both see the same machine; added_per_save is what
// the recordings added over the saves alone, divided by the saves alone.
void BM_RecordingAddsToASave(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr int kRun = 16;
    Folder f;
    unsigned n = 0;
    Clock::duration alone{}, recorded{};
    for (auto _ : state) {
        const Clock::time_point aloneStart = Clock::now();
        for (int i = 0; i < kRun; ++i) {
            f.Change(++n);
            if (!f.file.WriteFile(f.path)) state.SkipWithError("save");
        }
        alone += Clock::now() - aloneStart;
        f.Saved();
        for (int i = 0; i < kRun; ++i) {
            f.Change(++n);
            const Clock::time_point recordedStart = Clock::now();
            const hist::Prior before = f.PriorRead();
            if (!f.file.WriteFile(f.path)) state.SkipWithError("save");
            if (!hist::RecordSave(f.path, before, f.file, "fdz enable").ok) state.SkipWithError("record");
            recorded += Clock::now() - recordedStart;
            f.Saved();   // the next command's read of the file, which it makes with or without a history
        }
    }
    const double aloneMs = std::chrono::duration<double, std::milli>(alone).count() / kRun;
    const double recordedMs = std::chrono::duration<double, std::milli>(recorded).count() / kRun;
    state.counters["save_ms"] = benchmark::Counter(aloneMs, benchmark::Counter::kAvgIterations);
    state.counters["added_ms"] = benchmark::Counter(recordedMs - aloneMs, benchmark::Counter::kAvgIterations);
    state.counters["added_per_save"] = aloneMs > 0 ? (recordedMs - aloneMs) / aloneMs : 0;
}
BENCHMARK(BM_RecordingAddsToASave)->Unit(benchmark::kMillisecond);

// The part of a recording that counts the changed criteria (two listings and their comparison).
void BM_CountChangedCriteria(benchmark::State& state) {
    Folder f;
    std::vector<BYTE> before(sizeof(QB3_FDZ)), after;
    QB3_FDZ stored = *f.file.FDZFile();
    stored.CR_Para[3] += stored.CR_Para[2];
    std::memcpy(before.data(), &stored, sizeof stored);
    stored.AC[0].fVal[0] += 1.0f;
    after.assign(reinterpret_cast<const BYTE*>(&stored), reinterpret_cast<const BYTE*>(&stored) + sizeof stored);
    for (auto _ : state) benchmark::DoNotOptimize(hist::ChangedCriteria(before, after, *f.file.SCFFile()));
}
BENCHMARK(BM_CountChangedCriteria)->Unit(benchmark::kMillisecond);

// A history of 10,000 versions, built once without flushes.
struct LargeHistory {
    Folder f;
    LargeHistory() {
        hist::testing::SetHistorySync(false);
        const hist::Prior none;
        for (unsigned n = 0; n < 10000; ++n) {
            f.Change(n);
            if (!hist::RecordSave(f.path, none, f.file, "fdz enable").ok) std::abort();
        }
        hist::testing::SetHistorySync(true);
    }
};
LargeHistory& Large() {
    static LargeHistory h;
    return h;
}

void BM_List10000Versions(benchmark::State& state) {
    const std::string& path = Large().f.path;
    for (auto _ : state) {
        std::string error;
        auto h = hist::History::Open(path, error);
        std::vector<hist::Version> v;
        if (!h || !h->List(v, error) || v.size() != 10000) state.SkipWithError("list");
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_List10000Versions)->Unit(benchmark::kMillisecond);

void BM_Verify10000Versions(benchmark::State& state) {
    const std::string& path = Large().f.path;
    for (auto _ : state) {
        std::string error;
        auto h = hist::History::Open(path, error);
        hist::Verdict verdict;
        if (!h || !h->Verify(verdict, error) || !verdict.whole) state.SkipWithError("verify");
    }
}
BENCHMARK(BM_Verify10000Versions)->Unit(benchmark::kMillisecond);

}  // namespace
