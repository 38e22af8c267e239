// fdz convert end to end: legacy files in, native files out that fdz info prints and that
// read back byte-identical after a second save.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <qb3fdz/scffile.h>

#include "support/legacy_files.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

// Each test writes legacy bytes into its own TempDir, runs the built fdz through the shell, and
// judges the exit status, the captured output and the files left behind. Con2Fixture and
// Con3Fixture build the inputs in the two legacy formats. The first test converts each, runs info
// on both files, then reads the result in process with CSCFFile and saves it again. The second
// goes through conversions that must be refused.
struct Result {
    int status = -1;
    std::string out, err;
};

// Runs the built fdz with the arguments (paths below /tmp need no quoting).
Result Fdz(const TempDir& dir, const std::string& args) {
    // Each run overwrites the same two capture files, so their text is copied into the Result
    // before the next run.
    const std::string out = dir / "stdout", err = dir / "stderr";
    const std::string cmd = std::string(QB3FDZ_BIN_DIR) + "/fdz " + args + " >" + out + " 2>" + err;
    const int rc = std::system(cmd.c_str());
    Result r;
    // system gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512, from
    // which WEXITSTATUS takes 2. The -1 matches none of the expected codes 0, 1 and 2.
    r.status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

std::string Con2Fixture() {
    qb3fdz::test::Con2File f;
    f.buses.push_back({"Ⅰ母", 100.0, 220000.0});
    f.lines.push_back({.name = "甲线", .bus = 0});
    f.Analog(0) = {"Ua", 1, 17, 0, 5770};
    f.Analog(1) = {"Ia", 5, 33, 0, 500};
    f.Digital(0) = {"跳A", 25, 0, 0, 0};
    return f.Bytes();
}

std::string Con3Fixture() {
    qb3fdz::test::Con3File g;
    g.elements.push_back({.name = "甲线"});
    g.elements[0].voltage = {{1, "Ua", 1}, {2, "Ub", 2}, {3, "Uc", 3}};
    g.elements[0].current = {{5, "Ia", 5}};
    g.elements[0].digital = {{126, "收信", 1}};
    return g.Bytes();
}

TEST(FdzConvert, LegacyFilesBecomeNativeFiles) {
    const struct {
        const char* format;
        std::string bytes;
        const char* station;
    } cases[] = {{"version 2.00", Con2Fixture(), "测试站"}, {"version 3.00", Con3Fixture(), "老站"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        TempDir dir;
        const std::string in = dir / "old.cfg", out = dir / "new.scff";
        WriteAll(in, c.bytes);
        const Result r = Fdz(dir, "convert " + in + " " + out);
        // The later steps need the output file, so a failure here ends the test, including any
        // format still to come.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.format), std::string::npos) << r.out;
        EXPECT_EQ(ReadAll(in), c.bytes);   // the input is untouched
        ASSERT_TRUE(CSCFFile::CheckScff(out));

        const Result info = Fdz(dir, "info " + out);
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(c.station), std::string::npos) << info.out;
        const Result legacyInfo = Fdz(dir, "info " + in);
        EXPECT_EQ(legacyInfo.status, 0) << legacyInfo.err;

        CSCFFile cfg;
        ASSERT_TRUE(cfg.Read(out));
        ASSERT_TRUE(cfg.Save(dir / "again.scff"));
        EXPECT_EQ(ReadAll(dir / "again.scff"), ReadAll(out));
    }
}

TEST(FdzConvert, RefusalsNameTheFile) {
    TempDir dir;
    const std::string in = dir / "old.cfg";
    WriteAll(in, Con2Fixture());

    // The / binds tighter than +, so each path is joined before it is appended to the command.
    Result r = Fdz(dir, "convert " + dir / "missing.cfg" + " " + dir / "x.scff");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.cfg"), std::string::npos) << r.err;

    // Unlike missing.cfg, this input exists but ends early, so the refusal has to come from its
    // contents.
    WriteAll(dir / "cut.cfg", Con2Fixture().substr(0, 500));
    r = Fdz(dir, "convert " + dir / "cut.cfg" + " " + dir / "x.scff");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cut.cfg"), std::string::npos) << r.err;

    // Converting a file onto itself would lose the legacy original.
    r = Fdz(dir, "convert " + in + " " + in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadAll(in), Con2Fixture());

    r = Fdz(dir, "convert " + in + " " + dir / "no/such/folder/x.scff");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("x.scff"), std::string::npos) << r.err;

    // Status 2 tells incomplete arguments from a conversion that was tried and failed, which gives
    // 1.
    EXPECT_EQ(Fdz(dir, "convert " + in).status, 2);
    EXPECT_EQ(Fdz(dir, "convert").status, 2);
    // The missing and the cut input both named x.scff as output, so a refused conversion must not
    // leave even a partial file there.
    for (const auto& e : dir.Entries()) EXPECT_NE(e, "x.scff");
}

}  // namespace
