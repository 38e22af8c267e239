// fdz lint: its text and JSON forms, many files, and its exit codes.
#include <gtest/gtest.h>

#include "support/run_fdz.h"
#include "support/sample_copies.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz_test::FdzRun;
using qb3fdz_test::RunFdz;
using qb3fdz_test::WriteAll;

// Two settings tables are written before each test: the unchanged sample, and a copy with two
// slips in its AC thresholds. The tests run the program on them and check output and exit status:
// 0 for no finding, 1 for findings, 2 when it could not do the job.
class LintCommand : public qb3fdz_test::SampleCopies {
protected:
    void SetUp() override {
        SampleCopies::SetUp();
        Write("clean", sampleFdz);
        // Channel 1's r.m.s. high limit 150 V and on (the range is 120 V); channel 2's change
        // threshold 3.5 V while channels 1 and 3 keep theirs.
        QB3_FDZ r = Sample();
        // Channels 1 and 3 must agree here, or changing channel 2 would not leave it as the single
        // odd phase and the count of 3 findings below would not hold.
        ASSERT_EQ(r.AC[0].fVal[0], r.AC[2].fVal[0]);
        r.AC[0].fVal[1] = 150.0f;
        r.AC[0].MSKB |= 0x2;
        r.AC[1].fVal[0] = 3.5f;
        Write("slips", Bytes(r));
    }
};

TEST_F(LintCommand, TheSampleIsClean) {
    const FdzRun r = RunFdz("lint " + P("clean"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, P("clean") + ": 0 findings\n");
}

TEST_F(LintCommand, JsonNamesEachFindingByRuleAndCriterion) {
    const FdzRun r = RunFdz("lint --format json " + P("slips"));
    EXPECT_EQ(r.status, 1) << r.err;
    // Searching backwards from position 0 matches at the start only. One file gives a bare object;
    // two files give an array.
    EXPECT_EQ(r.out.rfind("{\"file\": \"" + P("slips") + "\", \"findings\": [", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("{\"rule\": \"above_range\", \"section\": \"AC\", \"index\": 1, \"criterion\": \"rms_high\", "
                         "\"name\": \"Ⅰ母Ua  高越限\", \"message\": \"Ⅰ母Ua 的 高越限 定值 150.000(V) 超过通道量程 "
                         "120.000(V)，永远不会启动。\"}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"rule\": \"phase_mismatch\", \"section\": \"AC\", \"index\": 2, \"criterion\": \"change\""),
              std::string::npos)
        << r.out;
}

TEST_F(LintCommand, ManyFilesAndTheExitCodes) {
    const FdzRun both = RunFdz("lint " + P("clean") + " " + P("slips"));
    EXPECT_EQ(both.status, 1);
    EXPECT_NE(both.out.find(P("clean") + ": 0 findings\n"), std::string::npos);
    // The third finding is channel 1's raised limit, which also sets it apart from the other two
    // phases.
    EXPECT_NE(both.out.find(P("slips") + ": 3 findings\n"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("[phase_mismatch]"), std::string::npos);

    const FdzRun json = RunFdz("lint --format json " + P("clean") + " " + P("slips"));
    EXPECT_EQ(json.out.rfind("[{\"file\": ", 0), 0u) << json.out;

    // The station file is whole, so the failure comes from the cut-off table. Status 2 wins
    // although the first file is clean.
    WriteAll(dir / "short.fdz", "QB3XFDZFILE");
    WriteAll(dir / "short.scff", sampleScff);
    const FdzRun bad = RunFdz("lint " + P("clean") + " " + P("short"));
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find(P("short")), std::string::npos) << bad.err;
    EXPECT_EQ(RunFdz("lint").status, 2);
    EXPECT_EQ(RunFdz("lint --format xml " + P("clean")).status, 2);
}

}  // namespace
