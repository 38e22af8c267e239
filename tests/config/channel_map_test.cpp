// Application codes assigned by Update, and the map list: filling, validity, cleaning.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include <qb3fdz/scffile.h>

#include "support/station_builder.h"

using qb3fdz::test::StationBuilder;
using qb3fdz::test::TrmSpec;

namespace {

// Copies the map list (unit kind 12), so the result stays usable after a later cleaning or save
// changes the list in cfg.
std::vector<U1U2CH_MAP> Entries(CSCFFile& cfg) {
    const auto* m = static_cast<const U1U2CH_MAP*>(cfg.GetUnit(12));
    return std::vector<U1U2CH_MAP>(m, m + cfg.GetCount(12));
}

int CountKind(CSCFFile& cfg, WORD kind) {
    int n = 0;
    for (const U1U2CH_MAP& e : Entries(cfg)) n += e.wKind == kind;
    return n;
}

}  // namespace

// ------------------------------------------------------------ application codes

struct CodeCase {
    BYTE type1;
    BYTE type;       // secondary kind
    BYTE pos;
    std::vector<BYTE> codes;   // its analog channels in use
    // The test turns -1 into an expected byCode of 0, the value of a unit that got no code.
    int expected;    // -1: left at 0
};

class UpdateCodes : public ::testing::TestWithParam<CodeCase> {};

// Builds one primary unit with one secondary unit and puts the listed codes on channels 0, 1, 2
// and so on, all owned by that secondary unit. Update then has to derive byCode from the primary
// type, the secondary kind, the position and the channels.
TEST_P(UpdateCodes, AssignsByUnitKindPositionAndSingleZeroSequenceChannel) {
    const CodeCase& c = GetParam();
    CSCFFile cfg;
    StationBuilder b(cfg);
    b.Dsps(1, 0);
    const DWORD u1 = c.type1 == 3 ? b.Transformer("T") : b.Unit1(c.type1, 0, "U");
    const DWORD u2 = b.Unit2(c.type, u1, "S", c.pos);
    int i = 0;
    for (BYTE code : c.codes) b.AChnl(i++, u2, code, 1, 1);
    cfg.Update();
    EXPECT_EQ(cfg.GetUnit2(u2)->byCode, c.expected < 0 ? 0 : c.expected);
}

// A lone channel of code 4 (voltage) or 8 (current) can select a different application code: {1,
// 1, 3, {4}} gives 102, while {4, 4} has two such channels and stays at 101. The rule does not
// hold everywhere: {3, 2, 1, {8}} still gives 150, the code of that side. Rows with -1 cover
// combinations that get no code, such as position 3 of a transformer's voltage unit.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateCodes,
    ::testing::Values(
        CodeCase{1, 1, 0, {1, 2, 3, 4}, 101}, CodeCase{1, 1, 3, {4}, 102}, CodeCase{1, 1, 0, {}, 101},
        CodeCase{1, 1, 0, {4, 4}, 101}, CodeCase{1, 2, 0, {5}, -1},
        CodeCase{2, 2, 0, {5, 6, 7}, 111}, CodeCase{2, 2, 1, {8}, 112}, CodeCase{2, 1, 0, {1}, -1},
        CodeCase{3, 1, 0, {1, 2, 3}, 131}, CodeCase{3, 1, 0, {4}, 132}, CodeCase{3, 1, 1, {1}, 133},
        CodeCase{3, 1, 1, {4}, 134}, CodeCase{3, 1, 2, {2}, 135}, CodeCase{3, 1, 2, {4}, 136},
        CodeCase{3, 1, 3, {1}, -1}, CodeCase{3, 2, 0, {5, 6, 7}, 140}, CodeCase{3, 2, 0, {8}, 144},
        CodeCase{3, 2, 1, {8}, 150}, CodeCase{3, 2, 2, {5}, 160}, CodeCase{3, 2, 2, {8}, 162},
        CodeCase{3, 2, 4, {5}, -1}, CodeCase{3, 3, 0, {16}, -1},
        CodeCase{4, 1, 0, {1}, 171}, CodeCase{4, 1, 5, {4}, 172}, CodeCase{4, 1, 0, {4}, 172},
        CodeCase{4, 1, 2, {4}, 173}, CodeCase{4, 1, 4, {1}, 173}, CodeCase{4, 1, 6, {4}, 171},
        CodeCase{4, 2, 1, {5}, 182}, CodeCase{4, 2, 4, {5}, 182}, CodeCase{4, 2, 2, {5}, 183},
        CodeCase{4, 2, 3, {5}, 184}, CodeCase{4, 2, 0, {5}, 180}, CodeCase{4, 2, 5, {5}, 180},
        CodeCase{5, 1, 0, {1}, 201}, CodeCase{5, 2, 9, {5}, 210}, CodeCase{5, 3, 0, {16}, -1},
        CodeCase{0, 1, 0, {1}, -1}));

TEST(UpdateCodesRules, ChosenCodesAndOrphansAreLeftAlone) {
    CSCFFile cfg;
    StationBuilder b(cfg);
    b.Dsps(1, 0);
    const DWORD t = b.Transformer("T");
    const DWORD chosen = b.Ct(t, "141", 600, 5, 0, 141);
    // No primary unit has the ID 4242, so there is no type to derive a code from and byCode must
    // stay 0.
    const DWORD orphan = b.Pt(4242, "orphan", 1, 1);
    // A current unit at position 1 of a transformer gets 150. The preset 100 must not block that,
    // whereas the preset 141 above must survive.
    const DWORD atLimit = b.Ct(t, "100", 600, 5, 1, 100);
    b.Phases(0, chosen, {5, 6, 7}, 5, 100).Phases(4, orphan, {1}, 57.7, 120);
    cfg.Update();
    EXPECT_EQ(cfg.GetUnit2(chosen)->byCode, 141);
    EXPECT_EQ(cfg.GetUnit2(orphan)->byCode, 0);
    EXPECT_EQ(cfg.GetUnit2(atLimit)->byCode, 150);   // 100 counts as none assigned
    // 141 gives kinds 3, 4 and 5 for the phase channels.
    EXPECT_EQ(CountKind(cfg, 3), 3);
    EXPECT_EQ(CountKind(cfg, 4), 3);
    EXPECT_EQ(CountKind(cfg, 5), 3);
}

// ---------------------------------------------------------------------- filling

TEST(ChannelMapFill, BusVoltagesAndALoneZeroSequenceChannel) {
    CSCFFile cfg;
    StationBuilder b(cfg);
    b.Dsps(1, 0);
    const DWORD bus1 = b.Bus("Ⅰ母", 220), bus2 = b.Bus("Ⅱ母", 220);
    const DWORD pt1 = b.Pt(bus1, "PT1", 220000, 100), pt2 = b.Pt(bus2, "PT2", 220000, 100);
    // The first unit has all four voltage phases on channels 0 to 3 and the second only code 4 on
    // channel 4, which makes their codes 101 and 102.
    b.Phases(0, pt1, {1, 2, 3, 4}, 57.7, 120).AChnl(4, pt2, 4, 100, 200);
    cfg.Update();
    EXPECT_EQ(cfg.GetUnit2(pt1)->byCode, 101);
    EXPECT_EQ(cfg.GetUnit2(pt2)->byCode, 102);
    // Four entries for the first bus plus one for the second; here, unlike on a transformer's
    // current units, the zero-sequence channel is mapped too.
    ASSERT_EQ(cfg.GetCount(12), 5);
    for (BYTE ph = 1; ph <= 4; ++ph) {
        const U1U2CH_MAP* e = cfg.GetU1U2CHMap(bus1, 101, 1, ph);
        ASSERT_NE(e, nullptr);
        // Phase ph was put on channel ph - 1. The unary plus hands the macro a temporary value
        // instead of a reference to the structure's field.
        EXPECT_EQ(+e->wAChnl, ph - 1);
        EXPECT_EQ(+e->dwUnit2, pt1);
        EXPECT_EQ(e->byPolarity, 0);
    }
    EXPECT_NE(cfg.GetU1U2CHMap(bus2, 102, 1, 4), nullptr);
}

TEST(ChannelMapFill, TransformerSidesByApplicationCode) {
    CSCFFile cfg;
    StationBuilder b(cfg);
    b.Dsps(1, 0);
    const DWORD t = b.Transformer("T");   // three-winding
    const DWORD hv = b.Ct(t, "HV", 600, 5, 0), lv = b.Ct(t, "LV", 3000, 5, 1), lv0 = b.Ct(t, "LV0", 3000, 5, 1);
    // Position 3 follows no side of the transformer; the code 143 is given explicitly and Update
    // keeps it.
    const DWORD fifth = b.Ct(t, "143", 600, 5, 3, 143);
    b.Phases(0, hv, {5, 6, 7, 8}, 5, 100).Phases(4, lv, {5, 6, 7}, 5, 100).AChnl(7, lv0, 8, 5, 100);
    b.Phases(8, fifth, {5, 6, 7}, 5, 100);
    const int n = [&] {
        cfg.Update();
        return cfg.GetCount(12);
    }();
    EXPECT_EQ(cfg.GetUnit2(hv)->byCode, 140);
    EXPECT_EQ(cfg.GetUnit2(lv0)->byCode, 150);   // even with its only channel 3Io
    // HV: kinds 3, 4, 5 for Ia, Ib, Ic (3Io not mapped); LV: kind 3; 143: kinds 4 and 5.
    EXPECT_EQ(n, 9 + 3 + 6);
    for (const U1U2CH_MAP& e : Entries(cfg)) {
        EXPECT_GE(e.byPhase, 5);
        EXPECT_LE(e.byPhase, 7);
        // The only channel of lv0 carries code 8, so the unit has an application code but no map
        // entry.
        EXPECT_NE(+e.dwUnit2, lv0);
    }
    // Filling does not clean again: kinds 4 and 5 of a three-winding transformer stay until
    // the next cleaning removes them.
    EXPECT_EQ(CountKind(cfg, 4), 6);
    // The return value is the number of entries left: of 18, the 6 of kind 4 and the 6 of kind 5
    // go, and HV and LV keep 3 each of kind 3.
    EXPECT_EQ(cfg.CleanU1U2CHMap(), 6);
    EXPECT_EQ(CountKind(cfg, 3), 6);
}

// Channels 2 and 9 carry the same phase of the same unit, so both would produce the same key; the
// entry must point at channel 2.
TEST(ChannelMapFill, TheFirstChannelOfAKeyWins) {
    CSCFFile cfg;
    StationBuilder b(cfg);
    b.Dsps(1, 0);
    const DWORD line = b.Line("L");
    const DWORD ct = b.Ct(line, "CT", 600, 5);
    b.AChnl(2, ct, 5, 5, 100).AChnl(9, ct, 5, 5, 100);
    // Filling is called directly instead of through Update, so byCode is still 0 and the entry is
    // stored under code 0.
    EXPECT_EQ(cfg.FillU1U2CHMap(), 1);
    EXPECT_EQ(cfg.GetU1U2CHMap(line, 111, 2, 5), nullptr);   // codes not yet assigned
    EXPECT_EQ(cfg.GetU1U2CHMap(line, 0, 2, 5)->wAChnl, 2);
}

TEST(ChannelMapFill, AListFromTheFileIsOnlyCleaned) {
    CSCFFile cfg;
    StationBuilder b(cfg);
    b.Dsps(1, 0);
    const DWORD bus = b.Bus("母线", 220);
    const DWORD pt = b.Pt(bus, "PT", 220000, 100, 0, 101);
    b.Phases(0, pt, {1, 2, 3}, 57.7, 120);
    // The list already holds one valid entry, for channel 1 with phase 2. Update must therefore
    // not add entries for the other two phases, which it would do with an empty list.
    b.Map(1, 101, 1, 2, bus, pt);
    cfg.Update();
    ASSERT_EQ(cfg.GetCount(12), 1);
    EXPECT_EQ(+Entries(cfg)[0].wAChnl, 1);
}

// ------------------------------------------------------------ validity, cleaning

// Cleaning finds units through tables built for the pass when the IDs are dense, as the
// shared counter hands them out, and searches the lists otherwise: both ways keep the same.
class ChannelMapValid : public ::testing::TestWithParam<bool> {};

TEST_P(ChannelMapValid, EachRuleRejects) {
    const bool sparseIds = GetParam();
    CSCFFile cfg;
    StationBuilder b(cfg);
    b.Dsps(1, 0);
    if (sparseIds) {
        cfg.GetHead()->dwLastID = 0x7FFFFFF0;   // one unit far beyond the others
        b.Bus("far", 110);
    }
    const DWORD bus = b.Bus("B", 220), line = b.Line("L");
    TrmSpec two;
    two.winding = 2;
    TrmSpec autoT;
    autoT.winding = 1;
    const DWORD t2 = b.Transformer("T2", two), ta = b.Transformer("TA", autoT);
    const DWORD pt = b.Pt(bus, "PT", 220000, 100), ct = b.Ct(line, "CT", 600, 5);
    b.AChnl(0, pt, 1, 57.7, 120).AChnl(1, ct, 5, 5, 100).AChnl(2, ct, 6, 5, 100);
    b.AChnl(3, 31337, 5, 5, 100);   // names no secondary unit
    // Channel 2 keeps its owner and phase, so the case that uses it can fail only because the
    // channel is not in use.
    cfg.GetAChnl(2)->bUsed = 0;
    // With a count of 8, channel 8 in the cases is the first index out of range.
    cfg.GetHead()->wAChnlCount = 8;

    struct Case {
        const char* what;
        U1U2CH_MAP e;
        BOOL valid;
    };
    // The entry is zeroed first so that bytes not set here are equal too; the comparison with
    // memcmp at the end covers the whole structure.
    auto E = [](WORD ch, WORD code, WORD kind, BYTE phase, BYTE pol, DWORD u1, DWORD u2) {
        U1U2CH_MAP e;
        std::memset(&e, 0, sizeof e);
        e.wAChnl = ch, e.wCode = code, e.wKind = kind, e.byPhase = phase, e.byPolarity = pol;
        e.dwUnit1 = u1, e.dwUnit2 = u2;
        return e;
    };
    // Channel 0 is phase 1 of pt and channel 1 is phase 5 of ct, so cases built on them pass the
    // channel checks unless the named rule rejects them. Valid cases also show what is not
    // checked: ct belongs to the line yet is accepted under a transformer, and channel 1 belongs
    // to ct yet is accepted in an entry naming pt. Order matters as well, since the saving loop
    // below uses only the first case of each key.
    const Case cases[] = {
        {"bus voltage", E(0, 101, 1, 1, 0, bus, pt), 1},
        {"reversed polarity", E(1, 111, 2, 5, 1, line, ct), 1},
        {"polarity 2", E(1, 111, 2, 5, 2, line, ct), 0},
        {"channel beyond the count", E(8, 101, 1, 1, 0, bus, pt), 0},
        {"channel not in use", E(2, 111, 2, 6, 0, line, ct), 0},
        {"phase differs from the channel", E(0, 101, 1, 2, 0, bus, pt), 0},
        {"no primary unit", E(0, 101, 1, 1, 0, 4242, pt), 0},
        {"kind 1 needs a bus", E(1, 111, 1, 5, 0, line, ct), 0},
        {"kind 2 needs a line", E(1, 111, 2, 5, 0, bus, ct), 0},
        {"kind 3 on a two-winding transformer", E(1, 140, 3, 5, 0, t2, ct), 1},
        {"medium side of a two-winding transformer", E(1, 160, 3, 5, 0, t2, ct), 0},
        {"second medium branch of a two-winding transformer", E(1, 161, 3, 5, 0, t2, ct), 0},
        {"kind 4 on an autotransformer", E(1, 140, 4, 5, 0, ta, ct), 1},
        {"kind 5 needs an autotransformer", E(1, 140, 5, 5, 0, t2, ct), 0},
        {"kind 3 needs a transformer", E(1, 140, 3, 5, 0, line, ct), 0},
        {"other kinds need nothing more", E(1, 0, 9, 5, 0, bus, pt), 1},
        {"entry's secondary unit missing", E(1, 111, 2, 5, 0, line, 5555), 0},
        {"channel's secondary unit missing", E(3, 111, 2, 5, 0, line, ct), 0},
    };
    for (Case c : cases) EXPECT_EQ(cfg.U1U2CHMapIsValid(&c.e), c.valid) << c.what;
    EXPECT_FALSE(cfg.U1U2CHMapIsValid(nullptr));

    // Cleaning keeps the valid ones in their order (one case per key).
    std::vector<U1U2CH_MAP> kept;
    for (Case c : cases) {
        // Saving a second entry under a key would overwrite the first. Four cases are skipped
        // here: "polarity 2", "channel beyond the count" and the two with a missing secondary
        // unit, whose keys valid cases took earlier. Of the 14 saved, 5 are valid.
        if (cfg.GetU1U2CHMap(c.e.dwUnit1, c.e.wCode, c.e.wKind, c.e.byPhase)) continue;
        // Saving does not check validity, so the invalid entries really reach the list and
        // cleaning has something to remove.
        ASSERT_TRUE(cfg.SaveU1U2CHMap(c.e));
        if (c.valid) kept.push_back(c.e);
    }
    ASSERT_GE(kept.size(), 4u);
    // This has to be a fatal assertion: the loop below indexes left by the size of kept.
    ASSERT_EQ(cfg.CleanU1U2CHMap(), static_cast<int>(kept.size()));
    const auto left = Entries(cfg);
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(std::memcmp(&left[i], &kept[i], sizeof left[i]), 0);
}

INSTANTIATE_TEST_SUITE_P(Ids, ChannelMapValid, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sparse" : "Dense"; });

TEST(ChannelMapClean, RemovingATransformerDropsItsEntriesAtTheNextCleaning) {
    CSCFFile cfg;
    StationBuilder b(cfg);
    b.Dsps(1, 0);
    const DWORD t = b.Transformer("T"), line = b.Line("L");
    const DWORD hv = b.Ct(t, "HV", 600, 5, 0), ct = b.Ct(line, "CT", 600, 5);
    b.Phases(0, hv, {5, 6, 7}, 5, 100).Phases(4, ct, {5, 6, 7}, 5, 100);
    cfg.Update();
    // Update fills 9 entries for the transformer and 3 for the line. This cleaning removes kinds 4
    // and 5 of the three-winding transformer, leaving 3 and 3, so that the later drop to 3 comes
    // from the removed unit alone.
    cfg.CleanU1U2CHMap();
    ASSERT_EQ(cfg.GetCount(12), 6);
    ASSERT_TRUE(cfg.RemoveUnit(t));
    EXPECT_EQ(cfg.GetCount(12), 6);   // nothing happens at once
    EXPECT_EQ(cfg.CleanU1U2CHMap(), 3);
    for (const U1U2CH_MAP& e : Entries(cfg)) EXPECT_EQ(+e.dwUnit1, line);
}

// The key is primary unit, code, kind and phase; channel, secondary unit and polarity are its
// data. The third save therefore replaces entry 0 and the list keeps two entries in their order.
// None of the units exist, which saving accepts.
TEST(ChannelMapSave, OverwritesTheEntryOfItsKeyInPlace) {
    CSCFFile cfg;
    StationBuilder b(cfg);
    b.Map(0, 101, 1, 1, 7, 8).Map(1, 101, 1, 2, 7, 8);
    b.Map(5, 101, 1, 1, 7, 9, 1);   // same key as the first
    const auto e = Entries(cfg);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(+e[0].wAChnl, 5);
    EXPECT_EQ(+e[0].dwUnit2, 9u);
    EXPECT_EQ(e[0].byPolarity, 1);
    // A key that was never saved gives a null pointer.
    EXPECT_EQ(cfg.GetU1U2CHMap(7, 101, 1, 3), nullptr);
}
