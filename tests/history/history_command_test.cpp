// fdz history, --show, --verify and restore on a copy of the sample station, and the
// recording of every fdz command that writes a settings file: on the history beside the file and
// on the team history of a PostgreSQL server alike.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <qb3fdz/history.h>

#include "support/run_fdz.h"
#include "support/team_server.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz_test::FdzRun;
using qb3fdz_test::ReadAll;
using qb3fdz_test::RunFdz;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

// The lines of the listing after its two heading lines.
std::vector<std::string> ListedVersions(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (int skip = 0; skip < 2 && at != std::string::npos; ++skip) at = out.find('\n', at) + 1;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        // For a last line without a newline, end is npos and end - at is larger than what is left;
        // substr cuts it to the rest of the text, so that line is still listed.
        lines.push_back(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

enum class Store { Embedded, Server };

// The suite runs on either store; what differs is how fdz is told, and how a test edits the
// history by hand (as someone tampering with it would).
class HistoryCommand : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        original = ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.fdz");
        ASSERT_EQ(original.size(), 6028u);
        WriteAll(path, original);
        WriteAll(dir / "s.scff", ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff"));
        env = "HOME=" + home.path() + " XDG_CONFIG_HOME=" + (home / "config") + " XDG_STATE_HOME=" + (home / "state");
        if (GetParam() == Store::Server) {
            team = std::make_unique<qb3fdz_test::TeamDatabase>();
            QB3FDZ_NEED_TEAM_SERVER(*team);
            env += " QB3FDZ_HISTORY='" + team->As("alice") + "'";
        } else {
            env += " QB3FDZ_HISTORY=sqlite";
        }
    }
    FdzRun Fdz(const std::string& args, const std::string& more = {}) {
        return RunFdz(args, env + (more.empty() ? "" : " " + more));
    }
    // Runs an SQL statement over the history's versions.
    void Tamper(const std::string& statement) {
        if (team) {
            std::string error;
            EXPECT_TRUE(team->Run(statement, &error)) << error;
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / qb3fdz::history::kDatabaseName).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    void FlipContentByte(long long number, int offset) {
        const std::string n = std::to_string(number), at = std::to_string(offset);
        if (team)
            Tamper("UPDATE versions SET content = set_byte(content, " + at + ", get_byte(content, " + at +
                   ") # 1) WHERE number = " + n);
        else
            FlipEmbeddedByte(number, offset);
    }
    void FlipEmbeddedByte(long long number, int offset) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / qb3fdz::history::kDatabaseName).c_str(), &db), SQLITE_OK);
        sqlite3_blob* blob = nullptr;
        // one settings file in the database: row id number + 1
        ASSERT_EQ(sqlite3_blob_open(db, "main", "versions", "content", number + 1, 1, &blob), SQLITE_OK);
        unsigned char byte = 0;
        ASSERT_EQ(sqlite3_blob_read(blob, &byte, 1, offset), SQLITE_OK);
        byte ^= 0x01;
        ASSERT_EQ(sqlite3_blob_write(blob, &byte, 1, offset), SQLITE_OK);
        sqlite3_blob_close(blob);
        sqlite3_close(db);
    }
    // Makes recording fail for a reason the store reports (and does not hold back).
    std::string BreakRecording() {
        if (team) {
            Tamper("REVOKE EXECUTE ON FUNCTION qb3fdz_append(text, text, text, bigint, text, text, text, text, text,"
                   " text, integer, bytea, bytea) FROM engineers");
            return "permission denied";
        }
        WriteAll(dir / qb3fdz::history::kDatabaseName, "this is not a database, and it is long enough to be read as one");
        return "not a database";
    }
    TempDir dir, home;
    std::string path = dir / "s.fdz";
    std::string original;
    std::string env;
    std::unique_ptr<qb3fdz_test::TeamDatabase> team;
};

INSTANTIATE_TEST_SUITE_P(Stores, HistoryCommand, ::testing::Values(Store::Embedded, Store::Server),
                         [](const ::testing::TestParamInfo<Store>& info) {
                             return info.param == Store::Embedded ? "Embedded" : "Server";
                         });

TEST_P(HistoryCommand, EnableEmptyRestoreAndVerify) {
    ASSERT_EQ(Fdz("enable " + path).status, 0);
    FdzRun r = Fdz("empty " + path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("recorded as version 2"), std::string::npos) << r.out;

    r = Fdz("history " + path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = ListedVersions(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    const char* origins[] = {"found", "fdz enable", "fdz empty"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].substr(0, 6), std::string(5, ' ') + std::to_string(i)) << lines[i];
        EXPECT_NE(lines[i].find(origins[i]), std::string::npos) << lines[i];
    }
    EXPECT_EQ(lines[0].substr(lines[0].size() - 1), "-");          // nothing before the found version
    EXPECT_EQ(lines[1].find_last_of("0123456789"), lines[1].size() - 1);   // a count of changes

    r = Fdz("restore " + path + " 0");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadAll(path), original);
    lines = ListedVersions(Fdz("history " + path).out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[3].find("fdz restore 0"), std::string::npos) << lines[3];

    r = Fdz("history " + path + " --verify");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The head written down then: the chain leads to it, and to no head it never had.
    const std::size_t at = r.out.find("newest version 3, hash ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string head = r.out.substr(at + 23, 64);
    r = Fdz("history " + path + " --verify --head " + head);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("leads to head " + head + " (version 3)"), std::string::npos) << r.out;
    r = Fdz("history " + path + " --verify --head " + std::string(64, 'a'));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("does not lead to head"), std::string::npos) << r.out;

    // One byte of a stored content changed in the database.
    FlipContentByte(1, 3000);
    r = Fdz("history " + path + " --verify");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("broken at version 1"), std::string::npos) << r.out;
    // and a version after the break is not written back to a recorder's file
    const std::string before = ReadAll(path);
    r = Fdz("restore " + path + " 2");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(ReadAll(path), before);
}

TEST_P(HistoryCommand, ShowListsTheDifferencesInTheCompareTextForm) {
    ASSERT_EQ(Fdz("empty " + path).status, 0);
    ASSERT_EQ(Fdz("empty " + path).status, 0);
    FdzRun r = Fdz("history " + path + " --show 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("投入 → 退出"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 项不同\n"), std::string::npos) << r.out;
    r = Fdz("history " + path + " --show 2");   // saved twice alike: nothing differs
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n共 0 项不同\n"), std::string::npos) << r.out;
    EXPECT_NE(ListedVersions(Fdz("history " + path).out).at(2).find("  0"), std::string::npos);
    r = Fdz("history " + path + " --show 0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Fdz("history " + path + " --show 3").status, 1);
}

TEST_P(HistoryCommand, EachWritingCommandIsRecordedUnderItsName) {
    for (const char* command : {"defaults", "empty", "enable"}) {
        FdzRun r = Fdz(std::string(command) + " " + path);
        ASSERT_EQ(r.status, 0) << command << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    // An import of the file's own export changes nothing and writes nothing; one changed row is a version.
    ASSERT_EQ(Fdz("export " + path + " -o " + (dir / "t.csv")).status, 0);
    ASSERT_EQ(Fdz("import " + path + " " + (dir / "t.csv")).status, 0);
    std::string table = ReadAll(dir / "t.csv");
    const std::size_t row = table.find("AC,1,change,");
    ASSERT_NE(row, std::string::npos);
    const std::size_t value = table.find(",1,", table.find(",V,", row) + 3) + 3;   // after available and on
    table.replace(value, table.find(',', value) - value, "3.5");
    WriteAll(dir / "t.csv", table);
    FdzRun imported = Fdz("import " + path + " " + (dir / "t.csv"));
    ASSERT_EQ(imported.status, 0) << imported.err;
    const std::vector<std::string> lines = ListedVersions(Fdz("history " + path).out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[1].find("fdz defaults"), std::string::npos);
    EXPECT_NE(lines[2].find("fdz empty"), std::string::npos);
    EXPECT_NE(lines[3].find("fdz enable"), std::string::npos);
    EXPECT_NE(lines[4].find("fdz import"), std::string::npos) << lines[4];
}

TEST_P(HistoryCommand, AFailedRecordingKeepsTheSaveAndIsReportedOnStandardError) {
    const std::string reason = BreakRecording();
    FdzRun r = Fdz("enable " + path);
    EXPECT_EQ(r.status, 0) << r.out;   // the file was written
    EXPECT_NE(ReadAll(path), original);
    EXPECT_NE(r.err.find("history could not record it"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
}

// The history says which it is and under what key.
TEST_P(HistoryCommand, TheListingNamesTheHistoryAndItsKey) {
    ASSERT_EQ(Fdz("enable " + path).status, 0);
    const FdzRun r = Fdz("history " + path);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = r.out.substr(0, r.out.find('\n'));
    if (team) {
        EXPECT_NE(first.find("history in postgresql://alice@"), std::string::npos) << first;
        EXPECT_NE(first.find("/" + team->name + ", key recorder 江南220kV变电站 1#故障录波器"), std::string::npos) << first;
        // nothing beside the file: the team history is on the server
        std::vector<std::string> entries = dir.Entries();
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"s.fdz", "s.scff"}));
    } else {
        EXPECT_EQ(first, path + ": history in " + (dir / qb3fdz::history::kDatabaseName) + ", key " + path);
    }
}

// Which version the file held at a moment or during a day, on the local clock (Beijing time
// here, UTC+8) or in UTC. The versions' times are set to known ones; the chain is not looked at.
TEST_P(HistoryCommand, AtTellsWhichVersionTheFileHeld) {
    ASSERT_EQ(Fdz("enable " + path).status, 0);
    ASSERT_EQ(Fdz("empty " + path).status, 0);
    Tamper("UPDATE versions SET time = CASE number WHEN 0 THEN '2026-12-17T09:00:00Z'"
           " WHEN 1 THEN '2026-12-18T02:10:05Z' ELSE '2026-12-18T20:00:00Z' END");

    const struct {
        const char* at;
        int status;
        const char* says;              // a part of the answer's first line after the place
        std::vector<long long> rows;   // the versions listed
    } cases[] = {
        {"2026-12-18T10:10:04", 0, "the file held version 0", {0}},   // 02:10:04Z
        {"2026-12-18T10:10:05", 0, "the file held version 1", {1}},   // the moment of version 1
        {"2026-12-18 10:10", 0, "the file held version 0", {0}},
        {"2026-12-18T02:10:05Z", 0, "(UTC; 2026-12-18T02:10:05Z) the file held version 1", {1}},
        {"2026-12-18", 0, "the file held versions 0 to 1", {0, 1}},   // 17T16:00Z to 18T16:00Z
        {"2026-12-19", 0, "the file held versions 1 to 2", {1, 2}},
        {"2026-12-20", 0, "the file held version 2", {2}},
        {"2026-12-17T08:59:59Z", 1, "no version of its history is as old as", {}},
        {"2026-12-16", 1, "the oldest was recorded at 2026-12-17T09:00:00Z", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        const FdzRun r = Fdz("history " + path + " --at '" + c.at + "'", "TZ=CST-8");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        if (c.status != 0) continue;
        const std::vector<std::string> lines = ListedVersions(r.out.substr(r.out.find('\n') + 1));
        ASSERT_EQ(lines.size(), c.rows.size()) << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(std::stoll(lines[i]), c.rows[i]) << lines[i];
    }
    // The version held when the day began is marked as such; one saved during the day is not.
    const FdzRun day = Fdz("history " + path + " --at 2026-12-19", "TZ=CST-8");
    const std::vector<std::string> held = ListedVersions(day.out.substr(day.out.find('\n') + 1));
    ASSERT_EQ(held.size(), 2u) << day.out;
    EXPECT_NE(held[0].find("(held when the day began)"), std::string::npos) << held[0];
    EXPECT_EQ(held[1].find("(held"), std::string::npos) << held[1];
    for (const char* bad : {"2026-02-30", "2026-12-18T24:00", "2026-12-1", " 2026-12-18", "yesterday", "2026-12-18Z1"})
        EXPECT_EQ(Fdz("history " + path + " --at '" + bad + "'").status, 2) << bad;
}

TEST_P(HistoryCommand, ErrorsAndUsage) {
    EXPECT_EQ(Fdz("history " + path).status, 1);          // no history yet
    EXPECT_EQ(Fdz("history " + path + " --verify").status, 2);
    EXPECT_EQ(Fdz("restore " + path + " 0").status, 1);
    EXPECT_EQ(ReadAll(path), original);
    for (const char* args : {"history", "history a.fdz --show", "history a.fdz --show x", "history a.fdz --bad",
                             "restore a.fdz", "restore a.fdz -1", "restore a.fdz 1 2"})
        EXPECT_EQ(Fdz(args).status, 2) << args;
}

}  // namespace
