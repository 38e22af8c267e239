// fdz order check over 1,000 settings files of 1,000 recorders, each holding its recorder's
// last executed order, against fdz check over the same files: one process each, paired runs.
// The same on the team server where QB3FDZ_BENCH_PG names an engineer's connection, in
// keyword form ("host=... dbname=... user=alice"), to a database of its own that fdz
// setup-history has made, and QB3FDZ_BENCH_PG_USERS two more engineers ("bob carol") to review
// and approve; without them those benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// A folder of 1,000 recorders' files, removed at the end unless QB3FDZ_BENCH_KEEP asks to look
// at it after the run.
struct Recorders {
    std::string dir = qb3fdz::bench::MakeBenchFolder();
    std::vector<std::string> files;
    ~Recorders() {
        if (std::getenv("QB3FDZ_BENCH_KEEP")) {
            std::fprintf(stderr, "kept %s\n", dir.c_str());
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Writes r<i>.fdz holding r and r<i>.scff, cfg naming recorder r<i>; the order (numbered
    // number) that gives the file its record.
    ord::Order Write(int i, CSCFFile& cfg, const QB3_FDZ& r, const std::string& number) {
        const std::string stem = dir + "/r" + std::to_string(i);
        std::snprintf(cfg.GetHead()->szRecorder, sizeof cfg.GetHead()->szRecorder, "r%d", i);
        if (!cfg.Save(stem + ".scff")) std::abort();
        std::FILE* f = std::fopen((stem + ".fdz").c_str(), "wb");
        if (!f || std::fwrite(&r, sizeof r, 1, f) != 1 || std::fclose(f) != 0) std::abort();
        files.push_back(stem + ".fdz");
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&r);
        ord::Order o;
        o.number = number;
        o.recorder = ord::KeyOf(cfg);
        o.file = stem + ".fdz";
        o.record.assign(bytes, bytes + sizeof r);
        o.reason = "benchmark";
        return o;
    }
};

// 1,000 recorders in one folder: r<i>.fdz with its configuration naming recorder r<i>, and in
// the folder's store one executed order of each, the record the file holds.
struct Fleet : Recorders {
    Fleet() {
        qb3fdz::history::testing::SetHistorySync(false);   // the set-up, not the measure
        CSCFFile cfg;
        qb3fdz::test::SmallStation(cfg);
        const QB3_FDZ r = qb3fdz::test::ValidSettings(1, 1);
        std::string error;
        auto store = ord::Store::ForFolder(dir, error);
        if (!store) std::abort();
        for (int i = 0; i < kRecorders; ++i) {
            const ord::Order o = Write(i, cfg, r, "2027-" + std::to_string(i));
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
};

const Fleet& TheFleet() {
    static const Fleet f;
    return f;
}

// fdz WORDS... FILE1 ... FILE1000 in one process, its output discarded; exit 0 expected.
void RunFdzOver(benchmark::State& state, const std::vector<std::string>& files, std::vector<std::string> args) {
    args.insert(args.end(), files.begin(), files.end());
    qb3fdz::bench::TimeFdz(state, std::move(args));
}

void BM_ThousandRecorders_FdzCheck(benchmark::State& state) { RunFdzOver(state, TheFleet().files, {"check"}); }
BENCHMARK(BM_ThousandRecorders_FdzCheck)->Unit(benchmark::kMillisecond);

void BM_ThousandRecorders_OrderCheck(benchmark::State& state) {
    RunFdzOver(state, TheFleet().files, {"order", "check"});
}
BENCHMARK(BM_ThousandRecorders_OrderCheck)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------ the team server

const char* Server() {
    const char* c = std::getenv("QB3FDZ_BENCH_PG");
    const char* users = std::getenv("QB3FDZ_BENCH_PG_USERS");
    return c && *c && users && *users ? c : nullptr;
}

// The same 1,000 recorders under a station name of this run, their orders drafted and executed
// by the first engineer, reviewed and approved by the other two, on the server.
struct ServerFleet : Recorders {
    ServerFleet() {
        std::string reviewer, approver;
        {
            const std::string users = std::getenv("QB3FDZ_BENCH_PG_USERS");
            const std::size_t space = users.find(' ');
            reviewer = users.substr(0, space);
            approver = space == std::string::npos ? "" : users.substr(space + 1);
        }
        // A later keyword of a connection string overrides an earlier one.
        const auto storeOf = [&](const std::string& user) {
            ::setenv("QB3FDZ_HISTORY", (std::string(Server()) + (user.empty() ? "" : " user=" + user)).c_str(), 1);
            std::string error;
            auto store = ord::Store::Chosen({}, error);
            if (!store || !store->Server()) std::abort();
            return store;
        };
        auto drafter = storeOf(""), reviewing = storeOf(reviewer), approving = storeOf(approver);
        ::setenv("QB3FDZ_HISTORY", Server(), 1);
        CSCFFile cfg;
        qb3fdz::test::SmallStation(cfg);
        std::snprintf(cfg.GetHead()->szStation, sizeof cfg.GetHead()->szStation, "bench %d-%ld", ::getpid(),
                      static_cast<long>(std::time(nullptr)));
        const QB3_FDZ r = qb3fdz::test::ValidSettings(1, 1);
        for (int i = 0; i < kRecorders; ++i) {
            const ord::Order o =
                Write(i, cfg, r, std::string(cfg.GetHead()->szStation).substr(6) + "-" + std::to_string(i));
            std::string error;
            bool ok = drafter->Draft(o, "", error) && reviewing->Advance(o.number, ord::Action::Review, "", error) &&
                      approving->Advance(o.number, ord::Action::Approve, "", error);
            if (ok) {
                const ord::Execution e = ord::RecordExecution(o.file, qb3fdz::history::Prior::Of(o.file), o, "");
                ok = e.marked;
                error = e.markError;
            }
            if (!ok) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::abort();
            }
        }
    }
};

const ServerFleet& TheServerFleet() {
    static const ServerFleet f;
    return f;
}

void BM_ThousandRecordersOnTheServer_FdzCheck(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("QB3FDZ_BENCH_PG or QB3FDZ_BENCH_PG_USERS is not set");
    RunFdzOver(state, TheServerFleet().files, {"check"});
}
BENCHMARK(BM_ThousandRecordersOnTheServer_FdzCheck)->Unit(benchmark::kMillisecond);

void BM_ThousandRecordersOnTheServer_OrderCheck(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("QB3FDZ_BENCH_PG or QB3FDZ_BENCH_PG_USERS is not set");
    RunFdzOver(state, TheServerFleet().files, {"order", "check"});
}
BENCHMARK(BM_ThousandRecordersOnTheServer_OrderCheck)->Unit(benchmark::kMillisecond);

}  // namespace
