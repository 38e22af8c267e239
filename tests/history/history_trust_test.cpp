// A history that others could have planted, damaged or swapped: which ones are believed, what
// a save does with one that is not, and the history staying whole in its main file; group
// folders sharing one history; a folder copied elsewhere keeping its history, and the older
// form converted on its first use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>

#include "history/chain.h"
#include "support/as_user.h"
#include "support/run_fdz.h"
#include "support/settings_record.h"
#include "support/temp_dir.h"

namespace {

namespace hist = qb3fdz::history;
using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

std::string RecordBytes(unsigned n) {
    QB3_FDZ rec = qb3fdz::test::ValidSettings(1, 1);
    std::memcpy(rec.reserved4, &n, sizeof n);
    return qb3fdz::test::SettingsBytes(rec);
}

hist::Recorded SaveAndRecord(const std::string& path, const std::string& bytes) {
    const hist::Prior before = hist::Prior::Of(path);
    WriteAll(path, bytes);
    return hist::RecordSave(path, before, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), "fdz enable");
}

std::size_t VersionCount(const std::string& path, std::string* error = nullptr) {
    std::string why;
    auto h = hist::History::Open(path, why);
    if (error) *error = why;
    std::vector<hist::Version> v;
    return h && h->List(v, why) ? v.size() : 0;
}

bool Whole(const std::string& path) {
    std::string error;
    auto h = hist::History::Open(path, error);
    hist::Verdict v;
    return h && h->Verify(v, error) && v.whole;
}

// Runs statements on a database as someone writing it by hand (no defensive mode).
void Exec(const std::string& database, const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

long long UserVersion(const std::string& database) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    long long v = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
}

// Versions in a database file read alone, without its WAL.
long long VersionsInMainFile(const std::string& database, const std::string& folder) {
    const std::string copy = folder + "/alone.sqlite";
    std::filesystem::remove(copy);
    std::filesystem::copy_file(database, copy);
    sqlite3* db = nullptr;
    sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM versions", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// What lies at the history's place before the save: each case must be refused as not trusted,
// nothing written into it or through it, the save standing, and reading it said as such.
TEST(HistoryTrust, AHistoryThatCannotBeBelievedRecordsNothing) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&, const std::string& db, const std::string& victim)> plant;
        bool needsRoot;
        const char* says;
        bool versionDamaged = false;   // the history opens; the version is refused where it is read
    };
    const Case cases[] = {
        {"a symbolic link to another file", [](const TempDir&, const std::string& db, const std::string& victim) {
             ASSERT_EQ(::symlink(victim.c_str(), db.c_str()), 0);
         }, false, "symbolic link"},
        {"a dangling symbolic link", [](const TempDir& dir, const std::string& db, const std::string&) {
             ASSERT_EQ(::symlink((dir / "made-by-the-save").c_str(), db.c_str()), 0);
         }, false, "symbolic link"},
        {"a FIFO", [](const TempDir&, const std::string& db, const std::string&) {
             ASSERT_EQ(::mkfifo(db.c_str(), 0666), 0);
         }, false, "not a regular file"},
        {"a WAL that is a link", [](const TempDir& dir, const std::string& db, const std::string& victim) {
             SaveAndRecord(dir / "r1.fdz", RecordBytes(7));
             ::unlink((db + "-wal").c_str());
             ASSERT_EQ(::symlink(victim.c_str(), (db + "-wal").c_str()), 0);
         }, false, "symbolic link"},
        {"another user's history", [](const TempDir& dir, const std::string& db, const std::string&) {
             SaveAndRecord(dir / "r1.fdz", RecordBytes(7));
             for (const char* s : {"", "-wal", "-shm"}) (void)::chown((db + s).c_str(), qb3fdz_test::kUserA, qb3fdz_test::kUserA);
         }, true, "belongs to"},
        {"a trigger that drops every version", [](const TempDir& dir, const std::string& db, const std::string&) {
             SaveAndRecord(dir / "r1.fdz", RecordBytes(7));
             Exec(db, "CREATE TRIGGER swallow BEFORE INSERT ON versions BEGIN SELECT RAISE(IGNORE); END");
         }, false, "trigger swallow"},
        {"a view beside the versions", [](const TempDir& dir, const std::string& db, const std::string&) {
             SaveAndRecord(dir / "r1.fdz", RecordBytes(7));
             Exec(db, "CREATE VIEW latest AS SELECT * FROM versions");
         }, false, "view latest"},
        {"a versions table of another shape", [](const TempDir&, const std::string& db, const std::string&) {
             Exec(db, "CREATE TABLE versions (key, file, number, time, user, host, origin, host_text, changed, hash,"
                      " content, id INTEGER PRIMARY KEY); PRAGMA user_version = 2");
         }, false, "schema"},
        {"a version numbered at the limit", [](const TempDir& dir, const std::string& db, const std::string&) {
             SaveAndRecord(dir / "r1.fdz", RecordBytes(7));
             Exec(db, "UPDATE versions SET number = 9223372036854775807");
         }, false, "number", true},
        {"a version above 64 KB", [](const TempDir& dir, const std::string& db, const std::string&) {
             SaveAndRecord(dir / "r1.fdz", RecordBytes(7));
             Exec(db, "UPDATE versions SET content = zeroblob(65537)");
         }, false, "larger than a settings file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !qb3fdz_test::CanSwitchUsers()) continue;
        TempDir dir, elsewhere;
        const std::string db = dir / hist::kDatabaseName;
        const std::string victim = elsewhere / "app.db";
        WriteAll(victim, "the victim's own file");
        c.plant(dir, db, victim);
        const std::string path = dir / "r1.fdz";
        const auto start = std::chrono::steady_clock::now();
        const hist::Recorded r = SaveAndRecord(path, RecordBytes(8));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no hang on the history";
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.failure.notTrusted) << r.error;
        EXPECT_FALSE(r.place.fallback) << "a history not trusted is said, not passed over";
        EXPECT_NE(r.error.find("not trusted"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        EXPECT_EQ(ReadAll(path), RecordBytes(8)) << "the save stands";
        EXPECT_EQ(ReadAll(victim), "the victim's own file");
        EXPECT_FALSE(std::filesystem::exists(dir / "made-by-the-save"));
        std::string error;
        auto h = hist::History::Open(path, error);
        if (!c.versionDamaged) {
            EXPECT_FALSE(h);
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(h) << error;
        hist::Verdict v;
        ASSERT_TRUE(h->Verify(v, error)) << error;
        EXPECT_FALSE(v.whole);
        hist::Version version;
        EXPECT_FALSE(h->Get(0, version, error) && version.content.size() > 65536) << "never read whole";
    }
}

// Histories that are believed: this user's, root's, the settings file's owner's, and one that
// the folder's group shares.
TEST(HistoryTrust, TheOwnersAndTheFoldersGroupAreBelieved) {
    if (!qb3fdz_test::CanSwitchUsers()) GTEST_SKIP() << "needs root to give files to other users";
    using qb3fdz_test::kSharedGroup;
    using qb3fdz_test::kUserA;
    using qb3fdz_test::kUserB;
    const struct {
        const char* what;
        uid_t fileOwner, historyOwner;
        gid_t historyGroup;
        mode_t historyMode;
    } cases[] = {
        {"the file's owner's history", kUserA, kUserA, kUserA, 0666},
        {"root's history", kUserB, 0, 0, 0666},
        {"a history the folder's group shares", kUserB, kUserA, kSharedGroup, 0664},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(::chown(dir.path().c_str(), 0, kSharedGroup), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 02777), 0);
        const std::string path = dir / "r1.fdz";
        const std::string db = dir / hist::kDatabaseName;
        ASSERT_TRUE(SaveAndRecord(path, RecordBytes(1)).ok);
        for (const char* s : {"", "-wal", "-shm"}) {
            ASSERT_EQ(::chown((db + s).c_str(), c.historyOwner, c.historyGroup), 0);
            ASSERT_EQ(::chmod((db + s).c_str(), c.historyMode), 0);
        }
        ASSERT_EQ(::chown(path.c_str(), c.fileOwner, kSharedGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        const int status = qb3fdz_test::RunAs(kUserB, [&] {
            const hist::Recorded r = SaveAndRecord(path, RecordBytes(2));
            if (!r.ok) std::fprintf(stderr, "%s\n", r.error.c_str());
            return r.ok && !r.place.fallback ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(VersionCount(path), 2u);
    }
}

// Members of a group folder record into the one history: it takes the folder's group and the
// settings file's group permissions, its -wal and -shm files too.
TEST(HistoryTrust, MembersOfAGroupFolderShareOneHistory) {
    if (!qb3fdz_test::CanSwitchUsers()) GTEST_SKIP() << "needs root to create the group folder";
    using qb3fdz_test::kSharedGroup;
    TempDir top;
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    const std::string folder = top / "station";
    ASSERT_EQ(::mkdir(folder.c_str(), 0), 0);
    ASSERT_EQ(::chown(folder.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    const std::string path = folder + "/r1.fdz";
    const std::string db = folder + "/" + hist::kDatabaseName;
    // Each member saves in turn with a umask that gives the group nothing.
    unsigned n = 0;
    for (uid_t member : {qb3fdz_test::kUserA, qb3fdz_test::kUserB, qb3fdz_test::kUserA}) {
        ++n;
        const int status = qb3fdz_test::RunAs(member, [&] {
            ::umask(077);
            if (n == 1) {
                WriteAll(path, RecordBytes(0));
                ::chmod(path.c_str(), 0664);
            }
            const hist::Recorded r = SaveAndRecord(path, RecordBytes(n));
            if (!r.ok || r.place.fallback) std::fprintf(stderr, "%s %s\n", r.error.c_str(), r.place.reason.c_str());
            return r.ok && !r.place.fallback ? 0 : 1;
        });
        ASSERT_EQ(status, 0) << "member " << member;
    }
    for (const char* s : {"", "-wal", "-shm"}) {
        struct stat st;
        ASSERT_EQ(::stat((db + s).c_str(), &st), 0) << s;
        EXPECT_EQ(st.st_gid, kSharedGroup) << s;
        EXPECT_EQ(st.st_mode & 0070, 0060u) << s;
    }
    EXPECT_EQ(VersionCount(path), 4u);   // found, then one per save
    EXPECT_TRUE(Whole(path));
}

// After every recording and every reading, the main file alone holds every version: removing
// the WAL loses none, and a copy of the main file has them all.
TEST(HistoryTrust, TheMainFileHoldsEveryVersionAfterEachCommand) {
    TempDir dir, copies;
    const std::string path = dir / "r1.fdz";
    const std::string db = dir / hist::kDatabaseName;
    WriteAll(path, RecordBytes(0));
    for (unsigned n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(SaveAndRecord(path, RecordBytes(n)).ok);
        EXPECT_EQ(VersionsInMainFile(db, copies.path()), n + 1) << "a copy of the main file alone";
        EXPECT_EQ(UserVersion(db), 2);
        if (n % 2) ::unlink((db + "-wal").c_str());
        EXPECT_EQ(VersionCount(path), n + 1);
        EXPECT_TRUE(Whole(path));
    }
    // A WAL that another program left unchecked is copied in by a command that only reads.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persist = 1;
    sqlite3_file_control(other, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO versions (key, file, number, time, user, host, origin, changed, hash,"
                                  " content) SELECT 'r9.fdz', file, 0, time, user, host, origin, changed, hash,"
                                  " content FROM versions WHERE number = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_EQ(VersionsInMainFile(db, copies.path()), 7);
    EXPECT_EQ(VersionCount(path), 7u);
    EXPECT_EQ(VersionsInMainFile(db, copies.path()), 8) << "the other program's version copied in";
}

// Another program holds the history's write lock and does not let go: the save stands, the
// failure to record is said, and the wait is seconds, not minutes.
TEST(HistoryTrust, AHeldHistoryLockCostsSecondsAndTheSaveStands) {
    TempDir dir;
    const std::string path = dir / "r1.fdz";
    ASSERT_TRUE(SaveAndRecord(path, RecordBytes(1)).ok);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        sqlite3* db = nullptr;
        sqlite3_open((dir / hist::kDatabaseName).c_str(), &db);
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        (void)::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char x;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    const hist::Recorded r = SaveAndRecord(path, RecordBytes(2));
    const auto waited = std::chrono::steady_clock::now() - start;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("locked"), std::string::npos) << r.error;
    EXPECT_LE(waited, std::chrono::seconds(10));
    EXPECT_EQ(ReadAll(path), RecordBytes(2));
    EXPECT_EQ(VersionCount(path), 1u);
    EXPECT_TRUE(SaveAndRecord(path, RecordBytes(3)).ok) << "once the lock is gone";
}

// A folder copied or moved elsewhere keeps its history: versions are keyed by the file's name.
TEST(HistoryTrust, ACopiedOrMovedFolderKeepsItsHistory) {
    TempDir top;
    const std::string a = top / "station", b = top / "copy", c = top / "moved";
    ASSERT_EQ(::mkdir(a.c_str(), 0755), 0);
    WriteAll(a + "/r1.fdz", RecordBytes(0));
    ASSERT_TRUE(SaveAndRecord(a + "/r1.fdz", RecordBytes(1)).ok);
    ASSERT_TRUE(SaveAndRecord(a + "/r2.fdz", RecordBytes(2)).ok);
    std::filesystem::copy(a, b, std::filesystem::copy_options::recursive);
    ASSERT_EQ(::rename(a.c_str(), c.c_str()), 0);
    for (const std::string& folder : {b, c}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(VersionCount(folder + "/r1.fdz"), 2u);
        EXPECT_EQ(VersionCount(folder + "/r2.fdz"), 1u);
        const hist::Recorded r = SaveAndRecord(folder + "/r1.fdz", RecordBytes(3));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.number, 2);   // the chain goes on
        EXPECT_TRUE(Whole(folder + "/r1.fdz"));
        std::string error;
        auto h = hist::History::Open(folder + "/r1.fdz", error);
        ASSERT_TRUE(h) << error;
        std::vector<hist::Version> v;
        ASSERT_TRUE(h->List(v, error));
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0].file, a + "/r1.fdz") << "each version keeps the path it was saved under";
        EXPECT_EQ(v[2].file, folder + "/r1.fdz");
    }
}

// A history of the older form (keyed by the whole path) is converted on its first use: every
// version stays, the chain stays whole, and the folder can then move. Two paths of one name
// (the folder moved before, and a history started again) keep both: the newer takes the name.
TEST(HistoryTrust, AnOlderHistoryIsConvertedOnItsFirstUse) {
    TempDir dir;
    const std::string db = dir / hist::kDatabaseName;
    Exec(db,
         "CREATE TABLE IF NOT EXISTS versions ( id INTEGER PRIMARY KEY, file TEXT NOT NULL, number INTEGER NOT NULL,"
         " time TEXT NOT NULL, user TEXT NOT NULL, host TEXT NOT NULL, origin TEXT NOT NULL,"
         " host_text TEXT NOT NULL DEFAULT '', changed INTEGER, hash TEXT NOT NULL, content BLOB NOT NULL,"
         " UNIQUE (file, number));"
         "CREATE INDEX IF NOT EXISTS versions_listing"
         " ON versions (file, number, time, user, host, origin, host_text, changed);"
         "PRAGMA user_version = 1; PRAGMA journal_mode=WAL;");
    const std::string here = dir / "r1.fdz", before = "/old/place/r1.fdz", other = dir / "r2.fdz";
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &s), SQLITE_OK);
    const auto add = [&](const std::string& file, long long number, const std::string& previous) {
        hist::Version v;
        v.file = file;
        v.number = number;
        v.time = "2026-12-18T21:55:0" + std::to_string(number) + "Z";
        v.user = "engineer";
        v.host = "station-pc";
        v.origin = "fdz enable";
        const std::string bytes = RecordBytes(static_cast<unsigned>(number) + (file == before ? 50 : 0));
        v.content.assign(bytes.begin(), bytes.end());
        v.hash = hist::ChainHash(previous, v);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(s, "INSERT INTO versions (file, number, time, user, host, origin, host_text, changed,"
                              " hash, content) VALUES (?, ?, ?, ?, ?, ?, '', NULL, ?, ?)", -1, &ins, nullptr);
        sqlite3_bind_text(ins, 1, v.file.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(ins, 2, v.number);
        const std::string* texts[] = {&v.time, &v.user, &v.host, &v.origin, &v.hash};
        int at = 3;
        for (const std::string* t : {texts[0], texts[1], texts[2], texts[3]}) sqlite3_bind_text(ins, at++, t->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 7, v.hash.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(ins, 8, v.content.data(), static_cast<int>(v.content.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(ins), SQLITE_DONE);
        sqlite3_finalize(ins);
        return v.hash;
    };
    std::string h = add(before, 0, "");
    add(before, 1, h);
    h = add(here, 0, "");
    h = add(here, 1, h);
    add(here, 2, h);
    add(other, 0, "");
    sqlite3_close(s);
    WriteAll(here, RecordBytes(2));

    EXPECT_EQ(VersionCount(here), 3u);   // the first use: a reading
    EXPECT_EQ(UserVersion(db), 2);
    EXPECT_TRUE(Whole(here));
    EXPECT_EQ(VersionCount(other), 1u);
    const hist::Recorded r = SaveAndRecord(here, RecordBytes(3));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.number, 3);
    EXPECT_TRUE(Whole(here));
    // The older path's versions are kept under that path.
    sqlite3* check = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &check), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(check, "SELECT count(*) FROM versions WHERE key = ?", -1, &q, nullptr);
    sqlite3_bind_text(q, 1, before.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 2);
    sqlite3_finalize(q);
    sqlite3_close(check);
}

// fdz over a planted or damaged history: a FIFO does not hang it, a field's control
// characters reach the terminal escaped, a version the load check refuses is not restored.
class HistoryTrustCommand : public ::testing::Test {
protected:
    void SetUp() override {
        WriteAll(path, ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.fdz"));
        WriteAll(dir / "s.scff", ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff"));
    }
    TempDir dir;
    std::string path = dir / "s.fdz";
};

TEST_F(HistoryTrustCommand, AFifoInPlaceOfTheHistoryIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir / hist::kDatabaseName).c_str(), 0666), 0);
    for (const char* command : {"history", "history --verify"}) {
        std::string args = command;
        args.insert(std::string("history").size(), " " + path);
        const qb3fdz_test::FdzRun r = qb3fdz_test::RunShell("timeout 20 " + std::string(QB3FDZ_BIN_DIR) + "/fdz " + args);
        EXPECT_NE(r.status, 124) << command << " hung";
        EXPECT_NE(r.status, 0) << command;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    }
    const qb3fdz_test::FdzRun r = qb3fdz_test::RunShell("timeout 20 " + std::string(QB3FDZ_BIN_DIR) + "/fdz enable " + path);
    EXPECT_EQ(r.status, 0) << "the save stands: " << r.err;
    EXPECT_NE(r.err.find("not trusted"), std::string::npos) << r.err;
}

// A file system that gives no locks (ENOLCK, injected into every lock on the history): the
// save stands and the failure is said at once, not after a loop of retries.
TEST_F(HistoryTrustCommand, NoLocksOnTheHistoryIsSaidAtOnce) {
    if (qb3fdz_test::RunShell("strace -f -qq -o /dev/null true").status != 0) GTEST_SKIP() << "strace cannot trace here";
    ASSERT_EQ(qb3fdz_test::RunFdz("enable " + path).status, 0);
    const std::string before = ReadAll(path);
    const auto start = std::chrono::steady_clock::now();
    // (LeakSanitizer cannot run under a tracer: off for the traced fdz of a sanitizer build)
    const qb3fdz_test::FdzRun r = qb3fdz_test::RunShell(
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P " + (dir / hist::kDatabaseName) +
        " -e trace=fcntl -e inject=fcntl:error=ENOLCK " + std::string(QB3FDZ_BIN_DIR) + "/fdz empty " + path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadAll(path), before) << "the save stands";
    EXPECT_NE(r.err.find("could not record it"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No locks available"), std::string::npos) << r.err;
}

TEST_F(HistoryTrustCommand, StoredControlCharactersArePrintedEscaped) {
    ASSERT_EQ(qb3fdz_test::RunFdz("enable " + path).status, 0);
    Exec(dir / hist::kDatabaseName,
         "UPDATE versions SET user = 'x' || char(27) || '[2J' || char(7) || 'y\\z', origin = 'a' || char(155) || 'b',"
         " host = 'h' || char(13) || 'i', host_text = 't' || char(10) || 'u'");
    for (const std::string& args : {"history " + path, "history " + path + " --show 1"}) {
        const qb3fdz_test::FdzRun r = qb3fdz_test::RunFdz(args);
        ASSERT_EQ(r.status, 0) << args << r.err;
        for (char c : r.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << args << ": " << int(c);
        EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
        EXPECT_NE(r.out.find("x\\x1b[2J\\x07y\\x5cz"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("a\\u009bb"), std::string::npos) << r.out;
    }
}

TEST_F(HistoryTrustCommand, RestoreRefusesAVersionTheLoadCheckRefuses) {
    // What the file held before its first recorded save is kept as it was: here bytes of a
    // settings file's size that are no settings file.
    hist::Prior found;
    found.existed = true;
    found.bytes.assign(6028, 0x7f);
    const std::string written = ReadAll(path);
    ASSERT_TRUE(hist::RecordSave(path, found, reinterpret_cast<const BYTE*>(written.data()), written.size(), "window").ok);
    const qb3fdz_test::FdzRun r = qb3fdz_test::RunFdz("restore " + path + " 0");   // the found bytes
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(ReadAll(path), written) << "nothing written";
}

TEST_F(HistoryTrustCommand, VerifyNamesTheHeadAndChecksOneWrittenDownBefore) {
    ASSERT_EQ(qb3fdz_test::RunFdz("enable " + path).status, 0);
    qb3fdz_test::FdzRun r = qb3fdz_test::RunFdz("history " + path + " --verify");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t at = r.out.find("newest version 1, hash ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string head = r.out.substr(at + 23, 64);
    ASSERT_EQ(qb3fdz_test::RunFdz("empty " + path).status, 0);
    r = qb3fdz_test::RunFdz("history " + path + " --verify --head " + head);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("leads to head " + head + " (version 1)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("newest version 2, hash "), std::string::npos) << r.out;
    // Rewritten whole by someone who may write the database: whole again, but not to the head.
    ASSERT_EQ(::unlink((dir / hist::kDatabaseName).c_str()), 0);
    ASSERT_EQ(qb3fdz_test::RunFdz("enable " + path).status, 0);
    r = qb3fdz_test::RunFdz("history " + path + " --verify --head " + head);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("does not lead to head"), std::string::npos) << r.out;
    EXPECT_EQ(qb3fdz_test::RunFdz("history " + path + " --verify --head abc").status, 2);
}

}  // namespace
