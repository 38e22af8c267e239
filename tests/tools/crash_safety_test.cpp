// Crash safety of saving by path: a child process (qb3fdz-save-loop) saves a settings file and
// a configuration in a loop and is killed with SIGKILL at random moments; after every kill
// each file is, byte for byte, the version of its last completed save or the version of the
// save that was under way, never a mix of the two, a part of one, or empty. The settings file
// has a second hard link, so that it is written in place: its contents are what the module's
// reader gives (the copy of the old bytes while one is left), and the file itself is old or
// new whenever no such copy is left.
// The settings file's history stays consistent with it: its chain is whole, every save the
// loop reported is in it, and it never holds a version that the file does not hold (yet).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>

#include "history/stores.h"
#include <qb3fdz/platform.h>
#include <qb3fdz/scffile.h>

#include "platform/file_safety.h"
#include "support/team_server.h"
#include "support/temp_dir.h"
#include "tools/save_contents.h"

namespace {

using Clock = std::chrono::steady_clock;
using qb3fdz::platform::detail::kCopyAsideMark;
using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;

const std::string kLoop = std::string(QB3FDZ_BIN_DIR) + "/qb3fdz-save-loop";

// A running save loop: its process and the read end of its standard output.
class SaveLoop {
public:
    SaveLoop(const std::string& dir, unsigned first, const char* mode = nullptr) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        const std::string firstText = std::to_string(first);
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls that are safe between fork and exec; the loop dies with the test.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(fds[1], STDOUT_FILENO);
            ::execl(kLoop.c_str(), kLoop.c_str(), dir.c_str(), firstText.c_str(), mode, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~SaveLoop() {
        Kill();
        if (m_out >= 0) ::close(m_out);
    }
    bool Started() const { return m_pid > 0 && m_out >= 0; }

    // Reads the loop's output until it has said "ready"; false after the timeout or at its end.
    bool WaitReady(std::chrono::milliseconds timeout) {
        const auto until = Clock::now() + timeout;
        while (m_text.find("ready\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
        }
        return true;
    }

    // Reads until the loop has reported count saves (or has ended, or the timeout passed).
    bool WaitSaves(std::size_t count, std::chrono::milliseconds timeout) {
        const auto until = Clock::now() + timeout;
        while (Saves().size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
        }
        return true;
    }

    // Kills the loop, reaps it, and reads what it wrote before it died.
    void Kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        while (m_out >= 0 && ReadSome(1000)) {
        }
    }

    // The save reports after "ready", in order ("f N", "s N", ...).
    std::vector<std::string> Saves() const {
        std::vector<std::string> lines;
        std::istringstream in(m_text);
        std::string line;
        bool ready = false;
        while (std::getline(in, line)) {
            if (in.eof()) break;   // a line without its end is not a report yet
            if (line == "ready") ready = true;
            else if (ready) lines.push_back(line);
        }
        return lines;
    }

private:
    // One read, waiting at most timeoutMs; false at the end of the output or on a timeout.
    bool ReadSome(int timeoutMs) {
        pollfd p{m_out, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n <= 0) return false;
        m_text.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
};

// One of the two files the loop saves and the versions it may hold.
struct Tracked {
    std::string path;
    char tag;                                 // 'f' settings, 's' configuration
    std::string (*bytes)(unsigned version);
    unsigned version;                         // what it held after the previous kill
};

// Kills after which a write in place had left its copy of the old bytes.
int g_oldBytesLeft = 0;

// Where the file's mark says its copy of the old bytes is ("1 SIZE HASH PATH"), or empty.
std::string CopyNamedByMark(const std::string& path) {
    char value[4096];
    const ssize_t n = ::getxattr(path.c_str(), kCopyAsideMark, value, sizeof value - 1);
    if (n <= 0) return {};
    const std::string text(value, static_cast<std::size_t>(n));
    const std::size_t slash = text.find('/');
    return slash == std::string::npos ? std::string() : text.substr(slash);
}

// Checks a file after the loop that started at version first was killed having reported m
// saves: save m (settings when m is even, the configuration when it is odd) was under way.
// Records the version found; fresh counts a file newer than the reports.
::testing::AssertionResult Settle(Tracked& t, unsigned first, unsigned m, int& fresh) {
    const unsigned completed = t.tag == 'f' ? (m + 1) / 2 : m / 2;
    const unsigned old = completed > 0 ? first + completed - 1 : t.version;
    const bool underWay = (t.tag == 'f') == (m % 2 == 0);
    const unsigned next = first + m / 2;
    const qb3fdz::platform::WholeFile read = qb3fdz::platform::ReadWholeFile(t.path, 1u << 20);
    const std::string onDisk(read.bytes.begin(), read.bytes.end());
    // The copy of the old bytes that an interrupted write in place leaves is the old version;
    // without one, the file itself holds what the reader gives.
    const std::string backupPath = CopyNamedByMark(t.path);
    // A copy killed while it was being written is not whole: the file was not touched yet, and
    // it is what the reader gives.
    const bool backup = !backupPath.empty() && ::access(backupPath.c_str(), F_OK) == 0 &&
                        ReadAll(backupPath) == t.bytes(old);
    g_oldBytesLeft += backup;
    if (!backup && ReadAll(t.path) != onDisk) return ::testing::AssertionFailure() << t.path << " differs from its reading";
    if (onDisk == t.bytes(old)) {
        t.version = old;
        return ::testing::AssertionSuccess();
    }
    if (underWay && onDisk == t.bytes(next)) {
        t.version = next;
        ++fresh;
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << t.path << " (" << onDisk.size() << " bytes) is neither version " << old
                                         << (underWay ? " nor version " + std::to_string(next) : std::string());
}

// The settings file's history after each kill. The loop numbers its versions in the record's
// bytes (save_contents.h), so each recorded content names the version it is.
class HistoryCheck {
public:
    explicit HistoryCheck(std::string path) : m_path(std::move(path)) {}

    // reported: the settings versions the killed loop reported (saved and recorded); onDisk:
    // the version the file holds now.
    ::testing::AssertionResult After(const std::vector<unsigned>& reported, unsigned onDisk, bool verifyChain) {
        namespace hist = qb3fdz::history;
        std::string error;
        auto h = hist::OpenChosen(m_path, error);
        if (!h) {
            if (m_seen == 0 && reported.empty()) return ::testing::AssertionSuccess();   // nothing recorded yet
            return ::testing::AssertionFailure() << "no history: " << error;
        }
        std::vector<hist::Version> listed;
        if (!h->List(listed, error)) return ::testing::AssertionFailure() << error;
        if (listed.size() < m_seen) return ::testing::AssertionFailure() << "recorded versions disappeared";
        for (std::size_t i = m_seen; i < listed.size(); ++i) {
            hist::Version v;
            if (!h->Get(static_cast<long long>(i), v, error)) return ::testing::AssertionFailure() << error;
            unsigned k = 0;
            if (v.content.size() != sizeof(QB3_FDZ)) return ::testing::AssertionFailure() << "a content of the wrong size";
            std::memcpy(&k, v.content.data() + offsetof(QB3_FDZ, reserved4), sizeof k);
            if (qb3fdz::test::SettingsBytes(save_loop::SettingsVersion(k)) != std::string(v.content.begin(), v.content.end()))
                return ::testing::AssertionFailure() << "version " << i << " is no settings version of the loop";
            if (m_last >= 0 && k <= static_cast<unsigned>(m_last))
                return ::testing::AssertionFailure() << "version " << i << " records " << k << " after " << m_last;
            m_last = k;
            m_recorded.insert(k);
        }
        m_seen = listed.size();
        for (unsigned r : reported)
            if (!m_recorded.count(r)) return ::testing::AssertionFailure() << "save " << r << " was reported, not recorded";
        if (m_last > static_cast<long long>(onDisk))
            return ::testing::AssertionFailure() << "the history holds " << m_last << ", the file only " << onDisk;
        if (m_last < static_cast<long long>(onDisk)) ++m_unrecorded;
        if (verifyChain) {
            hist::Verdict verdict;
            if (!h->Verify(verdict, error)) return ::testing::AssertionFailure() << error;
            if (!verdict.whole) return ::testing::AssertionFailure() << verdict.problem;
        }
        return ::testing::AssertionSuccess();
    }
    std::size_t Versions() const { return m_seen; }
    // Kills after which the file held a version its history had not recorded (yet).
    int Unrecorded() const { return m_unrecorded; }

private:
    std::string m_path;
    std::size_t m_seen = 0;
    long long m_last = -1;
    std::set<unsigned> m_recorded;
    int m_unrecorded = 0;
};

// The settings versions among a loop's reports ("f N").
std::vector<unsigned> SettingsReports(const std::vector<std::string>& saves) {
    std::vector<unsigned> out;
    for (const std::string& s : saves)
        if (s.size() > 2 && s[0] == 'f') out.push_back(static_cast<unsigned>(std::stoul(s.substr(2))));
    return out;
}

}  // namespace

TEST(CrashSafety, KilledSavesLeaveTheOldOrTheNewFileWhole) {
    ASSERT_EQ(::access(kLoop.c_str(), X_OK), 0) << kLoop << " is not built";
    TempDir dir;
    Tracked settings{dir / "station.fdz", 'f', &save_loop::SettingsBytes, 0};
    Tracked config{dir / "station.scff", 's', &save_loop::ConfigBytes, 0};
    HistoryCheck history(settings.path);

    // Version 0 of both files, saved by this process the same way.
    {
        CQB3FDZFile f;
        ASSERT_TRUE(qb3fdz::test::BindSettings(f, save_loop::SettingsVersion(0)));
        ASSERT_TRUE(f.WriteFile(settings.path));
        CSCFFile c;
        save_loop::ConfigVersion(c, 0);
        ASSERT_TRUE(c.Save(config.path));
        ASSERT_EQ(ReadAll(settings.path), settings.bytes(0));
        ASSERT_EQ(ReadAll(config.path), config.bytes(0));
    }
    // The second name of the settings file, in a folder of its own.
    const std::string linkPath = dir / "links/station.fdz";
    ASSERT_TRUE(std::filesystem::create_directory(dir / "links"));
    ASSERT_EQ(::link(settings.path.c_str(), linkPath.c_str()), 0);
    auto sameFile = [&] {
        struct stat a, b;
        return ::stat(settings.path.c_str(), &a) == 0 && ::stat(linkPath.c_str(), &b) == 0 && a.st_ino == b.st_ino &&
               a.st_nlink == 2;
    };

    // How long saves take here: the kills are spread over twice the first save of a fresh loop
    // (slower than the ones after it, and varying most on a busy machine: nothing is cached yet,
    // a copy a kill left is put back) and two more, so that they reach past the first saves on a
    // busy machine as on an idle one.
    unsigned next = 1;
    std::chrono::microseconds span;
    // Twice: the first loop also makes the history, which no later loop has to.
    for (int probeRun = 0; probeRun < 2; ++probeRun) {
        using std::chrono::microseconds;
        SaveLoop probe(dir.path(), next);
        ASSERT_TRUE(probe.Started());
        ASSERT_TRUE(probe.WaitReady(std::chrono::seconds(20))) << "the save loop did not start";
        const auto t0 = Clock::now();
        ASSERT_TRUE(probe.WaitSaves(1, std::chrono::seconds(60))) << "the save loop does not save";
        const auto first = std::chrono::duration_cast<microseconds>(Clock::now() - t0);
        const auto t1 = Clock::now();
        ASSERT_TRUE(probe.WaitSaves(20, std::chrono::seconds(60))) << "the save loop does not save";
        const auto perSave = std::chrono::duration_cast<microseconds>(Clock::now() - t1) / 19;
        span = std::clamp(first * 2 + perSave * 2, microseconds(2000), microseconds(500000));
        probe.Kill();
        const unsigned m = static_cast<unsigned>(probe.Saves().size());
        int fresh = 0;
        ASSERT_TRUE(Settle(settings, next, m, fresh));
        ASSERT_TRUE(Settle(config, next, m, fresh));
        ASSERT_TRUE(history.After(SettingsReports(probe.Saves()), settings.version, true));
        next = std::max(settings.version, config.version) + 1;
    }

    constexpr int kKills = 240;
    std::mt19937 random(20240611u);   // fixed: the same delays on every run
    std::chrono::microseconds widest = span;
    int afterSaves = 0, newerUnreported = 0, savesDone = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SaveLoop loop(dir.path(), next);
        ASSERT_TRUE(loop.Started());
        ASSERT_TRUE(loop.WaitReady(std::chrono::seconds(20))) << "kill " << kill << ": the save loop did not start";
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, span.count())(random)));
        loop.Kill();

        // The reports must be the loop's saves in order: f next, s next, f next + 1, ...
        const std::vector<std::string> saves = loop.Saves();
        for (std::size_t i = 0; i < saves.size(); ++i) {
            const std::string want = std::string(1, i % 2 == 0 ? 'f' : 's') + " " + std::to_string(next + i / 2);
            ASSERT_EQ(saves[i], want) << "kill " << kill << ": the save loop reported a failure or went wrong";
        }
        const unsigned m = static_cast<unsigned>(saves.size());
        savesDone += static_cast<int>(m);
        if (m > 0) ++afterSaves;
        // Where the machine has grown busier since the probe, the kills come too early: they
        // are spread wider (the checks hold whenever a kill comes).
        if ((kill + 1) % 20 == 0 && afterSaves * 3 < kill + 1)
            widest = span = std::min(span * 3 / 2, std::chrono::microseconds(1000000));

        ASSERT_TRUE(Settle(settings, next, m, newerUnreported)) << "kill " << kill;
        ASSERT_TRUE(Settle(config, next, m, newerUnreported)) << "kill " << kill;
        // The whole chain is checked now and then: each check reads every content.
        ASSERT_TRUE(history.After(SettingsReports(saves), settings.version, kill % 16 == 15 || kill + 1 == kKills))
            << "kill " << kill;
        ASSERT_TRUE(sameFile()) << "kill " << kill << ": the hard link no longer names the settings file";
        // A reader of the other name, in the other folder, finds the same copy aside.
        const qb3fdz::platform::WholeFile viaLink = qb3fdz::platform::ReadWholeFile(linkPath, 1u << 20);
        ASSERT_EQ(viaLink.error, 0) << "kill " << kill;
        ASSERT_EQ(std::string(viaLink.bytes.begin(), viaLink.bytes.end()), settings.bytes(settings.version))
            << "kill " << kill << ": " << linkPath << " reads as another version than " << settings.path;
        // And the host reads both as they are.
        CQB3FDZFile f;
        ASSERT_TRUE(f.ReadFile(settings.path)) << "kill " << kill;
        CSCFFile c;
        ASSERT_TRUE(c.Read(config.path)) << "kill " << kill;
        next = std::max(settings.version, config.version) + 1;
    }

    // The delays reach past the first saves often enough for the kills to land in all of
    // their steps (creating, writing, flushing, renaming the temporary file).
    EXPECT_GE(afterSaves, kKills / 4) << "the kills came too early to interrupt saves in every step";
    std::size_t leftovers = 0;
    for (const std::string& name : dir.Entries()) leftovers += name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
    // Each save removes what killed saves before it left: only the last kill's may stay.
    EXPECT_LE(leftovers, 2u);
    // And the next save of the file removes the copy of old bytes the last kill may have left.
    {
        CQB3FDZFile f;
        ASSERT_TRUE(qb3fdz::test::BindSettings(f, save_loop::SettingsVersion(next)));
        ASSERT_TRUE(f.WriteFile(settings.path));
    }
    for (const std::string& name : dir.Entries())
        EXPECT_FALSE(name.size() > 4 && name.substr(name.size() - 4) == ".old") << name << " stays";
    EXPECT_TRUE(CopyNamedByMark(settings.path).empty());
    std::printf("[ crash-safety ] %d kills, 0 to %ld us after the loop started; %d saves completed, %d kills "
                "after a save, %d files newer than reported, %d copies of old bytes left, %zu temporary files left, "
                "%zu versions in the history, %d kills before the history recorded the file's version\n",
                kKills, static_cast<long>(widest.count()), savesDone, afterSaves, newerUnreported, g_oldBytesLeft,
                leftovers, history.Versions(), history.Unrecorded());
}

// The same with the team history on a PostgreSQL server: after each kill the settings file is
// the old version or the new one, and the server holds a version of a content only once the
// file holds it (the recording follows the durable save); every reported save is there and the
// chain is whole.
TEST(CrashSafety, KilledSavesWithTheTeamHistoryRecordOnlyWhatTheFileHolds) {
    ASSERT_EQ(::access(kLoop.c_str(), X_OK), 0) << kLoop << " is not built";
    qb3fdz_test::TeamDatabase db;
    QB3FDZ_NEED_TEAM_SERVER(db);
    TempDir dir, state;
    ::setenv("QB3FDZ_HISTORY", db.As("alice").c_str(), 1);   // this test's process, and the loops
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const std::string path = dir / "station.fdz";
    {
        CQB3FDZFile f;
        ASSERT_TRUE(qb3fdz::test::BindSettings(f, save_loop::SettingsVersion(0)));
        ASSERT_TRUE(f.WriteFile(path));
        CSCFFile c;
        save_loop::ConfigVersion(c, 0);
        ASSERT_TRUE(c.Save(dir / "station.scff"));
    }
    HistoryCheck history(path);
    constexpr int kKills = 60;
    std::mt19937 random(20270104u);
    std::uniform_int_distribution<long> delay(0, 60000);   // past the connection, into the saves
    unsigned next = 1, onDisk = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SaveLoop loop(dir.path(), next, "settings");
        ASSERT_TRUE(loop.Started());
        ASSERT_TRUE(loop.WaitReady(std::chrono::seconds(20))) << "kill " << kill;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        loop.Kill();
        const std::vector<std::string> saves = loop.Saves();
        for (std::size_t i = 0; i < saves.size(); ++i)
            ASSERT_EQ(saves[i], "f " + std::to_string(next + i)) << "kill " << kill;
        const unsigned m = static_cast<unsigned>(saves.size());
        const unsigned old = m > 0 ? next + m - 1 : onDisk;
        const qb3fdz::platform::WholeFile read = qb3fdz::platform::ReadWholeFile(path, 1u << 20);
        const std::string bytes(read.bytes.begin(), read.bytes.end());
        if (bytes == save_loop::SettingsBytes(old)) onDisk = old;
        else if (bytes == save_loop::SettingsBytes(next + m)) onDisk = next + m;
        else FAIL() << "kill " << kill << ": the file is neither version " << old << " nor " << next + m;
        ASSERT_TRUE(history.After(SettingsReports(saves), onDisk, kill % 10 == 9)) << "kill " << kill;
        next = onDisk + 1;
    }
    std::printf("[ crash-safety ] team history: %d kills, %zu versions on the server, %d kills before it recorded "
                "the file's version\n", kKills, history.Versions(), history.Unrecorded());
}
