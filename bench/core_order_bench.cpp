// fdz order check over 1,000 settings files of 1,000 recorders, each holding its recorder's
// last executed order, against fdz check over the same files: one process each, paired runs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <qb3fdz/qb3fdz.h>

#include "bench_folder.h"
#include "spawn_fdz.h"
#include "history/testing.h"
#include "support/settings_record.h"
#include "support/station_builder.h"


namespace {

namespace ord = qb3fdz::order;
constexpr int kRecorders = 1000;

// 1,000 recorders in one folder: r<i>.fdz with its configuration naming recorder r<i>, and in
// the folder's store one executed order of each, the record the file holds.
struct Fleet {
    std::string dir;
    std::vector<std::string> files;
    Fleet() : dir(qb3fdz::bench::MakeBenchFolder()) {
        qb3fdz::history::testing::SetHistorySync(false);   // the set-up, not the measure
        CSCFFile cfg;
        qb3fdz::test::SmallStation(cfg);
        const QB3_FDZ r = qb3fdz::test::ValidSettings(1, 1);
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&r);
        std::string error;
        auto store = ord::Store::ForFolder(dir, error);
        if (!store) std::abort();
        for (int i = 0; i < kRecorders; ++i) {
            const std::string stem = dir + "/r" + std::to_string(i);
            std::snprintf(cfg.GetHead()->szRecorder, sizeof cfg.GetHead()->szRecorder, "r%d", i);
            if (!cfg.Save(stem + ".scff")) std::abort();
            std::FILE* f = std::fopen((stem + ".fdz").c_str(), "wb");
            if (!f || std::fwrite(&r, sizeof r, 1, f) != 1 || std::fclose(f) != 0) std::abort();
            files.push_back(stem + ".fdz");
            ord::Order o;
            o.number = "2027-" + std::to_string(i);
            o.recorder = ord::KeyOf(cfg);
            o.file = stem + ".fdz";
            o.record.assign(bytes, bytes + sizeof r);
            o.reason = "benchmark";
            const char* users[] = {"drafter", "reviewer", "approver", "executor"};
            qb3fdz::history::testing::SetOrderUser(users[0]);
            bool ok = store->Draft(o, "", error);
            const ord::Action steps[] = {ord::Action::Review, ord::Action::Approve, ord::Action::Execute};
            for (int s = 0; s < 3 && ok; ++s) {
                qb3fdz::history::testing::SetOrderUser(users[s + 1]);
                ok = store->Advance(o.number, steps[s], "", error, s == 2 ? 1 : -1, s == 2 ? "0" : "");
            }
            if (!ok) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::abort();
            }
        }
        qb3fdz::history::testing::SetOrderUser(nullptr);
        qb3fdz::history::testing::SetHistorySync(true);
    }
    ~Fleet() {
        if (std::getenv("QB3FDZ_BENCH_KEEP")) {   // to look at the folder after the run
            std::fprintf(stderr, "kept %s\n", dir.c_str());
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const Fleet& TheFleet() {
    static const Fleet f;
    return f;
}

// fdz WORDS... FILE1 ... FILE1000 in one process, its output discarded; exit 0 expected.
void RunFdzOver(benchmark::State& state, std::vector<std::string> args) {
    const Fleet& fleet = TheFleet();
    args.insert(args.end(), fleet.files.begin(), fleet.files.end());
    qb3fdz::bench::TimeFdz(state, std::move(args));
}

void BM_ThousandRecorders_FdzCheck(benchmark::State& state) { RunFdzOver(state, {"check"}); }
BENCHMARK(BM_ThousandRecorders_FdzCheck)->Unit(benchmark::kMillisecond);

void BM_ThousandRecorders_OrderCheck(benchmark::State& state) { RunFdzOver(state, {"order", "check"}); }
BENCHMARK(BM_ThousandRecorders_OrderCheck)->Unit(benchmark::kMillisecond);

}  // namespace
