// fdz compare in its three formats with its exit codes, and fdz check of many files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/text.h>

#include "support/run_fdz.h"
#include "support/sample_copies.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz_test::FdzRun;
using qb3fdz_test::ReadAll;
using qb3fdz_test::RunFdz;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

// Builds the pair of settings files that these tests compare and runs the fdz program on them.
// SetUp writes the unchanged sample as a and a copy with two edited criteria as b; Compare turns
// one argument string into a run whose status, output and error text are then checked. Because a
// and b differ in exactly one value and one on/off switch, the expected output can be written out
// in full, so a further edit in SetUp changes those texts too.
class CompareCommand : public qb3fdz_test::SampleCopies {
protected:
    void SetUp() override {
        SampleCopies::SetUp();
        Write("a", sampleFdz);
        // Channel 1's change threshold 3.5, channel 2's r.m.s. high limit switched the other way.
        QB3_FDZ r = Sample();
        // AC counts from 0 while the program reports channels from 1, so AC[0] is the row AC,1.
        // The sample holds 2.887 here.
        r.AC[0].fVal[0] = 3.5f;
        // XOR flips bit 1, the rms_high bit, whichever way it stood. It is off in the sample, so b
        // has it on, and the value 63.514004 stays the same in both files.
        r.AC[1].MSKB ^= 0x2;
        Write("b", Bytes(r));
    }
    FdzRun Compare(const std::string& rest) { return RunFdz("compare " + rest); }
};

TEST_F(CompareCommand, ReportsExactlyTheTwoChangedCriteriaInEachFormat) {
    FdzRun text = Compare(P("a") + " " + P("b"));
    // Status 1 means that differences were found, 0 that there are none and 2 that the call or a
    // file could not be used, so a script can tell a difference from a failure.
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_EQ(text.out,
              "Ⅰ母Ua  突变量  2.887(V) → 3.500(V)\n"
              "Ⅰ母Ub  高越限  退出 → 投入\n"
              "共 2 项不同\n");
    EXPECT_EQ(text.err, "");

    FdzRun csv = Compare(P("a") + " " + P("b") + " --format csv");
    EXPECT_EQ(csv.status, 1);
    EXPECT_EQ(csv.out,
              "section,index,criterion,name,unit,a_available,a_on,a_value,b_available,b_on,b_value\n"
              "AC,1,change,Ⅰ母Ua  突变量,V,1,1,2.887,1,1,3.5\n"
              "AC,2,rms_high,Ⅰ母Ub  高越限,V,1,0,63.514004,1,1,63.514004\n");

    FdzRun json = Compare("--format json " + P("a") + " " + P("b"));
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out,
              "{\"a\": \"" + P("a") + "\", \"b\": \"" + P("b") + "\",\n \"names\": [],\n \"differences\": [\n"
              "  {\"section\": \"AC\", \"index\": 1, \"criterion\": \"change\", \"name\": \"Ⅰ母Ua  突变量\", "
              "\"unit\": \"V\", \"a\": {\"available\": true, \"on\": true, \"value\": 2.887}, "
              "\"b\": {\"available\": true, \"on\": true, \"value\": 3.5}},\n"
              "  {\"section\": \"AC\", \"index\": 2, \"criterion\": \"rms_high\", \"name\": \"Ⅰ母Ub  高越限\", "
              "\"unit\": \"V\", \"a\": {\"available\": true, \"on\": false, \"value\": 63.514004}, "
              "\"b\": {\"available\": true, \"on\": true, \"value\": 63.514004}}]}\n");
}

TEST_F(CompareCommand, AFileAgainstItselfOrWithinTheToleranceExitsZero) {
    for (const char* format : {"text", "csv", "json"}) {
        FdzRun same = Compare(P("a") + " " + P("a") + " --format " + format);
        EXPECT_EQ(same.status, 0) << format << same.out << same.err;
    }
    EXPECT_EQ(Compare(P("a") + " " + P("a")).out, "共 0 项不同\n");
    QB3_FDZ c = Sample();
    // 2.8874 would still read as 2.887 with three decimals, yet it counts as a difference: without
    // a tolerance the comparison is exact.
    c.AC[0].fVal[0] += 0.0004f;
    Write("c", Bytes(c));
    EXPECT_EQ(Compare(P("a") + " " + P("c")).status, 1);
    EXPECT_EQ(Compare(P("a") + " " + P("c") + " --tolerance 0.001").status, 0);
    // The tolerance is for values: a criterion switched the other way still differs.
    FdzRun within = Compare(P("a") + " " + P("b") + " --tolerance 1");
    EXPECT_EQ(within.status, 1);
    // The threshold differs by 3.5 - 2.887 = 0.613, which is within 1, so its line disappears and
    // only the switch of channel 2 is left.
    EXPECT_EQ(within.out, "Ⅰ母Ub  高越限  退出 → 投入\n共 1 项不同\n");
}

TEST_F(CompareCommand, AFileNameThatIsNotUtf8StaysValidJson) {
    Write("gbk\xB0", sampleFdz);   // a byte that starts no UTF-8 character
    FdzRun json = Compare("--format json " + P("gbk\xB0") + " " + P("a"));
    // Both files hold the same bytes, so status 0 also shows that the file was opened under its
    // real name and that only the printed name is altered.
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("gbk\\ufffd.fdz\""), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find('\xB0'), std::string::npos);
}

TEST_F(CompareCommand, TextFollowsTheTerminalWhileCsvAndJsonStayUtf8) {
    const std::string locales = dir / "locales";
    ::mkdir(locales.c_str(), 0755);
    // The locale is compiled into the temporary directory, so the machine needs none installed.
    // Without it the program's text could not be expected in GBK, hence a skip and not a failure.
    if (std::system(("localedef -i zh_CN -f GBK " + locales + "/zh_CN.GBK >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "localedef cannot make zh_CN.GBK (package locales)";
    const std::string gbk = "LOCPATH=" + locales + " LC_ALL=zh_CN.GBK";
    const std::string files = P("a") + " " + P("b");
    EXPECT_EQ(RunFdz("compare " + files, gbk).out, qb3fdz::Utf8ToGbk(Compare(files).out));
    for (const char* format : {" --format csv", " --format json"}) {
        const FdzRun inGbk = RunFdz("compare " + files + format, gbk);
        EXPECT_EQ(inGbk.status, 1);
        EXPECT_EQ(inGbk.out, Compare(files + format).out) << format;
        // The equality above would also hold if both runs had lost the name, so the UTF-8 text is
        // searched for separately.
        EXPECT_NE(inGbk.out.find("Ⅰ母Ua"), std::string::npos) << format;
    }
}

TEST_F(CompareCommand, AFileThatCannotBeReadExitsTwoWithItsReason) {
    Write("short", sampleFdz.substr(0, 100));
    WriteAll(dir / "alone.fdz", sampleFdz);   // no configuration next to it
    // The short file stands once on each side, and the reason must name it in either place.
    // alone.fdz is given twice because a single side without a configuration would be read with
    // the other side's.
    struct Case {
        std::string args;
        const char* reason;
    } cases[] = {
        {P("a") + " " + P("short"), "short.fdz: invalid: wrong size: 100 bytes"},
        {P("short") + " " + P("a"), "short.fdz: invalid: wrong size: 100 bytes"},
        {(dir / "alone.fdz") + " " + (dir / "alone.fdz"), "alone.scff: invalid: the configuration cannot be read"},
        {P("a") + " " + (dir / "missing.fdz"), "missing.fdz: invalid: cannot be read"},
    };
    for (const Case& c : cases) {
        FdzRun r = Compare(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CompareCommand, AWrongCallExitsTwo) {
    // One broken rule per string: one file, three files, an unknown format, a format left out, a
    // negative tolerance, characters after the number, a tolerance that is not a number, and an
    // unknown option.
    for (const std::string& args : {P("a"), P("a") + " " + P("b") + " " + P("a"), P("a") + " " + P("b") + " --format xml",
                                    P("a") + " " + P("b") + " --format", P("a") + " " + P("b") + " --tolerance -1",
                                    P("a") + " " + P("b") + " --tolerance 1x", P("a") + " " + P("b") + " --tolerance nan",
                                    P("a") + " " + P("b") + " --colour"}) {
        FdzRun r = Compare(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_FALSE(r.err.empty()) << args;
    }
}

TEST_F(CompareCommand, DifferentChannelNamesAreReportedOnceAtTheTop) {
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff"));
    qb3fdz::SetFieldText(cfg.GetAChnl(0)->szName, qb3fdz::Utf8ToGbk("Ⅱ母Ua"));
    ASSERT_TRUE(cfg.Save(dir / "renamed.scff"));
    // Names live in the configuration, not in the settings file, so the unchanged sample beside a
    // renamed channel 1 gives a pure name difference.
    WriteAll(dir / "renamed.fdz", sampleFdz);

    FdzRun text = Compare(P("a") + " " + P("renamed"));
    // A different name alone is enough for status 1, although the total, which counts criteria,
    // says 0.
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "模拟量通道 1 名称不同：Ⅰ母Ua → Ⅱ母Ua\n共 0 项不同\n");
    FdzRun json = Compare(P("a") + " " + P("renamed") + " --format json");
    EXPECT_NE(json.out.find("\"names\": [\n  {\"section\": \"AC\", \"index\": 1, \"a\": \"Ⅰ母Ua\", \"b\": \"Ⅱ母Ua\"}],"),
              std::string::npos)
        << json.out;
    FdzRun csv = Compare(P("a") + " " + P("renamed") + " --format csv");
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1) << "the header row alone";
    // The name line has no place among the CSV columns, so it goes to standard error and the
    // output stays a plain table.
    EXPECT_EQ(csv.err, "模拟量通道 1 名称不同：Ⅰ母Ua → Ⅱ母Ua\n");

    // A name with a comma or a quote stays one CSV field and one JSON string.
    qb3fdz::SetFieldText(cfg.GetAChnl(0)->szName, qb3fdz::Utf8ToGbk("Ua,\"甲\""));
    ASSERT_TRUE(cfg.Save(dir / "quoted.scff"));
    QB3_FDZ r = Sample();
    // A row appears only for a criterion that differs, so the threshold is changed to get the
    // awkward name printed at all.
    r.AC[0].fVal[0] = 3.5f;
    WriteAll(dir / "quoted.fdz", Bytes(r));
    // CSV doubles a quote inside a quoted field. The name shown is the first file's, although the
    // second file calls the channel Ⅱ母Ua.
    EXPECT_NE(Compare(P("quoted") + " " + P("renamed") + " --format csv").out.find("AC,1,change,\"Ua,\"\"甲\"\"  突变量\",V,"),
              std::string::npos);
    EXPECT_NE(Compare(P("quoted") + " " + P("renamed") + " --format json").out.find("\"name\": \"Ua,\\\"甲\\\"  突变量\""),
              std::string::npos);
}

TEST_F(CompareCommand, CheckTakesManyFilesOneLineEachAndFailsWhenAnyFails) {
    Write("short", sampleFdz.substr(0, 100));
    FdzRun good = RunFdz("check " + P("a") + " " + P("b"));
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, P("a") + ": valid settings file\n" + P("b") + ": valid settings file\n");
    FdzRun mixed = RunFdz("check " + P("a") + " " + P("short") + " " + P("b"));
    // For an invalid file check answers 1, where compare answers 2 for the same file.
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(std::count(mixed.out.begin(), mixed.out.end(), '\n'), 3);
    EXPECT_NE(mixed.out.find(P("short") + ": invalid: wrong size"), std::string::npos);
    EXPECT_NE(mixed.out.rfind(P("b") + ": valid settings file\n"), std::string::npos) << "the files after it are checked";
    EXPECT_EQ(RunFdz("check").status, 2);
}

// A settings file copied for the comparison has no configuration of its own: it is read with the
// other side's, and standard error says so. Where neither has one, the call fails; --config names
// the configuration for both, and for every command that reads a settings file.
TEST_F(CompareCommand, ASideWithoutAConfigurationIsReadWithTheOthersOrTheOneNamed) {
    WriteAll(dir / "before.fdz", sampleFdz);   // cp station.fdz before.fdz
    FdzRun r = Compare(P("before") + " " + P("b"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Ⅰ母Ua  突变量  2.887(V) → 3.500(V)\nⅠ母Ub  高越限  退出 → 投入\n共 2 项不同\n");
    // The notice goes to standard error, so standard output is the same as for a against b.
    EXPECT_EQ(r.err, "fdz compare: " + dir / "before.scff" + " does not exist; " + P("before") + " is read with " +
                         dir / "b.scff" + "\n");
    r = Compare(P("a") + " " + P("before"));   // either side
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(P("before") + " is read with " + dir / "a.scff"), std::string::npos) << r.err;

    WriteAll(dir / "after.fdz", sampleFdz);
    EXPECT_EQ(Compare(P("before") + " " + P("after")).status, 2);   // neither has one
    // This name matches neither settings file, so the configuration can be found only through
    // --config.
    WriteAll(dir / "other.scff", sampleScff);
    r = Compare(P("before") + " " + P("after") + " --config " + dir / "other.scff");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // An unreadable configuration beside one side is that side's: it is not replaced.
    WriteAll(dir / "before.scff", "not a configuration");
    r = Compare(P("before") + " " + P("b"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(dir / "before.scff" + ": invalid"), std::string::npos) << r.err;
    ::unlink((dir / "before.scff").c_str());

    // before.scff has to be gone by now, or the plain calls below would fail over its contents and
    // not over its absence. This also covers the option written with an equals sign.
    const std::string config = " --config=" + dir / "other.scff";
    for (const std::string& args : {"check " + P("before"), "list " + P("before"), "lint " + P("before"),
                                    "export " + P("before"), "enable " + P("before")}) {
        EXPECT_NE(RunFdz(args).status, 0) << args;   // no before.scff
        const FdzRun named = RunFdz(args + config);
        EXPECT_EQ(named.status, 0) << args << ": " << named.out << named.err;
    }
}

}  // namespace
