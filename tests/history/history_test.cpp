// The history store: versions recorded after saves, version 0, the fallback folder, two
// programs recording at once, and the chain check finding edited and deleted versions.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>
#include <qb3fdz/text.h>

#include "support/settings_record.h"
#include "support/temp_dir.h"

namespace {

namespace hist = qb3fdz::history;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// Version n of a record: stored form, passes the load check, differs from every other n.
std::string RecordBytes(unsigned n) {
    QB3_FDZ rec = qb3fdz::test::ValidSettings(1, 1);
    std::memcpy(rec.reserved4, &n, sizeof n);
    return qb3fdz::test::SettingsBytes(rec);
}

// Saves bytes as the file at path would be saved, and records the save.
hist::Recorded SaveAndRecord(const std::string& path, const std::string& bytes, const std::string& origin,
                             const std::string& hostText = {}) {
    const hist::Prior before = hist::Prior::Of(path);
    WriteAll(path, bytes);
    const std::vector<BYTE> b = Bytes(bytes);
    return hist::RecordSave(path, before, b.data(), b.size(), origin, hostText);
}

std::vector<hist::Version> Versions(const std::string& path) {
    std::string error;
    auto h = hist::History::Open(path, error);
    EXPECT_TRUE(h) << error;
    std::vector<hist::Version> out;
    if (h) {
        EXPECT_TRUE(h->List(out, error)) << error;
    }
    return out;
}

hist::Verdict Verify(const std::string& path) {
    std::string error;
    auto h = hist::History::Open(path, error);
    hist::Verdict v;
    EXPECT_TRUE(h) << error;
    if (h) {
        EXPECT_TRUE(h->Verify(v, error)) << error;
    }
    return v;
}

// Runs one statement on the history database of a folder (as someone editing it by hand).
void Tamper(const std::string& database, const std::string& statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// Points the user's data folder at a folder of the test for as long as it lives.
class DataHome {
public:
    explicit DataHome(const std::string& folder) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) m_old = old, m_had = true;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome() {
        if (m_had) ::setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }

private:
    std::string m_old;
    bool m_had = false;
};

TEST(History, TheFirstSaveRecordsTheFileAsFoundThenEachSaveAVersion) {
    TempDir dir;
    const std::string path = dir / "r1.fdz";
    WriteAll(path, RecordBytes(0));
    hist::Recorded r = SaveAndRecord(path, RecordBytes(1), "fdz enable");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.foundAdded);
    EXPECT_EQ(r.number, 1);
    EXPECT_EQ(r.place.database, dir / hist::kDatabaseName);
    EXPECT_FALSE(r.place.fallback);
    r = SaveAndRecord(path, RecordBytes(2), "window", "r1 host");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.foundAdded);
    EXPECT_EQ(r.number, 2);

    const std::vector<hist::Version> v = Versions(path);
    ASSERT_EQ(v.size(), 3u);
    const char* origins[] = {"found", "fdz enable", "window"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i].number, i);
        EXPECT_EQ(v[i].origin, origins[i]);
        EXPECT_EQ(v[i].file, path);   // the temporary folder has no links: already canonical
        EXPECT_FALSE(v[i].user.empty());
        EXPECT_FALSE(v[i].host.empty());
        EXPECT_EQ(v[i].time.size(), 20u) << v[i].time;   // 2026-12-18T21:55:04Z
        EXPECT_EQ(v[i].time.back(), 'Z');
    }
    EXPECT_EQ(v[2].hostText, "r1 host");
    EXPECT_EQ(v[0].changed, -1);   // nothing before the found version

    std::string error;
    auto h = hist::History::Open(path, error);
    ASSERT_TRUE(h) << error;
    hist::Version found;
    ASSERT_TRUE(h->Get(0, found, error)) << error;
    EXPECT_EQ(found.content, Bytes(RecordBytes(0)));
    EXPECT_FALSE(h->Get(3, found, error));
    EXPECT_TRUE(Verify(path).whole);
}

TEST(History, ANewFileStartsAtVersionZeroAndFilesOfAFolderShareOneDatabase) {
    TempDir dir;
    ASSERT_TRUE(SaveAndRecord(dir / "a.fdz", RecordBytes(1), "fdz defaults").ok);
    ASSERT_TRUE(SaveAndRecord(dir / "b.fdz", RecordBytes(2), "fdz defaults").ok);
    ASSERT_TRUE(SaveAndRecord(dir / "a.fdz", RecordBytes(3), "fdz empty").ok);
    const std::vector<hist::Version> a = Versions(dir / "a.fdz");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].origin, "fdz defaults");   // no content before: no found version
    EXPECT_EQ(Versions(dir / "b.fdz").size(), 1u);
    int databases = 0;
    for (const std::string& e : dir.Entries()) databases += e.size() > 7 && e.substr(e.size() - 7) == ".sqlite";
    EXPECT_EQ(databases, 1) << "one database for both";
    // A link names the file it points to, and so its history.
    ASSERT_EQ(::symlink((dir / "a.fdz").c_str(), (dir / "link.fdz").c_str()), 0);
    EXPECT_EQ(Versions(dir / "link.fdz").size(), 2u);
    EXPECT_TRUE(Verify(dir / "a.fdz").whole);
}

TEST(History, WhereTheFolderDoesNotAllowADatabaseTheUsersDataFolderHoldsIt) {
    TempDir dir, data;
    DataHome home(data / "share");
    // Something that is not a database file takes the database's name.
    ASSERT_EQ(::mkdir((dir / hist::kDatabaseName).c_str(), 0755), 0);
    const std::string path = dir / "r1.fdz";
    WriteAll(path, RecordBytes(0));
    const hist::Recorded r = SaveAndRecord(path, RecordBytes(1), "fdz enable");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.place.fallback);
    EXPECT_EQ(r.place.database, data / "share/qb3fdz/history.sqlite");
    EXPECT_NE(r.place.reason.find(dir / hist::kDatabaseName), std::string::npos) << r.place.reason;
    // For the window: the same reason in Chinese, with the system's.
    EXPECT_EQ(qb3fdz::GbkToUtf8(hist::ChineseReason(r.place.why)), "无法打开或创建修改记录：这是一个文件夹");

    std::string error;
    auto h = hist::History::Open(path, error);
    ASSERT_TRUE(h) << error;
    EXPECT_TRUE(h->Where().fallback);
    EXPECT_EQ(Versions(path).size(), 2u);
    EXPECT_TRUE(Verify(path).whole);
}

TEST(History, AFailureToRecordLeavesTheSavedFileAndSaysWhy) {
    TempDir dir;
    WriteAll(dir / hist::kDatabaseName, std::string(4096, 'x'));   // not a database
    const std::string path = dir / "r1.fdz";
    const hist::Recorded r = SaveAndRecord(path, RecordBytes(1), "fdz enable");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("not a database"), std::string::npos) << r.error;
    EXPECT_EQ(qb3fdz_test::ReadAll(path), RecordBytes(1));
    std::string error;
    EXPECT_FALSE(hist::History::Open(path, error));
    EXPECT_FALSE(error.empty());
}

// Programs saving the same file at the same moment: each save gets its own version, the
// numbers have no gaps and the chain stays whole.
TEST(History, ProgramsRecordingAtOnceAreAllRecorded) {
    TempDir dir;
    const std::string path = dir / "r1.fdz";
    WriteAll(path, RecordBytes(0));
    constexpr int kPrograms = 4, kSaves = 15;
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int failures = 0;
            for (int s = 0; s < kSaves; ++s) {
                const hist::Recorded r = SaveAndRecord(path, RecordBytes(100 * (p + 1) + s), "fdz enable");
                if (!r.ok) std::fprintf(stderr, "program %d, save %d: %s\n", p, s, r.error.c_str());
                failures += !r.ok;
            }
            ::_exit(failures);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a program failed to record";
    }
    const std::vector<hist::Version> v = Versions(path);
    ASSERT_EQ(v.size(), 1u + kPrograms * kSaves);
    EXPECT_EQ(v[0].origin, "found");   // exactly once, whoever came first
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i].number, static_cast<long long>(i));
    EXPECT_TRUE(Verify(path).whole);
}

// Every program that opens the history reads the whole WAL: however many versions are
// recorded, it holds only the last few, and every version stays in the database.
TEST(History, ManyVersionsLeaveAShortWalForTheNextProgram) {
    TempDir dir;
    const std::string path = dir / "r1.fdz";
    constexpr unsigned kSaves = 60;   // several times what the WAL keeps
    for (unsigned n = 1; n <= kSaves; ++n) ASSERT_TRUE(SaveAndRecord(path, RecordBytes(n), "fdz enable").ok);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / hist::kDatabaseName).c_str(), &db), SQLITE_OK);
    int frames = -1;
    EXPECT_EQ(sqlite3_exec(
                  db, "PRAGMA wal_checkpoint(PASSIVE)",
                  [](void* out, int, char** values, char**) {
                      *static_cast<int*>(out) = std::atoi(values[1]);   // busy, log, checkpointed
                      return 0;
                  },
                  &frames, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    constexpr int kPagesPerVersion = 6;   // the row, its overflow, two index pages, the tree, page 1
    EXPECT_GE(frames, 0);
    EXPECT_LE(frames, 16 * kPagesPerVersion) << "the WAL grows with the history";

    const hist::Verdict v = Verify(path);
    EXPECT_TRUE(v.whole) << v.problem;
    EXPECT_EQ(v.versions, kSaves);
}

// A WAL that is there is written into as it is; one that another program's checkpoint left
// empty, cut short or removed is made again. Every state leaves a whole history.
TEST(History, EveryStateOfTheWalBetweenProgramsIsRecordedInto) {
    TempDir dir;
    const std::string path = dir / "r1.fdz";
    const std::string database = dir / hist::kDatabaseName;
    const std::string wal = database + "-wal";
    ASSERT_TRUE(SaveAndRecord(path, RecordBytes(1), "fdz enable").ok);
    const auto checkpointed = [&] {   // every frame in the database, the WAL left empty
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        int persist = 1;   // kept at its size 0 when this connection closes
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        sqlite3_close(db);
    };
    const struct {
        const char* state;
        std::function<void()> make;
    } states[] = {
        {"kept", [] {}},
        {"emptied", checkpointed},
        {"header cut", [&] { checkpointed(); ASSERT_EQ(::truncate(wal.c_str(), 16), 0); }},
        {"removed", [&] { checkpointed(); ::unlink(wal.c_str()); }},
    };
    unsigned n = 1;
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        s.make();
        const hist::Recorded r = SaveAndRecord(path, RecordBytes(++n), "fdz enable");
        EXPECT_TRUE(r.ok) << r.error;
        struct stat st;
        EXPECT_EQ(::stat(wal.c_str(), &st), 0) << "the WAL stays for the next program";
    }
    const hist::Verdict v = Verify(path);
    EXPECT_TRUE(v.whole) << v.problem;
    EXPECT_EQ(v.versions, n);
}

TEST(History, TheChainCheckFindsAnEditedOrDeletedVersion) {
    struct Case {
        const char* what;
        const char* statement;   // over the versions of the test's file
        long long firstBad;
    } cases[] = {
        {"one byte of a content", "UPDATE versions SET content = CAST(substr(content, 1, 99) || 'X' ||"
                                  " substr(content, 101) AS BLOB) WHERE number = 2", 2},
        {"the user", "UPDATE versions SET user = 'someone else' WHERE number = 1", 1},
        {"the time", "UPDATE versions SET time = '2020-01-01T00:00:00Z' WHERE number = 3", 3},
        {"the changed count", "UPDATE versions SET changed = 0 WHERE number = 4", 4},
        {"a deleted version", "DELETE FROM versions WHERE number = 2", 2},
        {"a renumbered version", "DELETE FROM versions WHERE number = 4; "
                                 "UPDATE versions SET number = 4 WHERE number = 5", 4},
        {"a recomputed hash", "UPDATE versions SET hash = '00' WHERE number = 0", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir / "r1.fdz";
        WriteAll(path, RecordBytes(0));
        for (unsigned n = 1; n <= 5; ++n) ASSERT_TRUE(SaveAndRecord(path, RecordBytes(n), "fdz enable").ok);
        ASSERT_TRUE(Verify(path).whole) << c.what;
        Tamper(dir / hist::kDatabaseName, c.statement);
        const hist::Verdict v = Verify(path);
        EXPECT_FALSE(v.whole) << c.what;
        EXPECT_EQ(v.firstBad, c.firstBad) << c.what << ": " << v.problem;
        EXPECT_FALSE(v.problem.empty()) << c.what;
    }
}

// The file column is a parameter: a path with quotes and SQL in it is just a name.
TEST(History, PathsAreDataNotSql) {
    TempDir dir;
    const std::string path = dir / "x'); DROP TABLE versions; --.fdz";
    ASSERT_TRUE(SaveAndRecord(path, RecordBytes(1), "fdz enable").ok);
    ASSERT_TRUE(SaveAndRecord(dir / "plain.fdz", RecordBytes(2), "fdz enable").ok);
    EXPECT_EQ(Versions(path).size(), 1u);
    EXPECT_EQ(Versions(dir / "plain.fdz").size(), 1u);
}

}  // namespace
