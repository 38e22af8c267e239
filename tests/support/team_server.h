// The test run's PostgreSQL server (tests/postgres/pg_server.sh, started by CTest before the
// tests that need it) and, for one test, a fresh database holding the team history.
//
//   qb3fdz_test::TeamDatabase db;
//   QB3FDZ_NEED_TEAM_SERVER(db);                 // skips, with the reason, where there is none
//   std::string alice = db.As("alice");          // a connection string of an engineer
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "history/pq.h"
#include "history/server.h"
#include "support/temp_dir.h"

namespace qb3fdz_test {

class TeamDatabase {
public:
    // setup: runs fdz setup-history's schema as the owner, with the role engineers.
    explicit TeamDatabase(bool setup = true) {
        // Where CTest's TeamHistoryServer.Start left the server's address.
        const char* state = QB3FDZ_TEST_PG_STATE;
        const std::string skippedFile = std::string(state) + "/skipped";
        if (const std::string reason = ReadAll(skippedFile); !reason.empty()) {
            skipped = true;
            why = reason;
            return;
        }
        base = ReadAll(std::string(state) + "/conninfo");
        while (!base.empty() && base.back() == '\n') base.pop_back();
        if (base.empty()) {
            why = "no test server: ctest starts one before this test (TeamHistoryServer.Start), and it left no " +
                  std::string(state) + "/conninfo";
            return;
        }
        static std::atomic<int> counter{0};
        name = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        // The name is made here from digits: no outside text enters the statement.
        if (!Superuser("CREATE DATABASE " + name + " OWNER qb3fdz_owner")) return;
        created = true;
        std::string done;
        if (setup && !qb3fdz::history::SetupServerHistory(As("qb3fdz_owner"), "engineers", done, why)) return;
        ok = true;
    }
    ~TeamDatabase() {
        if (created) Superuser("DROP DATABASE " + name + " WITH (FORCE)");
    }
    TeamDatabase(const TeamDatabase&) = delete;
    TeamDatabase& operator=(const TeamDatabase&) = delete;

    std::string As(const std::string& user) const { return base + " dbname=" + name + " user=" + user; }
    // Runs one statement as user (the owner by default); false with error.
    bool Run(const std::string& sql, std::string* error = nullptr, const std::string& user = "qb3fdz_owner",
             qb3fdz::history::pq::Result* rows = nullptr) const {
        qb3fdz::history::pq::Conn c;
        if (c.Connect(As(user)) && c.Exec(sql.c_str(), {}, rows)) return true;
        if (error) *error = c.Error();
        return false;
    }

    bool ok = false;
    bool skipped = false;
    std::string why;
    std::string base;   // host=... port=...
    std::string name;

private:
    bool Superuser(const std::string& sql) {
        qb3fdz::history::pq::Conn c;
        if (c.Connect(base + " dbname=postgres user=postgres") && c.Exec(sql.c_str())) return true;
        why = sql + ": " + c.Error();
        return false;
    }
    bool created = false;
};

#define QB3FDZ_NEED_TEAM_SERVER(db)                     \
    do {                                                \
        if ((db).skipped) GTEST_SKIP() << (db).why;     \
        ASSERT_TRUE((db).ok) << (db).why;               \
    } while (0)

}  // namespace qb3fdz_test
