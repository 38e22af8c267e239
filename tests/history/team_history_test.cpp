// The team history on a PostgreSQL server: the server's chain is the embedded one's, engineers
// can only append, many writers keep one chain, the outbox carries saves over an outage, a
// folder's history is pushed once, and a recorder's history is one whatever the path.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>
#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "history/chain.h"
#include "history/outbox.h"
#include "history/pq.h"
#include "history/stores.h"
#include "support/run_fdz.h"
#include "support/silent_server.h"
#include "support/settings_record.h"
#include "support/station_builder.h"
#include "support/team_server.h"
#include "support/temp_dir.h"

namespace {

namespace hist = qb3fdz::history;
using qb3fdz_test::TeamDatabase;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;
using qb3fdz_test::ReadAll;

std::string RecordBytes(unsigned n) {
    QB3_FDZ rec = qb3fdz::test::ValidSettings(1, 1);
    std::memcpy(rec.reserved4, &n, sizeof n);
    return qb3fdz::test::SettingsBytes(rec);
}

// A recorder's configuration next to each settings file of a folder.
void WriteStation(const std::string& scff, const std::string& station, const std::string& recorder) {
    CSCFFile cfg;
    qb3fdz::test::StationBuilder(cfg).Dsps(1, 1).Station(station, recorder);
    ASSERT_TRUE(cfg.Save(scff)) << scff;
}

// The state folder of the outbox, and nothing else of the user's, for as long as it lives.
class StateHome {
public:
    explicit StateHome(const std::string& folder) {
        if (const char* old = std::getenv("XDG_STATE_HOME")) m_old = old, m_had = true;
        ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    ~StateHome() {
        if (m_had) ::setenv("XDG_STATE_HOME", m_old.c_str(), 1);
        else ::unsetenv("XDG_STATE_HOME");
    }

private:
    std::string m_old;
    bool m_had = false;
};

hist::Recorded SaveAndRecord(hist::Store& store, const std::string& path, const std::string& bytes,
                             const std::string& origin = "fdz enable") {
    const hist::Prior before = hist::Prior::Of(path);
    WriteAll(path, bytes);
    return store.Record(path, before, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), origin);
}

std::vector<hist::Version> Listed(hist::Store& store, const std::string& path) {
    std::string error;
    auto v = store.Open(path, error);
    EXPECT_TRUE(v) << error;
    std::vector<hist::Version> out;
    if (v) {
        EXPECT_TRUE(v->List(out, error)) << error;
    }
    return out;
}

class TeamHistory : public ::testing::Test {
protected:
    void SetUp() override {
        QB3FDZ_NEED_TEAM_SERVER(db);
        WriteStation(dir / "r1.scff", "江南站", "1#录波器");
        WriteAll(path, RecordBytes(0));
    }
    TeamDatabase db;
    TempDir dir, state;
    StateHome home{state.path()};
    std::string path = dir / "r1.fdz";
};

// The server numbers and hashes each version in its recording function: the hash is the one
// the embedded history's chain gives for the same version, field for field.
TEST_F(TeamHistory, TheServersHashIsTheChainHashOfTheSameVersion) {
    auto store = hist::ServerStore(db.As("alice"));
    ASSERT_TRUE(SaveAndRecord(*store, path, RecordBytes(1), "window").ok);
    ASSERT_TRUE(SaveAndRecord(*store, path, RecordBytes(2)).ok);
    std::string error;
    auto versions = store->Open(path, error);
    ASSERT_TRUE(versions) << error;
    std::string previous;
    for (long long n = 0; n < 3; ++n) {
        hist::Version v;
        ASSERT_TRUE(versions->Get(n, v, error)) << error;
        EXPECT_EQ(v.hash, hist::ChainHash(previous, v)) << "version " << n;
        EXPECT_EQ(v.databaseUser, "alice");
        EXPECT_EQ(v.file, path);
        previous = v.hash;
    }
    hist::Version found;
    ASSERT_TRUE(versions->Get(0, found, error));
    EXPECT_EQ(found.origin, "found");
    EXPECT_EQ(std::string(found.content.begin(), found.content.end()), RecordBytes(0));
}

// An engineer's role reads and appends through the function, and nothing else: no change, no
// deletion, no row of its own, no forged database user.
TEST_F(TeamHistory, TheEngineersRoleCannotChangeDeleteOrInsertVersions) {
    auto store = hist::ServerStore(db.As("alice"));
    ASSERT_TRUE(SaveAndRecord(*store, path, RecordBytes(1)).ok);
    const char* refused[] = {
        "UPDATE versions SET os_user = 'someone else'",
        "DELETE FROM versions",
        "TRUNCATE versions",
        "INSERT INTO versions (station, recorder, number, file, time, os_user, host, origin, hash, content, db_user)"
        " VALUES ('江南站', '1#录波器', 2, 'x', 'x', 'x', 'x', 'x', 'x', '\\x00', 'bob')",
        "UPDATE qb3fdz_recorders SET head = 0",
        "DELETE FROM qb3fdz_recorders",
        "DROP TABLE versions",
        "ALTER TABLE versions DISABLE TRIGGER ALL",
        "CREATE OR REPLACE FUNCTION qb3fdz_append() RETURNS void LANGUAGE sql AS 'SELECT 1'",
    };
    for (const char* sql : refused) {
        std::string error;
        EXPECT_FALSE(db.Run(sql, &error, "alice")) << sql;
        EXPECT_TRUE(error.find("permission denied") != std::string::npos || error.find("must be owner") != std::string::npos)
            << sql << ": " << error;
    }
    // Someone outside the engineers' role cannot even append.
    std::string error;
    EXPECT_FALSE(db.Run("SELECT qb3fdz_append('a', 'b', NULL, NULL, 'f', 't', 'u', 'h', 'o', '', NULL, '\\x00', NULL)",
                        &error, "outsider"));
    EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
    // What alice appends is hers, whatever user the client reports.
    ASSERT_TRUE(db.Run("SELECT qb3fdz_append('江南站', '1#录波器', NULL, 1, 'f', 't', 'bob', 'h', 'o', '', NULL,"
                       " '\\x00', NULL)", &error, "alice")) << error;
    qb3fdz::history::pq::Result rows;
    ASSERT_TRUE(db.Run("SELECT os_user, db_user FROM versions WHERE number = 2", &error, "bob", &rows)) << error;
    ASSERT_EQ(rows.Rows(), 1);
    EXPECT_EQ(rows.Text(0, 0), "bob");
    EXPECT_EQ(rows.Text(0, 1), "alice");
    const hist::Verdict verdict = [&] {
        hist::Verdict v;
        auto versions = store->Open(path, error);
        EXPECT_TRUE(versions && versions->Verify(v, error)) << error;
        return v;
    }();
    EXPECT_TRUE(verdict.whole) << verdict.problem;
    EXPECT_EQ(verdict.versions, 3u);
}

// Eight programs saving one recorder's file at once, a hundred saves each: every save gets
// its version, the numbers have no gaps, and the chain is whole.
TEST_F(TeamHistory, EightWritersOfAHundredSavesKeepOneLinearChain) {
    constexpr int kWriters = 8, kSaves = 100;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // One connection for each writer's saves (a command has one for its save): the
            // writers meet at the recorder's head, not at the server's start of a session.
            auto store = hist::ServerStore(db.As(w % 2 ? "alice" : "bob"));
            int failures = 0;
            for (int s = 0; s < kSaves; ++s) {
                const hist::Recorded r = SaveAndRecord(*store, path, RecordBytes(1000 * (w + 1) + s));
                if (!r.ok) std::fprintf(stderr, "writer %d, save %d: %s\n", w, s, r.error.c_str());
                failures += !r.ok;
            }
            ::_exit(failures ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed to record";
    }
    auto store = hist::ServerStore(db.As("alice"));
    const std::vector<hist::Version> v = Listed(*store, path);
    ASSERT_EQ(v.size(), 1u + kWriters * kSaves);
    EXPECT_EQ(v[0].origin, "found");
    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i].number, static_cast<long long>(i));
    const qb3fdz_test::FdzRun verify =
        qb3fdz_test::RunFdz("history " + path + " --verify", "QB3FDZ_HISTORY='" + db.As("alice") + "'");
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("history whole, 801 versions"), std::string::npos) << verify.out;
}

// The server out of reach while a program saves, then back: every save stands, waits in the
// outbox in order, and reaches the server once with the next program, with its own time.
TEST_F(TeamHistory, SavesWhileTheServerIsDownArriveInOrderWithTheNextProgram) {
    // The server's socket is reached through a link that the test takes away and puts back.
    const std::string socketFolder = db.base.substr(5, db.base.find(' ') - 5);
    const std::string link = dir / "socket";
    ASSERT_EQ(::symlink(socketFolder.c_str(), link.c_str()), 0);
    const std::string conninfo = "host=" + link + db.base.substr(db.base.find(' ')) + " dbname=" + db.name + " user=alice";
    auto save = [&](unsigned n) {
        auto store = hist::ServerStore(conninfo);
        return SaveAndRecord(*store, path, RecordBytes(n));
    };
    ASSERT_TRUE(save(1).ok);
    ASSERT_EQ(::unlink(link.c_str()), 0);   // down
    for (unsigned n = 2; n <= 6; ++n) {
        const hist::Recorded r = save(n);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.queued) << r.error;
        EXPECT_EQ(r.place.database, hist::outbox::Path());
        EXPECT_EQ(ReadAll(path), RecordBytes(n)) << "the save stands";
    }
    EXPECT_EQ(qb3fdz::GbkToUtf8(hist::ChineseReasonOf(save(7))),
              "无法连接修改记录服务器，此版本暂存在待发送队列 " + hist::outbox::Path() + "，下次连接时发送");
    {
        // Listed while down: the pending versions, marked, after what the server had.
        auto store = hist::ServerStore(conninfo);
        std::string error;
        auto versions = store->Open(path, error);
        ASSERT_TRUE(versions) << error;
        EXPECT_EQ(versions->Pending().size(), 6u);
        const qb3fdz_test::FdzRun r = qb3fdz_test::RunFdz(
            "history " + path, "XDG_STATE_HOME=" + state.path() + " QB3FDZ_HISTORY='" + conninfo + "'");
        EXPECT_NE(r.out.find("\n     ?  "), std::string::npos) << r.out;   // not numbers the server may not give
        EXPECT_EQ(r.out.find("\n     2  "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("(pending: in the outbox)"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("6 versions are not yet on the server"), std::string::npos) << r.err;
    }
    ASSERT_EQ(::symlink(socketFolder.c_str(), link.c_str()), 0);   // up again
    ASSERT_TRUE(save(8).ok);   // sends the outbox first, then itself
    auto store = hist::ServerStore(conninfo);
    std::string error;
    auto versions = store->Open(path, error);
    ASSERT_TRUE(versions) << error;
    EXPECT_TRUE(versions->Pending().empty());
    std::vector<hist::Version> listed;
    ASSERT_TRUE(versions->List(listed, error));
    ASSERT_EQ(listed.size(), 9u);   // found, then 1 to 8, each once
    for (unsigned n = 0; n <= 8; ++n) {
        hist::Version v;
        ASSERT_TRUE(versions->Get(n, v, error)) << error;
        EXPECT_EQ(std::string(v.content.begin(), v.content.end()), RecordBytes(n)) << "version " << n;
    }
    hist::Verdict verdict;
    ASSERT_TRUE(versions->Verify(verdict, error));
    EXPECT_TRUE(verdict.whole) << verdict.problem;
    std::vector<hist::Outgoing> left;
    ASSERT_TRUE(hist::outbox::Waiting(hist::pq::Display(conninfo), left, error));
    EXPECT_TRUE(left.empty());
}

// A version sent twice (its answer lost) is recorded once: the outbox's token names it.
TEST_F(TeamHistory, AVersionSentAgainIsRecordedOnce) {
    hist::Outgoing o;
    o.server = hist::pq::Display(db.As("alice"));
    o.station = "江南站";
    o.recorder = "1#录波器";
    o.token = "token-1";
    o.version.file = path;
    o.version.time = "2026-12-18T01:02:03Z";
    o.version.user = "engineer";
    o.version.host = "laptop";
    o.version.origin = "fdz empty";
    const std::string bytes = RecordBytes(5);
    o.version.content.assign(bytes.begin(), bytes.end());
    std::string error;
    ASSERT_TRUE(hist::outbox::Add(o, error)) << error;
    ASSERT_TRUE(hist::outbox::Add(o, error)) << error;   // as if sent, then kept again
    auto store = hist::ServerStore(db.As("alice"));
    auto versions = store->Open(path, error);
    ASSERT_TRUE(versions) << error;
    std::vector<hist::Version> listed;
    ASSERT_TRUE(versions->List(listed, error));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].time, "2026-12-18T01:02:03Z");   // the save's time, not the sending's
    EXPECT_EQ(listed[0].user, "engineer");
}

// --push copies a folder's embedded history, checked and whole, keeping every field; twice
// gives no duplicates, and the embedded history stays as it was.
TEST_F(TeamHistory, PushingTheEmbeddedHistoryTwiceMakesNoDuplicates) {
    auto embedded = hist::EmbeddedStore();
    ASSERT_TRUE(SaveAndRecord(*embedded, path, RecordBytes(1), "fdz defaults").ok);
    ASSERT_TRUE(SaveAndRecord(*embedded, path, RecordBytes(2), "window").ok);
    const std::vector<hist::Version> before = Listed(*embedded, path);
    const std::string database = ReadAll(dir / hist::kDatabaseName);
    const std::string env = "XDG_STATE_HOME=" + state.path() + " QB3FDZ_HISTORY='" + db.As("alice") + "'";
    qb3fdz_test::FdzRun r = qb3fdz_test::RunFdz("history " + path + " --push", env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("3 versions pushed"), std::string::npos) << r.out;
    r = qb3fdz_test::RunFdz("history " + path + " --push", env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("0 versions pushed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 already there"), std::string::npos) << r.out;

    auto server = hist::ServerStore(db.As("alice"));
    const std::vector<hist::Version> pushed = Listed(*server, path);
    ASSERT_EQ(pushed.size(), before.size());
    for (std::size_t i = 0; i < pushed.size(); ++i) {
        EXPECT_EQ(pushed[i].number, before[i].number);
        EXPECT_EQ(pushed[i].time, before[i].time);
        EXPECT_EQ(pushed[i].user, before[i].user);
        EXPECT_EQ(pushed[i].host, before[i].host);
        EXPECT_EQ(pushed[i].origin, before[i].origin);
        EXPECT_EQ(pushed[i].changed, before[i].changed);
    }
    EXPECT_EQ(qb3fdz_test::RunFdz("history " + path + " --verify", env).status, 0);
    EXPECT_EQ(ReadAll(dir / hist::kDatabaseName), database) << "the embedded history is left as it was";
    // Without a team history chosen there is nothing to push to.
    EXPECT_EQ(qb3fdz_test::RunFdz("history " + path + " --push", "QB3FDZ_HISTORY=sqlite").status, 2);
}

// The key is the recorder: the same folder by another path (a link, a bind mount) shares the
// history; a second recorder in the same folder has its own; a configuration without names is
// refused with that reason.
TEST_F(TeamHistory, TheRecorderIsTheKeyWhateverThePath) {
    auto store = hist::ServerStore(db.As("alice"));
    ASSERT_TRUE(SaveAndRecord(*store, path, RecordBytes(1)).ok);
    TempDir other;
    const std::string linked = other / "linked";
    ASSERT_EQ(::symlink(dir.path().c_str(), linked.c_str()), 0);
    ASSERT_TRUE(SaveAndRecord(*store, linked + "/r1.fdz", RecordBytes(2)).ok);
    EXPECT_EQ(Listed(*store, linked + "/r1.fdz").size(), 3u);
    if (::geteuid() == 0) {
        const std::string mounted = other / "mounted";
        ASSERT_EQ(::mkdir(mounted.c_str(), 0755), 0);
        if (::mount(dir.path().c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            ASSERT_TRUE(SaveAndRecord(*store, mounted + "/r1.fdz", RecordBytes(3)).ok);
            const std::vector<hist::Version> v = Listed(*store, mounted + "/r1.fdz");
            ::umount(mounted.c_str());
            ASSERT_EQ(v.size(), 4u);
            EXPECT_EQ(v[3].file, mounted + "/r1.fdz");   // where it was saved, for people
        } else {
            std::printf("bind mount not allowed here (%s): the link stands for it\n", std::strerror(errno));
        }
    }
    EXPECT_EQ(Listed(*store, path).size(), ::geteuid() == 0 ? 4u : 3u);   // (3 without the mount)
    // A save made with another configuration (fdz --config) is listed with the file's versions.
    {
        CSCFFile another;
        qb3fdz::test::StationBuilder(another).Dsps(1, 1).Station("江南站", "9#录波器");
        const std::string bytes = RecordBytes(4);
        const hist::Prior before = hist::Prior::Of(path);
        WriteAll(path, bytes);
        ASSERT_TRUE(store->Record(path, before, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), "fdz enable",
                                  {}, &another).ok);
        EXPECT_EQ(Listed(*store, path).size(), ::geteuid() == 0 ? 5u : 4u);
    }

    WriteStation(dir / "r2.scff", "江南站", "2#录波器");
    ASSERT_TRUE(SaveAndRecord(*store, dir / "r2.fdz", RecordBytes(9)).ok);
    EXPECT_EQ(Listed(*store, dir / "r2.fdz").size(), 1u);

    WriteStation(dir / "r3.scff", "", "");
    const hist::Recorded r = SaveAndRecord(*store, dir / "r3.fdz", RecordBytes(9));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.queued);
    EXPECT_NE(r.error.find("names no station"), std::string::npos) << r.error;
}

// A password in the connection string is never shown, not even in libpq's own errors.
TEST_F(TeamHistory, APasswordNeverAppearsInAnyOutput) {
    WriteAll(dir / "r1.scff", ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff"));
    WriteAll(path, ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.fdz"));
    for (const std::string& conninfo : {std::string("host=") + (dir / "nowhere") + " dbname=x user=alice password=Secr3tPw",
                                        std::string("postgresql://alice:Secr3tPw@localhost:1/x"),
                                        db.As("nobody") + " password=Secr3tPw"}) {
        const std::string env = "XDG_STATE_HOME=" + state.path() + " QB3FDZ_HISTORY='" + conninfo + "'";
        for (const char* command : {"enable", "history", "history --verify"}) {
            std::string args = command;
            args.insert(args.find(' ') == std::string::npos ? args.size() : args.find(' '), " " + path);
            const qb3fdz_test::FdzRun r = qb3fdz_test::RunFdz(args, env);
            EXPECT_EQ(r.out.find("Secr3tPw"), std::string::npos) << args << "\n" << r.out;
            EXPECT_EQ(r.err.find("Secr3tPw"), std::string::npos) << args << "\n" << r.err;
        }
    }
}

// A server that does not answer costs a few seconds, not the program: the save stands and its
// version waits in the outbox. (The bound checked is far above the waits: a hang, not a speed.)
TEST(TeamHistoryWaits, AServerThatDoesNotAnswerCostsSecondsAndTheVersionWaitsInTheOutbox) {
    for (const bool answersLogin : {false, true}) {
        SCOPED_TRACE(answersLogin ? "silent after the login" : "silent from the start");
        TempDir dir, state, socketFolder;
        StateHome home{state.path()};
        WriteStation(dir / "r1.scff", "江南站", "1#录波器");
        const std::string path = dir / "r1.fdz";
        WriteAll(path, RecordBytes(0));
        qb3fdz_test::SilentServer server(socketFolder.path(), answersLogin);
        ASSERT_TRUE(server.Ok());
        auto store = hist::ServerStore("host=" + socketFolder.path() + " port=5432 dbname=team user=alice");
        const auto start = std::chrono::steady_clock::now();
        const hist::Recorded r = SaveAndRecord(*store, path, RecordBytes(1));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(30));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.queued) << r.error;
        EXPECT_EQ(ReadAll(path), RecordBytes(1)) << "the save stands";
        std::vector<hist::Outgoing> waiting;
        std::string error;
        ASSERT_TRUE(hist::outbox::Waiting(hist::pq::Display("host=" + socketFolder.path() +
                                                            " port=5432 dbname=team user=alice"),
                                          waiting, error))
            << error;
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(std::string(waiting[0].version.content.begin(), waiting[0].version.content.end()), RecordBytes(1));
    }
}

// A statement the server itself ends for taking too long counts as the server out of reach.
TEST_F(TeamHistory, AStatementThatTakesTooLongCountsAsTheServerOutOfReach) {
    hist::pq::Conn c;
    ASSERT_TRUE(c.Connect(db.As("alice"))) << c.Error();
    EXPECT_FALSE(c.Exec("SELECT pg_catalog.pg_sleep(30)"));
    EXPECT_TRUE(c.Unreachable()) << c.Error() << " " << c.SqlState();
}

}  // namespace
