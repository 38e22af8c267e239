// fdz where files and streams misbehave: output that cannot be written, a GBK terminal, a
// file-size limit, a full disk, files of other users, links, devices and pipes, thresholds
// that are not numbers. Every failure exits non-zero and says which file and why.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qb3fdz/records.h>
#include <qb3fdz/text.h>

#include "support/as_user.h"
#include "support/program_for_others.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

// Runs the built fdz program in a forked child on copies of a sample station in a temporary
// directory, then checks its exit status, its messages and the bytes left on disk. A test lays out
// its files through the fixture, puts special conditions in a How and gets an Outcome back from
// Fdz. Those conditions take effect between fork and exec, so limits, user changes and mounts end
// with the child and leave the test process as it was. Parts that need root or localedef skip when
// these are not available.
struct Outcome {
    int status = -1;   // exit status, or 128 + signal
    std::string out, err;
};

// How to run fdz: standard output to a file of the caller's, a set-up step in the child
// before exec (a limit, a user, a mount), extra environment; asOtherUser when the step
// switches to a second user, who is given a copy of fdz that user can reach.
struct How {
    std::string stdoutPath;
    std::function<bool()> inChild;
    std::vector<std::string> env;
    bool asOtherUser = false;
};

// fdz as a second user can run it (made once).
const qb3fdz_test::ProgramForOthers& FdzForOthers() {
    static const qb3fdz_test::ProgramForOthers program(std::string(QB3FDZ_BIN_DIR) + "/fdz");
    return program;
}

Outcome Fdz(const TempDir& dir, const std::vector<std::string>& args, const How& how = {}) {
    const std::string out = how.stdoutPath.empty() ? dir / ".stdout" : how.stdoutPath;
    const std::string err = dir / ".stderr";
    std::vector<std::string> env = how.env;
    std::vector<std::string> argv{std::string(QB3FDZ_BIN_DIR) + "/fdz"};
    if (how.asOtherUser) {
        argv[0] = FdzForOthers().path();
        if (!FdzForOthers().env().empty()) env.push_back(FdzForOthers().env());
    }
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(120);
        if (how.inChild && !how.inChild()) ::_exit(121);
        for (const std::string& v : env) ::putenv(const_cast<char*>(v.c_str()));
        std::vector<char*> p;
        for (const std::string& a : argv) p.push_back(const_cast<char*>(a.c_str()));
        p.push_back(nullptr);
        ::execv(p[0], p.data());
        const int error = errno;
        ::dprintf(2, "the test cannot run %s: %s\n", p[0], std::strerror(error));
        ::_exit(122);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    Outcome r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (how.stdoutPath.empty()) r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts the entries directly in folder whose names start with ".qb3fdz-"; the comparison adds 1
// or 0. After a failed save, 0 means no temporary was left behind.
std::size_t OwnFilesIn(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.path().filename().string().rfind(".qb3fdz-", 0) == 0;
    return n;
}

class FdzIo : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a sample of
    // another size. Mode 0755 lets the second user of some tests pass through the directory.
    void SetUp() override {
        fdz = ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.fdz");
        scff = ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff");
        ASSERT_EQ(fdz.size(), 6028u) << "the sample settings file is missing";
        ::chmod(dir.path().c_str(), 0755);
    }
    // The sample station as folder/NAME.fdz and folder/NAME.scff.
    std::string Station(const std::string& folder, const std::string& name = "station") {
        WriteAll(folder + "/" + name + ".scff", scff);
        WriteAll(folder + "/" + name + ".fdz", fdz);
        return folder + "/" + name + ".fdz";
    }
    TempDir dir;
    std::string fdz, scff;
};

// /dev/full can be opened, but writes to it fail with "no space left". A command that did its work
// must still exit with 1 when its report is lost.
TEST_F(FdzIo, OutputThatCannotBeWrittenFails) {
    const std::string settings = Station(dir.path());
    const std::string config = dir / "station.scff";
    const std::vector<std::vector<std::string>> commands = {
        {"list", settings}, {"info", config}, {"diff", config}, {"check", settings}, {"enable", settings},
        {"convert", config, dir / "copy.scff"},
    };
    for (const auto& args : commands) {
        const Outcome r = Fdz(dir, args, {.stdoutPath = "/dev/full"});
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_TRUE(Contains(r.err, "the output could not be written: disk full")) << args[0] << ": " << r.err;
    }
}

TEST_F(FdzIo, OutputFollowsTheLocaleCharacterSet) {
    const std::string locales = dir / "locales";
    std::filesystem::create_directory(locales);
    // The locale is built inside the temporary directory and found through LOCPATH, so the system
    // needs no GBK locale installed and is not changed.
    const std::string make = "localedef -i zh_CN -f GBK " + locales + "/zh_CN.GBK >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make zh_CN.GBK (package locales)";
    const std::string folder = dir / "江南站";
    std::filesystem::create_directory(folder);
    const std::string settings = Station(folder);

    const Outcome utf8 = Fdz(dir, {"list", settings}, {.env = {"LC_ALL=C.UTF-8"}});
    ASSERT_EQ(utf8.status, 0) << utf8.err;
    ASSERT_TRUE(Contains(utf8.out, "控制参数"));
    const Outcome gbk = Fdz(dir, {"list", settings}, {.env = {"LOCPATH=" + locales, "LC_ALL=zh_CN.GBK"}});
    ASSERT_EQ(gbk.status, 0) << gbk.err;
    // The GBK run must be the exact conversion of the UTF-8 run, so a lost or replaced character
    // fails here as well as a wrong character set.
    EXPECT_EQ(gbk.out, qb3fdz::Utf8ToGbk(utf8.out));
    // The folder's name too, in messages.
    const Outcome missing = Fdz(dir, {"check", folder + "/gone.fdz"}, {.env = {"LOCPATH=" + locales, "LC_ALL=zh_CN.GBK"}});
    EXPECT_TRUE(Contains(missing.out, qb3fdz::Utf8ToGbk("江南站/gone.scff"))) << missing.out;
    // No locale chosen: UTF-8.
    const Outcome plain = Fdz(dir, {"list", settings}, {.env = {"LC_ALL=C"}});
    EXPECT_EQ(plain.out, utf8.out);
}

// ulimit -f 4: the 6028-byte file does not fit. The save fails with the reason, on the
// rename path and on the write in place (a second hard link), leaving the file and no
// temporary.
TEST_F(FdzIo, FileSizeLimitGivesAReasonNotASignal) {
    const std::string settings = Station(dir.path());
    const std::string linked = dir / "linked.fdz";
    WriteAll(dir / "linked.scff", scff);
    WriteAll(linked, fdz);
    // Replacing linked.fdz by a rename would leave second-name on the old contents, so a file with
    // two links has to be written in place.
    ASSERT_EQ(::link(linked.c_str(), (dir / "second-name").c_str()), 0);
    const How limited{.inChild = [] {
        // The limit survives exec. Writing past it raises SIGXFSZ, which by default kills the
        // process; an fdz that did not handle it would show a status above 128 instead of 1.
        struct rlimit limit {4096, 4096};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }};
    for (const std::string& path : {settings, linked}) {
        const Outcome r = Fdz(dir, {"enable", path}, limited);
        EXPECT_EQ(r.status, 1) << path << r.err;
        EXPECT_TRUE(Contains(r.out, path + ": cannot be written (file too large")) << r.out;
        // The old 6028 bytes must still be there, even on the in-place path where a partial write
        // could have destroyed them.
        EXPECT_EQ(ReadAll(path), fdz);
    }
    EXPECT_EQ(OwnFilesIn(dir.path()), 0u);
}

// A full disk (a small file system of this test's own), a read-only file, a long name.
TEST_F(FdzIo, SaveFailuresNameTheirReason) {
    if (!qb3fdz_test::CanSwitchUsers()) GTEST_SKIP() << "needs root for a file system of its own and a second user";
    if (!FdzForOthers().ok()) GTEST_SKIP() << FdzForOthers().why();
    const std::string small = dir / "small";
    std::filesystem::create_directory(small);
    const Outcome full = Fdz(dir, {"enable", small + "/station.fdz"}, {.inChild = [&] {
        // In a mount name space of the child's own, so nothing outside sees the file system.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
            return false;
        Station(small);
        const std::string filler(4096, 'x');
        const int fd = ::open((small + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        while (::write(fd, filler.data(), filler.size()) > 0) {
        }
        ::close(fd);
        return true;
    }});
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_TRUE(Contains(full.out, "cannot be written (disk full")) << full.out << full.err;

    const std::string userFolder = dir / "user";
    std::filesystem::create_directory(userFolder);
    const std::string readOnly = Station(userFolder);
    ASSERT_EQ(::chown(userFolder.c_str(), qb3fdz_test::kUserA, qb3fdz_test::kUserA), 0);
    ASSERT_EQ(::chown(readOnly.c_str(), qb3fdz_test::kUserA, qb3fdz_test::kUserA), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const Outcome denied = Fdz(dir, {"enable", readOnly}, {.inChild = [] {
        return ::setgid(qb3fdz_test::kUserA) == 0 && ::setuid(qb3fdz_test::kUserA) == 0;
    }, .asOtherUser = true});
    EXPECT_EQ(denied.status, 1);
    EXPECT_TRUE(Contains(denied.out, "cannot be written (Permission denied)")) << denied.out;

    const std::string longName = Station(dir.path(), std::string(246, 'n'));   // 251 bytes with ".fdz"
    const Outcome saved = Fdz(dir, {"enable", longName});
    EXPECT_EQ(saved.status, 0) << saved.out;
}

// Files that are no files, and a configuration that is missing, each with their reason.
TEST_F(FdzIo, ReadFailuresNameTheirReason) {
    // Each odd settings file gets a good configuration beside it, so the reason reported comes
    // from the settings file itself.
    WriteAll(dir / "pipe.scff", scff);
    // Opening a pipe for reading blocks while nobody writes to it, so a plain open would hang the
    // test instead of failing.
    ASSERT_EQ(::mkfifo((dir / "pipe.fdz").c_str(), 0644), 0);
    WriteAll(dir / "zero.scff", scff);
    // Reading /dev/zero never reaches an end, so the kind of file has to be noticed through the
    // link before its contents are read.
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.fdz").c_str()), 0);
    WriteAll(dir / "maps.scff", scff);
    ASSERT_EQ(::symlink("/proc/self/maps", (dir / "maps.fdz").c_str()), 0);
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"check", dir / "pipe.fdz"}, "is a named pipe, not a file"},
        {{"check", dir / "zero.fdz"}, "is a device, not a file"},
        {{"check", dir / "maps.fdz"}, "wrong size: "},
        {{"check", dir / "nothing.fdz"}, "nothing.scff: invalid: the configuration cannot be read (No such file"},
        {{"info", "/dev/zero"}, "is a device, not a file"},
        {{"info", dir / "pipe.fdz"}, "is a named pipe, not a file"},
        {{"info", "/proc/self/maps"}, "not a configuration file of a known format"},
        {{"list", dir / "zero.fdz"}, "is a device, not a file"},
    };
    for (const auto& c : cases) {
        const Outcome r = Fdz(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        // Commands differ in the stream they report on, so both are searched. The message of list
        // puts the path in quotes, hence the closing quote in its expected text.
        EXPECT_TRUE(Contains(r.out + r.err, c.args[1] + (c.args[0] == "list" ? "' is not" : ""))) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out + r.err, c.reason)) << c.args[1] << ": " << r.out << r.err;
    }
}

// The identity of the settings file: a member of its group saving it, a second hard link,
// and a symbolic link as the output of convert, dangling or looping.
TEST_F(FdzIo, SavesKeepTheFilesIdentity) {
    const std::string settings = Station(dir.path());
    const std::string other = dir / "other-name.fdz";
    ASSERT_EQ(::link(settings.c_str(), other.c_str()), 0);
    ASSERT_EQ(Fdz(dir, {"empty", settings}).status, 0);
    EXPECT_EQ(ReadAll(other), ReadAll(settings));
    EXPECT_NE(ReadAll(other), fdz);

    ASSERT_EQ(::symlink("out/real.scff", (dir / "link.scff").c_str()), 0);
    std::filesystem::create_directory(dir / "out");
    ASSERT_EQ(Fdz(dir, {"convert", dir / "station.scff", dir / "link.scff"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.scff"));
    EXPECT_EQ(ReadAll(dir / "out/real.scff"), scff);
    ASSERT_EQ(::symlink("loop.scff", (dir / "loop.scff").c_str()), 0);
    const Outcome loop = Fdz(dir, {"convert", dir / "station.scff", dir / "loop.scff"});
    EXPECT_EQ(loop.status, 1);
    EXPECT_TRUE(Contains(loop.err, "Too many levels of symbolic links")) << loop.err;

    if (!qb3fdz_test::CanSwitchUsers()) GTEST_SKIP() << "needs root to act as a second user (uid 3001, 3002)";
    if (!FdzForOthers().ok()) GTEST_SKIP() << FdzForOthers().why();
    const std::string shared = dir / "shared";
    std::filesystem::create_directory(shared);
    const std::string groupFile = Station(shared);
    for (const std::string& p : {shared, groupFile, shared + "/station.scff"})
        ASSERT_EQ(::chown(p.c_str(), qb3fdz_test::kUserB, qb3fdz_test::kSharedGroup), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0770), 0);
    ASSERT_EQ(::chmod(groupFile.c_str(), 0660), 0);
    ASSERT_EQ(::chmod((shared + "/station.scff").c_str(), 0640), 0);
    const Outcome asMember = Fdz(dir, {"enable", groupFile}, {.inChild = [] {
        const gid_t groups[] = {qb3fdz_test::kSharedGroup};
        return ::setgroups(1, groups) == 0 && ::setgid(qb3fdz_test::kUserA) == 0 &&
               ::setuid(qb3fdz_test::kUserA) == 0;
    }, .asOtherUser = true});
    EXPECT_EQ(asMember.status, 0) << asMember.out << asMember.err;
    struct stat st;
    ASSERT_EQ(::stat(groupFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, qb3fdz_test::kUserB);
    EXPECT_EQ(st.st_gid, qb3fdz_test::kSharedGroup);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// A threshold that is not a number, in an available criterion, is reported by channel and
// criterion; enable does not write a record with one.
TEST_F(FdzIo, NonFiniteThresholdsAreInvalid) {
    QB3_FDZ rec;
    std::memcpy(&rec, fdz.data(), sizeof rec);
    int channel = -1;
    // Looks for the first channel with bits 0 and 1 of MSKA both set, since only available
    // criteria are checked: a mask of 0x0F0D gives 1 and is passed over, 0x0F0F gives 3 and is
    // taken.
    for (int i = 0; i < 96 && channel < 0; ++i)
        if ((rec.AC[i].MSKA & 0x0003) == 0x0003) channel = i;
    ASSERT_GE(channel, 0) << "the sample has no channel with criteria 0 and 1";
    rec.AC[channel].fVal[0] = std::numeric_limits<float>::quiet_NaN();
    rec.AC[channel].fVal[1] = std::numeric_limits<float>::infinity();
    // 7 sets bits 0 to 2, which makes frequency criterion 2 available, so its threshold FQ_Low is
    // checked.
    rec.FQ_MSKA = 7;
    rec.FQ_Low = -std::numeric_limits<float>::infinity();
    const std::string settings = Station(dir.path());
    const std::string bad(reinterpret_cast<const char*>(&rec), sizeof rec);
    // Overwrites only the settings file that Station wrote; the configuration stays good, so the
    // thresholds are what check complains about.
    WriteAll(settings, bad);

    const Outcome check = Fdz(dir, {"check", settings});
    EXPECT_EQ(check.status, 1);
    const std::string prefix = settings + ": invalid: ";
    EXPECT_TRUE(Contains(check.out, prefix + "analog channel " + std::to_string(channel)));
    EXPECT_TRUE(Contains(check.out, "criterion 0: the threshold fVal[0] is NaN")) << check.out;
    EXPECT_TRUE(Contains(check.out, "criterion 1: the threshold fVal[1] is +infinity")) << check.out;
    EXPECT_TRUE(Contains(check.out, prefix + "frequency criterion 2 (under-frequency): the threshold is -infinity"))
        << check.out;
    const Outcome enable = Fdz(dir, {"enable", settings});
    EXPECT_EQ(enable.status, 1);
    EXPECT_TRUE(Contains(enable.out, "not written, the result would be invalid")) << enable.out;
    // A refused save must leave the bad record byte for byte as it was, not partly repaired.
    EXPECT_EQ(ReadAll(settings), bad);
    // Defaults put numbers back, and the result is written.
    EXPECT_EQ(Fdz(dir, {"defaults", settings}).status, 0);
}

}  // namespace
