// The check of thresholds against the station: each rule at its edge, over crafted records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/lint.h>
#include <qb3fdz/text.h>

#include "support/settings_record.h"
#include "support/station_builder.h"

namespace {

using namespace qb3fdz;
using qb3fdz::test::BindSettings;
using qb3fdz::test::StationBuilder;
using qb3fdz::test::ValidSettings;

constexpr double kVoltRange = 120, kAmpRange = 100;
constexpr DWORD kFullScale = 8192;

// A bus PT (Ua Ub Uc 3Uo, channels 1-4) and a line CT (Ia Ib Ic, channels 5-7).
void Station(CSCFFile& cfg) {
    // Order matters: a PT needs the number of its bus, a line that of its bus, a CT that of its
    // line, and each channel that of its PT or CT. Channel indices start at 0 here, while findings
    // count from 1.
    StationBuilder b(cfg);
    b.Dsps(1, 1).Counts(7, 32);
    const DWORD bus = b.Bus("Ⅰ母", 220);
    const DWORD pt = b.Pt(bus, "Ⅰ母PT", 220000, 100);
    const DWORD line = b.Line("江南一线", bus, 600);
    const DWORD ct = b.Ct(line, "江南一线CT", 600, 5);
    b.AChnl(0, pt, 1, 57.74, kVoltRange, "Ⅰ母Ua").AChnl(1, pt, 2, 57.74, kVoltRange, "Ⅰ母Ub");
    b.AChnl(2, pt, 3, 57.74, kVoltRange, "Ⅰ母Uc").AChnl(3, pt, 4, 57.74, kVoltRange, "Ⅰ母3Uo");
    b.AChnl(4, ct, 5, 5, kAmpRange, "江南一线Ia").AChnl(5, ct, 6, 5, kAmpRange, "江南一线Ib");
    b.AChnl(6, ct, 7, 5, kAmpRange, "江南一线Ic");
    cfg.Update();
}

// Thresholds an engineer would set: nothing to find.
QB3_FDZ Clean(CSCFFile& cfg) {
    // MSKA says which criteria are offered and MSKB which are switched on; bit k of both belongs
    // to fVal[k]. The values lie inside 120 V and 100 A, with low below high, and the phases of a
    // group are alike. A new rule that objects to any of them breaks the clean case and adds
    // findings to the others.
    QB3_FDZ r = ValidSettings(1, 1);
    for (int i = 0; i < 7; ++i) {
        FDZ_AC_STRUCT& ac = r.AC[i];
        const bool volts = i < 4;
        ac.Dim = volts ? 1 : 2;
        ac.byCode = cfg.GetAChnl(i)->byCode;
        ac.MSKA = 0x0FFF;
        ac.MSKB = 0x0307;   // change, r.m.s. high and low, 2nd and 5th harmonic
        ac.fVal[0] = volts ? 2.887f : 0.5f;
        ac.fVal[1] = volts ? 63.5f : 5.5f;
        ac.fVal[2] = volts ? 51.96f : 0.1f;
        for (int k = 3; k < 12; ++k) ac.fVal[k] = 10.0f;
    }
    r.AC[0].MSKB |= 0x00E0;   // the sequence criteria on the phase-A entries only
    r.AC[4].MSKB |= 0x00E0;
    return r;
}

// A finding cut down to what the cases compare. The defaulted equality lets whole vectors be
// compared, so a missing, extra or reordered finding fails the test.
struct Found {
    std::string rule;
    int index;
    std::string criterion;
    bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << f.rule << " AC" << f.index << " " << f.criterion;
}

// The station is built first, because the clean record takes each channel's byCode from it, and
// only then is the record bound to the file. A test edits that record through R() and collects the
// findings with Run().
class Lint : public ::testing::Test {
protected:
    void SetUp() override {
        Station(*file.SCFFile());
        // The resolution cases compute their step from kFullScale, so the station's header has to
        // hold the same number.
        ASSERT_EQ(file.SCFFile()->GetHead()->dwADFull, kFullScale);
        ASSERT_TRUE(BindSettings(file, Clean(*file.SCFFile())));
    }
    // A reference into the file's own record, so an edit is seen by the next LintSettings call
    // without binding again.
    QB3_FDZ& R() { return *file.FDZFile(); }
    std::vector<Found> Run() {
        std::vector<Found> out;
        for (const LintFinding& f : LintSettings(file)) {
            EXPECT_FALSE(f.message.empty());
            out.push_back({f.rule, f.index, f.info->key});
        }
        return out;
    }
    CQB3FDZFile file;
};

TEST_F(Lint, ACleanRecordHasNoFinding) { EXPECT_EQ(Run(), std::vector<Found>{}); }

struct Case {
    const char* what;
    std::function<void(QB3_FDZ&)> change;
    std::vector<Found> expected;
};

// The range is r.m.s., so the step is taken from its peak: 120 * 1.41421 / 8192 is about 0.0207 V.
// Rounding to float may land on either side of the exact step, which is why the cases use the
// neighbouring floats and not this value itself.
const float kVoltStep = float(kVoltRange * std::sqrt(2.0) / kFullScale);
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

class LintCases : public Lint, public ::testing::WithParamInterface<Case> {};

TEST_P(LintCases, FindsExactlyWhatTheRuleSays) {
    GetParam().change(R());
    EXPECT_EQ(Run(), GetParam().expected) << GetParam().what;
}

// Edits applied to all three phases of the bus group keep the phases equal.
void AllVoltPhases(QB3_FDZ& r, int bit, float v) {
    // Stops before channel 4, the zero-sequence channel, which is not compared with the phases.
    for (int i = 0; i < 3; ++i) r.AC[i].fVal[bit] = v;
}

// Edits to a single channel mostly use AC[3], since changing one phase alone would add a
// phase_mismatch. That rule compares threshold and on/off state: with two phases alike the third
// is reported, with 11, 12 and 10 all three are. The range, resolution and low/high rules look at
// switched-on criteria, but non_finite looks at offered ones: fVal[11] is off in AC[3] and its NaN
// is still found.
const Case kCases[] = {
    {"r.m.s. high exactly at the range", [](QB3_FDZ& r) { AllVoltPhases(r, 1, 120.0f); }, {}},
    {"r.m.s. high above the range on every phase",
     [](QB3_FDZ& r) { AllVoltPhases(r, 1, std::nextafter(120.0f, 1000.0f)); },
     {{"above_range", 1, "rms_high"}, {"above_range", 2, "rms_high"}, {"above_range", 3, "rms_high"}}},
    {"a change threshold above the range, switched off",
     [](QB3_FDZ& r) { r.AC[3].fVal[0] = 150; r.AC[3].MSKB &= ~1; }, {}},
    {"negative sequence above the range", [](QB3_FDZ& r) { r.AC[4].fVal[7] = 101; },
     {{"above_range", 5, "neg"}}},
    {"a harmonic in percent is no voltage", [](QB3_FDZ& r) { AllVoltPhases(r, 8, 500); }, {}},
    {"change threshold one step of the code", [](QB3_FDZ& r) { r.AC[3].fVal[0] = std::nextafter(kVoltStep, 1.0f); },
     {}},
    {"change threshold below one step", [](QB3_FDZ& r) { r.AC[3].fVal[0] = std::nextafter(kVoltStep, 0.0f); },
     {{"below_resolution", 4, "change"}}},
    {"r.m.s. low equal to the high limit", [](QB3_FDZ& r) { r.AC[3].fVal[2] = r.AC[3].fVal[1]; },
     {{"low_above_high", 4, "rms_low"}}},
    {"r.m.s. low just below the high limit",
     [](QB3_FDZ& r) { r.AC[3].fVal[2] = std::nextafter(r.AC[3].fVal[1], 0.0f); }, {}},
    {"r.m.s. low above the high limit, high switched off",
     [](QB3_FDZ& r) { r.AC[3].fVal[2] = 99; r.AC[3].MSKB &= ~2; }, {}},
    {"phase B's change threshold apart", [](QB3_FDZ& r) { r.AC[1].fVal[0] = 3.5f; },
     {{"phase_mismatch", 2, "change"}}},
    {"phase C's r.m.s. high switched off", [](QB3_FDZ& r) { r.AC[6].MSKB &= ~2; },
     {{"phase_mismatch", 7, "rms_high"}}},
    {"phases A and B switched off, C on", [](QB3_FDZ& r) { r.AC[0].MSKB &= ~1; r.AC[1].MSKB &= ~1; },
     {{"phase_mismatch", 3, "change"}}},
    {"three different thresholds",
     [](QB3_FDZ& r) { r.AC[4].fVal[8] = 11; r.AC[5].fVal[8] = 12; },
     {{"phase_mismatch", 5, "h2"}, {"phase_mismatch", 6, "h2"}, {"phase_mismatch", 7, "h2"}}},
    {"different thresholds of a criterion switched off everywhere",
     [](QB3_FDZ& r) { r.AC[1].fVal[3] = 20; }, {}},
    {"a phase that does not offer the criterion", [](QB3_FDZ& r) { r.AC[1].fVal[0] = 3.5f; r.AC[1].MSKA &= ~1; r.AC[1].MSKB &= ~1; },
     {}},
    {"the sequence criteria live on phase A alone", [](QB3_FDZ& r) { r.AC[1].MSKB &= ~0x00E0; }, {}},
    {"the zero-sequence channel is no phase", [](QB3_FDZ& r) { r.AC[3].fVal[0] = 5; }, {}},
    {"NaN in an available criterion", [](QB3_FDZ& r) { r.AC[3].fVal[11] = kNaN; }, {{"non_finite", 4, "aper_tau"}}},
    {"infinity in a criterion the recorder does not offer",
     [](QB3_FDZ& r) { r.AC[3].fVal[11] = kInf; r.AC[3].MSKA &= ~0x0800; }, {}},
    {"infinity in a switched-on threshold: non-finite, not above the range",
     [](QB3_FDZ& r) { r.AC[3].fVal[1] = kInf; }, {{"non_finite", 4, "rms_high"}}},
};
// Each entry runs with a fixture of its own, so no edit carries over to the next case.
INSTANTIATE_TEST_SUITE_P(Rules, LintCases, ::testing::ValuesIn(kCases));

// The 150 V limit goes to all three voltage phases so that it gives three above_range findings and
// no mismatch. The 0.75 A on Ib alone adds the fourth, whose message lists all three phases with
// value and state. Names and messages are GBK, hence the conversion before comparing.
TEST_F(Lint, MessagesNameTheChannelTheCriterionAndTheNumbers) {
    R().AC[0].fVal[1] = 150;
    R().AC[1].fVal[1] = 150;
    R().AC[2].fVal[1] = 150;
    R().AC[5].fVal[0] = 0.75f;
    const std::vector<LintFinding> found = LintSettings(file);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(GbkToUtf8(found[0].name), "Ⅰ母Ua  高越限");
    EXPECT_EQ(GbkToUtf8(found[0].message), "Ⅰ母Ua 的 高越限 定值 150.000(V) 超过通道量程 120.000(V)，永远不会启动。");
    EXPECT_EQ(GbkToUtf8(found[3].message),
              "江南一线Ib 的 突变量 与同组其他两相不同（江南一线Ia 0.500(A) 投入，江南一线Ib 0.750(A) 投入，"
              "江南一线Ic 0.500(A) 投入）。");
}

TEST_F(Lint, FrequencyAndTransformerThresholdsAreCheckedForNonFiniteValues) {
    R().FQ_MSKA = 0x7;
    R().FQ_High = kNaN;
    // Array element 1 is reported as index 2, the same counting from 1 as for channels. The
    // frequency finding comes before the transformer one.
    R().Trm_Id[1].MSKA = 1;
    R().Trm_Id[1].fStart = -kInf;
    const std::vector<LintFinding> found = LintSettings(file);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_STREQ(found[0].info->key, "high");
    EXPECT_EQ(found[0].info->section, Section::FQ);
    EXPECT_STREQ(found[1].info->key, "start");
    EXPECT_EQ(found[1].index, 2);
    EXPECT_NE(GbkToUtf8(found[1].message).find("-inf"), std::string::npos);
}

TEST(LintTable, EveryRuleHasAKeyAndADescription) {
    std::vector<std::string> keys;
    for (const LintRule& r : LintRules()) {
        keys.push_back(r.key);
        EXPECT_FALSE(r.description.empty()) << r.key;
    }
    // The order of the table is checked too, so a new or moved rule must be entered here at its
    // place.
    EXPECT_EQ(keys, (std::vector<std::string>{"above_range", "below_resolution", "low_above_high", "phase_mismatch",
                                              "non_finite"}));
}

}  // namespace
