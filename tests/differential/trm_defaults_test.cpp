// Differential defaults: channel selection, matrices, balance coefficients, masks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "trm_station.h"

namespace {

using trmtest::Side;
using trmtest::Station;

// Builds small stations in memory, has CSCFFile derive default differential settings from them,
// and checks the records field by field. Channel selection comes first and fills the channel
// numbers and Flag of each branch; the coefficient step then reads those channels, their CTs and
// the transformer's ratings to fill Mtx, fK, fStart and the low mask bit. The coefficients are all
// or nothing: a missing side or an unsound quantity leaves the channels in place but no
// coefficient. The fixtures WorkedExample, EqualBases and AutoTransformer supply the stations, and
// the two Expect helpers check a branch's matrix or the absence of a result. The last test covers
// the separate four-slot channel lookup.
constexpr float kInvSqrt3 = 0.57735026f;

struct Row { int a, b, c; float k; };
// The compensation matrices M0..M7, as rows and factors.
const Row kM[8] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {1, -1, 0, kInvSqrt3}, {-1, 1, 0, kInvSqrt3},
                   {1, 0, -1, kInvSqrt3}, {-1, 0, 1, kInvSqrt3}, {0, 1, 0, 1}, {0, -1, 0, 1}};

// The factor is compared exactly, so this suits only a branch whose ratio to the reference is 1:
// the reference branch itself, or branches built by EqualBases. A reversed branch would fail on
// the sign of fK.
void ExpectMatrix(const TRM_BRANCH& b, int m, const std::string& where) {
    SCOPED_TRACE(where + " M" + std::to_string(m));
    EXPECT_EQ(b.Mtx[0], kM[m].a);
    EXPECT_EQ(b.Mtx[1], kM[m].b);
    EXPECT_EQ(b.Mtx[2], kM[m].c);
    EXPECT_EQ(b.fK, kM[m].k);   // equal bases: the coefficient is the matrix factor
}

// Only bit 0 of the masks is tested, so the helper also fits a transformer with self-compensation,
// whose 0x8000 bits remain set. Channels and Flag are left to the caller because they survive a
// failed computation.
void ExpectNoCoefficients(const QB3C_FDZ_TRM_Id& r) {
    for (const TRM_BRANCH& b : r.K) {
        EXPECT_EQ(b.fK, 0.0f);
        EXPECT_EQ(b.Mtx[0], 0);
        EXPECT_EQ(b.Mtx[1], 0);
        EXPECT_EQ(b.Mtx[2], 0);
        EXPECT_EQ(b.reserved, 0);
    }
    EXPECT_EQ(r.fStart, 0.0f);
    EXPECT_EQ(r.MSKA & 1, 0);
    EXPECT_EQ(r.MSKB & 1, 0);
}

// Two-winding, Y 220 kV / D11 10.5 kV, 100 MVA, CT ratios 120 and 1200, ranges 10 A, 5 A rated.
struct WorkedExample : Station {
    DWORD trm;
    // Index of the phase A channel of each branch; phases B and C follow at +1 and +2.
    int hv, lv;
    explicit WorkedExample(BYTE lvPolarity = 0, BYTE selfComp = 0, BYTE lvConn = 115, BYTE hvConn = 101) {
        trm = AddTransformer(2, {hvConn, 220}, {}, {lvConn, 10.5}, 100, selfComp);
        hv = AddBranch(trm, 140, 120, 10);
        lv = AddBranch(trm, 150, 1200, 10, 5.0, lvPolarity);
    }
};

TEST(TrmFdzId, WorkedTwoWindingExample) {
    WorkedExample s;
    const QB3C_FDZ_TRM_Id r = s.Id(s.trm);
    EXPECT_EQ(r.UID, s.trm);
    EXPECT_EQ(r.K[0].IA_Chnl, s.hv);
    EXPECT_EQ(r.K[0].IB_Chnl, s.hv + 1);
    EXPECT_EQ(r.K[0].IC_Chnl, s.hv + 2);
    // Bits 0, 1 and 2 say that a channel was found for phase A, B and C.
    EXPECT_EQ(r.K[0].Flag, 0x07);
    EXPECT_EQ(r.K[4].IA_Chnl, s.lv);
    EXPECT_EQ(r.K[4].Flag, 0x07);
    // K[0] is the reference branch, so its ratio is 1 and fK is the bare matrix factor although
    // the two sides have different bases.
    ExpectMatrix(r.K[0], 2, "K[0]");
    EXPECT_EQ(r.K[0].fK, 0.57735026f);
    EXPECT_EQ(r.K[4].Mtx[0], 1);
    EXPECT_EQ(r.K[4].Mtx[1], 0);
    EXPECT_EQ(r.K[4].Mtx[2], 0);
    // Iref = 100 / (120 x 220) / 10 = 3.7879e-4 and Ii = 100 / (1200 x 10.5) / 10 = 7.9365e-4, so
    // Iref / Ii = 0.477273, and M0 has factor 1.
    EXPECT_FLOAT_EQ(r.K[4].fK, 0.47727272f);
    // 0.3 x 5 A rated; the autotransformer stations further down are rated 1 A and expect 0.3.
    EXPECT_FLOAT_EQ(r.fStart, 1.5f);
    EXPECT_EQ(r.MSKA, 0x0001);
    EXPECT_EQ(r.MSKB, 0x0001);
    // Slots without a branch keep 255 as the mark for no channel, since 0 is a usable channel
    // index.
    for (int k : {1, 2, 3, 5, 6}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.K[k].IA_Chnl, 255);
        EXPECT_EQ(r.K[k].IB_Chnl, 255);
        EXPECT_EQ(r.K[k].IC_Chnl, 255);
        EXPECT_EQ(r.K[k].Flag, 0);
        EXPECT_EQ(r.K[k].fK, 0.0f);
    }
}

TEST(TrmFdzId, ReversedBranchAndSelfCompensation) {
    WorkedExample reversed(1);
    QB3C_FDZ_TRM_Id r = reversed.Id(reversed.trm);
    // The low digit still reports three phases and the high digit F marks the reversal. The sign
    // goes into fK, not into the matrix row.
    EXPECT_EQ(r.K[4].Flag, 0xF7);
    EXPECT_FLOAT_EQ(r.K[4].fK, -0.47727272f);
    EXPECT_EQ(r.K[0].fK, 0.57735026f);

    WorkedExample selfComp(0, 1);
    r = selfComp.Id(selfComp.trm);
    EXPECT_EQ(r.MSKA, 0x8001);
    EXPECT_EQ(r.MSKB, 0x8001);

    // Not computable (star high side with a delta-side code): the 0x8000 bits alone.
    WorkedExample none(0, 1, 130);
    r = none.Id(none.trm);
    EXPECT_EQ(r.MSKA, 0x8000);
    EXPECT_EQ(r.MSKB, 0x8000);
    ExpectNoCoefficients(r);
}

TEST(TrmFdzId, IncompleteReferenceBranchGivesChannelsOnly) {
    Station s;
    const DWORD trm = s.AddTransformer(2, {101, 220}, {}, {115, 10.5}, 100);
    const DWORD ct = s.AddCT(trm, 140, 120, "TA140");
    const int hv = s.AddPhaseChannels(ct, 10, 5, "IH");
    // Phase codes 5, 6 and 7 are A, B and C. With 6 left out, Flag becomes 1 + 4 = 5.
    s.Map(trm, ct, 140, 3, hv, 5);
    s.Map(trm, ct, 140, 3, hv + 2, 7);   // phase B missing
    s.AddBranch(trm, 150, 1200, 10);
    const QB3C_FDZ_TRM_Id r = s.Id(trm);
    EXPECT_EQ(r.K[0].Flag, 5);
    EXPECT_EQ(r.K[0].IB_Chnl, 255);
    EXPECT_EQ(r.K[4].Flag, 7);
    // The low-voltage branch is complete, yet it gets nothing either: its coefficient is a ratio
    // to the reference branch, which lacks a phase.
    ExpectNoCoefficients(r);
    EXPECT_EQ(r.MSKA, 0);
}

TEST(TrmFdzId, DeltaHighSideWithStarCodeComputesReferenceOnly) {
    // Code 110 belongs to a star high side, so under a delta high side the low-voltage branch
    // finds no matrix. Unlike the star case, this does not cancel the reference branch, fStart or
    // the mask.
    WorkedExample s(0, 0, 110, 102);
    const QB3C_FDZ_TRM_Id r = s.Id(s.trm);
    ExpectMatrix(r.K[0], 0, "K[0]");
    EXPECT_EQ(r.K[4].fK, 0.0f);
    EXPECT_EQ(r.K[4].Mtx[0], 0);
    EXPECT_FLOAT_EQ(r.fStart, 1.5f);
    EXPECT_EQ(r.MSKA, 1);
}

TEST(TrmFdzId, PolarityIsReadFromPhaseAOnly) {
    Station s;
    const DWORD trm = s.AddTransformer(2, {101, 220}, {}, {115, 10.5}, 100);
    s.AddBranch(trm, 140, 120, 10);
    const DWORD ct = s.AddCT(trm, 150, 1200, "TA150");
    const int lv = s.AddPhaseChannels(ct, 10, 5, "IL");
    // Phase A is normal while B and C are reversed. Taking the polarity from either of the other
    // phases would give Flag 0xF7 and a negative fK.
    s.Map(trm, ct, 150, 3, lv, 5, 0);
    s.Map(trm, ct, 150, 3, lv + 1, 6, 1);
    s.Map(trm, ct, 150, 3, lv + 2, 7, 1);
    const QB3C_FDZ_TRM_Id r = s.Id(trm);
    EXPECT_EQ(r.K[4].Flag, 0x07);
    EXPECT_FLOAT_EQ(r.K[4].fK, 0.47727272f);
}

TEST(TrmFdzId, MapRecordsOfOtherKindsUnitsAndPhasesAreIgnored) {
    WorkedExample s;
    const DWORD other = s.AddTransformer(2, {101, 220}, {}, {115, 10.5}, 100, 0, "2#主变");
    s.Map(other, 1, 141, 3, 12, 5);        // another transformer
    s.Map(s.trm, 1, 141, 4, 12, 5);        // per-side kind
    s.Map(s.trm, 1, 141, 3, 12, 8);        // 3Io
    s.Map(s.trm, 1, 142, 3, 12, 5);        // no slot
    const QB3C_FDZ_TRM_Id r = s.Id(s.trm);
    // Position 141 belongs to K[1], which has no valid record here, so a record let through for
    // the wrong unit, kind or phase would show up in this slot.
    EXPECT_EQ(r.K[1].IA_Chnl, 255);
    EXPECT_EQ(r.K[1].Flag, 0);
    EXPECT_EQ(r.MSKA, 1);
}

TEST(TrmFdzId, NoUnitOrNotATransformerGivesBlankRecord) {
    WorkedExample s;
    UNIT1_STRUCT bus;
    std::memset(&bus, 0, sizeof bus);
    bus.type1 = 1;
    // The ID is read back from the struct below, so the save has to come before the loop.
    s.scf.SaveUnit(bus);
    QB3C_FDZ_TRM_Id blank;
    CSCFFile::BlankTrmId(&blank);
    for (DWORD id : {DWORD{0}, bus.ID, DWORD{9999}}) {
        SCOPED_TRACE(id);
        const QB3C_FDZ_TRM_Id r = s.Id(id);
        // The whole record is compared, so even UID must be 0 and not the id that was asked for.
        EXPECT_EQ(std::memcmp(&r, &blank, sizeof r), 0);
    }
    EXPECT_EQ(blank.UID, 0u);
    EXPECT_EQ(blank.K[6].IC_Chnl, 255);
    EXPECT_EQ(blank.K[6].Flag, 0);
}

// The three-winding table, star high side: rows MV Y12..D11, columns LV Y12..D11, mH/mM/mL.
const char* const kThreeWinding[6][6] = {
    {"M4/M4/M4", "M4/M4/M5", "M4/M4/M0", "M2/M2/M1", "M4/M4/M1", "M2/M2/M0"},
    {"M4/M5/M4", "M4/M5/M5", "M4/M5/M0", "M2/M3/M1", "M4/M5/M1", "M2/M3/M0"},
    {"M4/M0/M4", "M4/M0/M5", "M4/M0/M0", "M2/M7/M1", "M4/M0/M1", "M2/M7/M0"},
    {"M2/M1/M2", "M2/M1/M3", "M2/M1/M7", "M2/M1/M1", "M2/M1/M6", "M2/M1/M0"},
    {"M4/M1/M4", "M4/M1/M5", "M4/M1/M0", "M2/M6/M1", "M4/M1/M1", "M2/M6/M0"},
    {"M2/M0/M2", "M2/M0/M3", "M2/M0/M7", "M2/M0/M1", "M2/M0/M6", "M2/M0/M0"},
};

// Equal bases on every branch, so each coefficient is the factor of its side's matrix.
struct EqualBases : Station {
    DWORD trm;
    // Capacity, voltage, CT ratio and range agree on all three sides, so Iref / Ii is 1. All three
    // branches are added whatever the winding code, which lets the tests see a medium-voltage
    // branch being ignored.
    EqualBases(BYTE winding, BYTE hv, BYTE mv, BYTE lv) {
        trm = AddTransformer(winding, {hv, 100}, {mv, 100}, {lv, 100}, 100);
        AddBranch(trm, 140, 100, 10);
        AddBranch(trm, 160, 100, 10);
        AddBranch(trm, 150, 100, 10);
    }
};

TEST(TrmFdzId, ThreeWindingTableAllCells) {
    for (int mv = 0; mv < 6; ++mv) {
        for (int lv = 0; lv < 6; ++lv) {
            const std::string cell = kThreeWinding[mv][lv];
            SCOPED_TRACE("MV " + std::to_string(110 + mv) + " LV " + std::to_string(110 + lv) + " " + cell);
            EqualBases s(3, 101, static_cast<BYTE>(110 + mv), static_cast<BYTE>(110 + lv));
            const QB3C_FDZ_TRM_Id r = s.Id(s.trm);
            // Characters 1, 4 and 7 of a cell are the matrix numbers. MV 110 with LV 115 is
            // "M2/M2/M0", giving 2, 2 and 0, the same combination that ThreeWindingByHand works
            // out with real ratings.
            ExpectMatrix(r.K[0], cell[1] - '0', "HV");
            ExpectMatrix(r.K[2], cell[4] - '0', "MV");
            ExpectMatrix(r.K[4], cell[7] - '0', "LV");
            EXPECT_EQ(r.MSKA, 1);
        }
    }
}

TEST(TrmFdzId, TwoWindingTableAndAutotransformer) {
    const char* const rows[6] = {"M4/M4", "M4/M5", "M4/M0", "M2/M1", "M4/M1", "M2/M0"};
    for (int lv = 0; lv < 6; ++lv) {
        const std::string row = rows[lv];
        SCOPED_TRACE("LV " + std::to_string(110 + lv) + " " + row);
        // The medium-voltage code is 0 in both stations here: a two-winding transformer has no use
        // for it, and an autotransformer takes its matrix from the high side instead.
        EqualBases two(2, 101, 0, static_cast<BYTE>(110 + lv));
        QB3C_FDZ_TRM_Id r = two.Id(two.trm);
        ExpectMatrix(r.K[0], row[1] - '0', "HV");
        ExpectMatrix(r.K[4], row[4] - '0', "LV");
        EXPECT_EQ(r.K[2].fK, 0.0f);   // no medium-voltage side on a two-winding transformer
        EXPECT_EQ(r.K[2].Mtx[0] | r.K[2].Mtx[1] | r.K[2].Mtx[2], 0);
        // An autotransformer's medium-voltage side takes the high-voltage matrix.
        EqualBases autoTrm(1, 101, 0, static_cast<BYTE>(110 + lv));
        r = autoTrm.Id(autoTrm.trm);
        ExpectMatrix(r.K[2], row[1] - '0', "MV of autotransformer");
    }
}

TEST(TrmFdzId, DeltaHighSideCodes) {
    const int expected[6] = {2, 5, 3, 4, 0, 1};   // 130..135
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(130 + c);
        // The medium-voltage code runs backwards so that the two sides differ on each pass, which
        // exposes a mix-up between them. For c = 1 the low side has 131 and expects M5, while the
        // medium side has 134 and expects M0.
        EqualBases s(3, 102, static_cast<BYTE>(130 + (5 - c)), static_cast<BYTE>(130 + c));
        const QB3C_FDZ_TRM_Id r = s.Id(s.trm);
        ExpectMatrix(r.K[0], 0, "HV");
        ExpectMatrix(r.K[4], expected[c], "LV");
        ExpectMatrix(r.K[2], expected[5 - c], "MV");
    }
    // Star-side codes under a delta high side leave those sides without a matrix; the
    // element is still offered on the high-voltage matrix alone.
    EqualBases s(3, 102, 110, 115);
    const QB3C_FDZ_TRM_Id r = s.Id(s.trm);
    ExpectMatrix(r.K[0], 0, "HV");
    EXPECT_EQ(r.K[2].fK, 0.0f);
    EXPECT_EQ(r.K[4].fK, 0.0f);
    EXPECT_EQ(r.MSKA, 1);
    // Winding code 0 with a delta high side: only the high-voltage side gets a matrix.
    EqualBases w0(0, 102, 130, 130);
    const QB3C_FDZ_TRM_Id r0 = w0.Id(w0.trm);
    ExpectMatrix(r0.K[0], 0, "HV");
    EXPECT_EQ(r0.K[2].fK, 0.0f);
    EXPECT_EQ(r0.K[4].fK, 0.0f);
}

TEST(TrmFdzId, StarHighSideWithUnknownCodesComputesNothing) {
    // 109 and 116 lie just outside the accepted range 110..115, and 130 is valid only under a
    // delta high side.
    for (BYTE lv : {BYTE{0}, BYTE{109}, BYTE{116}, BYTE{130}}) {
        SCOPED_TRACE(int{lv});
        EqualBases two(2, 101, 0, lv);
        ExpectNoCoefficients(two.Id(two.trm));
        // Here the low-voltage code is good and the medium-voltage code alone is bad, which is
        // enough to leave the whole element without coefficients.
        EqualBases three(3, 101, lv, 115);
        ExpectNoCoefficients(three.Id(three.trm));
    }
}

TEST(TrmFdzId, ThreeWindingByHand) {
    // Y 220 kV / Y12 110 kV / D11 10.5 kV, 180 MVA: M2 / M2 / M0. Two high-voltage branches,
    // the low-voltage branch reversed.
    Station s;
    const DWORD trm = s.AddTransformer(3, {101, 220}, {110, 110}, {115, 10.5}, 180);
    s.AddBranch(trm, 140, 120, 10, 5.0);
    s.AddBranch(trm, 141, 240, 10);
    s.AddBranch(trm, 160, 300, 10);
    s.AddBranch(trm, 150, 2000, 10, 5.0, 1);
    const QB3C_FDZ_TRM_Id r = s.Id(trm);
    // Iref = 180 / (120 x 220) / 10 = 6.8182e-4.
    EXPECT_EQ(r.K[0].fK, 0.57735026f);
    // K[1]: Ii = 180 / (240 x 220) / 10, Iref / Ii = 2.
    EXPECT_FLOAT_EQ(r.K[1].fK, 1.1547005f);
    // K[2]: Ii = 180 / (300 x 110) / 10, Iref / Ii = 1.25.
    EXPECT_FLOAT_EQ(r.K[2].fK, 0.72168783f);
    // K[4]: Ii = 180 / (2000 x 10.5) / 10, Iref / Ii = 0.79545454, reversed, M0.
    EXPECT_FLOAT_EQ(r.K[4].fK, -0.79545454f);
    EXPECT_EQ(r.K[4].Flag, 0xF7);
    // Both high-voltage branches use the high side's matrix, and the medium side happens to need
    // M2 as well; only fK tells the three apart.
    for (int k : {0, 1, 2}) {
        EXPECT_EQ(r.K[k].Mtx[0], 1);
        EXPECT_EQ(r.K[k].Mtx[1], -1);
        EXPECT_EQ(r.K[k].Mtx[2], 0);
    }
    EXPECT_EQ(r.K[4].Mtx[0], 1);
    EXPECT_EQ(r.K[3].Flag, 0);
    EXPECT_FLOAT_EQ(r.fStart, 1.5f);
    EXPECT_EQ(r.MSKA, 1);
}

TEST(TrmFdzId, MissingSidesStopBeforeAnyCoefficient) {
    Station noLow;
    DWORD trm = noLow.AddTransformer(2, {101, 220}, {}, {115, 10.5}, 100);
    noLow.AddBranch(trm, 140, 120, 10);
    // Two windings need a high and a low branch, three need a medium one too. A side counts as
    // present when any one of its branches is there, as the later addition of 161 shows.
    ExpectNoCoefficients(noLow.Id(trm));

    Station noMedium;
    trm = noMedium.AddTransformer(3, {101, 220}, {110, 110}, {115, 10.5}, 100);
    noMedium.AddBranch(trm, 140, 120, 10);
    noMedium.AddBranch(trm, 150, 1200, 10);
    ExpectNoCoefficients(noMedium.Id(trm));
    // The medium-voltage branch 2 alone is enough.
    noMedium.AddBranch(trm, 161, 300, 10);
    EXPECT_EQ(noMedium.Id(trm).MSKA, 1);
}

// A quantity that leaves a coefficient without a sound value makes the whole element not
// computable: channels stay, nothing else is stored.
TEST(TrmFdzId, UnsoundQuantitiesMakeTheElementNotComputable) {
    // The lambdas capture nothing, so they convert to plain function pointers; what they need
    // comes in through the parameters.
    struct Case { const char* what; void (*spoil)(Station&, DWORD trm, int hv, int lv); };
    // Most cases spoil a value with zero, NaN or infinity. The tiny range is finite and positive,
    // but it makes Iref / Ii about 4.8e-302, which is zero as a float, so checking the inputs
    // alone would miss it.
    const Case cases[] = {
        {"capacity 0", [](Station& s, DWORD t, int, int) { s.scf.GetUnit1(t)->Trm.dCapacity = 0; }},
        {"capacity NaN", [](Station& s, DWORD t, int, int) { s.scf.GetUnit1(t)->Trm.dCapacity = NAN; }},
        {"HV voltage 0", [](Station& s, DWORD t, int, int) { s.scf.GetUnit1(t)->Trm.HV.dRatedU = 0; }},
        {"LV voltage inf", [](Station& s, DWORD t, int, int) { s.scf.GetUnit1(t)->Trm.LV.dRatedU = INFINITY; }},
        {"reference ratio 0", [](Station& s, DWORD, int hv, int) { s.scf.GetUnit2(s.scf.GetAChnl(hv))->dRatio = 0; }},
        {"LV ratio 0", [](Station& s, DWORD, int, int lv) { s.scf.GetUnit2(s.scf.GetAChnl(lv))->dRatio = 0; }},
        {"LV ratio NaN", [](Station& s, DWORD, int, int lv) { s.scf.GetUnit2(s.scf.GetAChnl(lv))->dRatio = NAN; }},
        {"reference range 0", [](Station& s, DWORD, int hv, int) { s.scf.GetAChnl(hv)->dRange = 0; }},
        {"LV range inf", [](Station& s, DWORD, int, int lv) { s.scf.GetAChnl(lv)->dRange = INFINITY; }},
        {"LV range tiny", [](Station& s, DWORD, int, int lv) { s.scf.GetAChnl(lv)->dRange = 1e-300; }},
        {"reference rated NaN", [](Station& s, DWORD, int hv, int) { s.scf.GetAChnl(hv)->dRated = NAN; }},
        {"LV CT missing", [](Station& s, DWORD, int, int lv) { s.scf.GetAChnl(lv)->dwUnit2 = 777; }},
        {"reference CT missing", [](Station& s, DWORD, int hv, int) { s.scf.GetAChnl(hv)->dwUnit2 = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Self-compensation is switched on so that the masks must come out as exactly 0x8000: the
        // option bit survives while the computed bit stays clear.
        WorkedExample s(0, 1);
        c.spoil(s, s.trm, s.hv, s.lv);
        const QB3C_FDZ_TRM_Id r = s.Id(s.trm);
        ExpectNoCoefficients(r);
        EXPECT_EQ(r.MSKA, 0x8000);
        EXPECT_EQ(r.MSKB, 0x8000);
        EXPECT_EQ(r.K[0].Flag, 7);   // the channels are still selected
        EXPECT_EQ(r.K[4].IA_Chnl, s.lv);
    }
}

TEST(TrmFdzId, ChannelIndexOutsideTheConfigurationNeverReachesAChannel) {
    // A map record naming channel 40 (or 300, which a byte would wrap to 44) of a
    // configuration with 16 channels is passed over.
    for (WORD bad : {WORD{16}, WORD{40}, WORD{255}, WORD{300}}) {
        SCOPED_TRACE(bad);
        Station s(3);
        // Valid indexes are then 0..15, which makes 16 the first one outside. 255 is tested too
        // because it doubles as the mark for no channel.
        s.scf.GetHead()->wAChnlCount = 16;
        const DWORD trm = s.AddTransformer(2, {101, 220}, {}, {115, 10.5}, 100);
        s.AddBranch(trm, 140, 120, 10);
        const DWORD ct = s.AddCT(trm, 150, 1200, "TA150");
        const int lv = s.AddPhaseChannels(ct, 10, 5, "IL");
        s.Map(trm, ct, 150, 3, bad, 5);
        s.Map(trm, ct, 150, 3, lv + 1, 6);
        s.Map(trm, ct, 150, 3, lv + 2, 7);
        const QB3C_FDZ_TRM_Id r = s.Id(trm);
        EXPECT_EQ(r.K[4].IA_Chnl, 255);
        // Phases B and C are still accepted, 2 + 4 = 6; only the bad record is dropped.
        EXPECT_EQ(r.K[4].Flag, 6);
        ExpectNoCoefficients(r);
    }
    // A record handed in by a caller whose complete branch names channel 200.
    WorkedExample s;
    QB3C_FDZ_TRM_Id r;
    s.scf.TrmFdzId_InitChns(s.scf.GetUnit1(s.trm), &r);
    // Flag still says that all three phases are present, so the coefficient step cannot rely on it
    // and has to check the index itself.
    r.K[4].IA_Chnl = 200;
    s.scf.TrmFdzId_InitKs(s.scf.GetUnit1(s.trm), &r);
    ExpectNoCoefficients(r);
    // Selecting the channels again undoes the first change, so the next check fails on phase C of
    // the reference branch alone.
    s.scf.TrmFdzId_InitChns(s.scf.GetUnit1(s.trm), &r);
    r.K[0].IC_Chnl = 99;
    s.scf.TrmFdzId_InitKs(s.scf.GetUnit1(s.trm), &r);
    ExpectNoCoefficients(r);
}

TEST(TrmFdzId, NullArgumentsAreSafe) {
    WorkedExample s;
    s.scf.TrmFdzId_Init(s.trm, nullptr);
    s.scf.TrmFdzId_InitKs(nullptr, nullptr);
    QB3C_FDZ_TRM_Id r;
    // The record is uninitialised here, so the blank values checked below must have been written
    // despite the null unit.
    s.scf.TrmFdzId_InitChns(nullptr, &r);
    EXPECT_EQ(r.UID, 0u);
    EXPECT_EQ(r.K[0].IA_Chnl, 255);
    s.scf.TrmFdzIdcw_Init(s.trm, nullptr);
    EXPECT_EQ(s.scf.FdzSq_InitChns(nullptr, nullptr), 0);
}

// ------------------------------------------------------ per-side and zero-sequence

struct AutoTransformer : Station {
    DWORD trm;
    // The kind picks which element the branches serve: 4 for the per-side record, 5 for the
    // zero-sequence one. Ratio times range is 4000 for 140, 141 and 143 but 10000 for 160, so only
    // the medium-voltage branch has a coefficient other than 1.
    explicit AutoTransformer(WORD kind, BYTE reversedMv = 0) {
        trm = AddTransformer(1, {101, 500}, {110, 220}, {115, 35}, 750);
        AddBranch(trm, 140, 400, 10, 1.0, 0, kind);
        AddBranch(trm, 141, 800, 5, 1.0, 0, kind);
        AddBranch(trm, 160, 1000, 10, 1.0, reversedMv, kind);
        AddBranch(trm, 143, 200, 20, 1.0, 0, kind);
    }
};

TEST(TrmFdzIdcw, AutotransformerCoefficients) {
    for (WORD kind : {WORD{4}, WORD{5}}) {
        SCOPED_TRACE(kind);
        AutoTransformer s(kind, 1);
        QB3C_FDZ_TRM_Idcw r;
        // The fill pattern makes a field that the initialiser forgets to write show up in the
        // checks below.
        std::memset(&r, 0xAB, sizeof r);
        if (kind == 4) s.scf.TrmFdzIdcw_Init(s.trm, &r);
        else s.scf.TrmFdzIdo_Init(s.trm, static_cast<QB3C_FDZ_TRM_Ido*>(&r));
        EXPECT_EQ(r.UID, s.trm);
        // fK = Iref / (1 / n / R) = n R / (nR RR) with nR RR = 4000.
        EXPECT_EQ(r.K[0].fK, 1.0f);
        EXPECT_FLOAT_EQ(r.K[1].fK, 1.0f);    // 800 x 5
        // 1000 x 10 / 4000 = 2.5. The voltages of 500 and 220 kV play no part, in contrast to the
        // phase differential above.
        EXPECT_FLOAT_EQ(r.K[2].fK, -2.5f);   // 1000 x 10, reversed
        EXPECT_EQ(r.K[2].Flag, 0xF7);
        EXPECT_EQ(r.K[3].fK, 0.0f);
        EXPECT_EQ(r.K[3].IA_Chnl, 255);
        EXPECT_FLOAT_EQ(r.K[4].fK, 1.0f);    // 200 x 20
        EXPECT_FLOAT_EQ(r.fStart, 0.3f);
        EXPECT_EQ(r.MSKA, 1);
        EXPECT_EQ(r.MSKB, 1);
    }
}

TEST(TrmFdzIdcw, KindsAreKeptApartAndOtherTransformersGiveBlankRecords) {
    AutoTransformer perSide(4);
    QB3C_FDZ_TRM_Ido zero;
    perSide.scf.TrmFdzIdo_Init(perSide.trm, &zero);   // no kind-5 records
    // An autotransformer without records of this kind still gets its UID, which sets it apart from
    // the blank record given to other transformers.
    EXPECT_EQ(zero.UID, perSide.trm);
    EXPECT_EQ(zero.K[0].Flag, 0);
    EXPECT_EQ(zero.MSKA, 0);

    QB3C_FDZ_TRM_Idcw blank;
    CSCFFile::BlankTrmIdcw(&blank);
    WorkedExample two;
    // These kind-4 records would fill slots if the winding code were ignored, so the blank result
    // shows that the winding code decides.
    two.AddBranch(two.trm, 160, 100, 10, 5.0, 0, 4);
    two.AddBranch(two.trm, 143, 100, 10, 5.0, 0, 4);
    for (DWORD id : {two.trm, DWORD{0}, DWORD{4242}}) {
        QB3C_FDZ_TRM_Idcw r;
        std::memset(&r, 0xAB, sizeof r);
        two.scf.TrmFdzIdcw_Init(id, &r);
        EXPECT_EQ(std::memcmp(&r, &blank, sizeof r), 0) << id;
    }
}

TEST(TrmFdzIdcw, UnsoundBranchMakesTheElementNotComputable) {
    AutoTransformer s(4);
    s.scf.GetUnit1(s.trm)->Trm.bTASelfComp = 1;
    // The four branches take three channels each: 0..2, 3..5, 6..8, and so 9..11 for branch 143.
    s.scf.GetAChnl(9)->dRange = 0;   // phase A of the 143 branch
    QB3C_FDZ_TRM_Idcw r;
    s.scf.TrmFdzIdcw_Init(s.trm, &r);
    EXPECT_EQ(r.K[4].Flag, 7);
    // One bad branch clears the coefficients of the sound ones too, while its own channels stay
    // selected.
    for (const TRM_BRANCH_CW& b : r.K) EXPECT_EQ(b.fK, 0.0f);
    EXPECT_EQ(r.fStart, 0.0f);
    EXPECT_EQ(r.MSKA, 0x8000);
    EXPECT_EQ(r.MSKB, 0x8000);
}

// ------------------------------------------------------------ FdzSq_InitChns

TEST(FdzSq, PhaseAndZeroSequenceChannels) {
    Station s;
    UNIT1_STRUCT line;
    std::memset(&line, 0, sizeof line);
    line.type1 = 2;
    s.scf.SaveUnit(line);
    // A line takes records of kind 2. Phase codes 5 and 7 go to slots 0 and 2, and 8 goes to slot
    // 3.
    s.Map(line.ID, 1, 111, 2, 3, 5);
    s.Map(line.ID, 1, 111, 2, 5, 7);
    s.Map(line.ID, 1, 111, 2, 6, 8);
    s.Map(line.ID, 1, 111, 2, 7, 10);   // neutral In: slot 3 is taken already
    s.Map(line.ID, 1, 111, 1, 8, 6);    // kind 1 is not a line's kind
    BYTE ch[4] = {1, 2, 3, 4};
    // The result has one bit per filled slot: 1 + 4 + 8 = 13. The old 2 in ch[1] must be replaced
    // by 255, since phase B has no record of the right kind.
    EXPECT_EQ(s.scf.FdzSq_InitChns(s.scf.GetUnit1(line.ID), ch), 13);
    EXPECT_EQ(ch[0], 3);
    EXPECT_EQ(ch[1], 255);
    EXPECT_EQ(ch[2], 5);
    EXPECT_EQ(ch[3], 6);

    UNIT1_STRUCT bus;
    std::memset(&bus, 0, sizeof bus);
    bus.type1 = 1;
    s.scf.SaveUnit(bus);
    // A bus takes kind 1, where phase code 2 goes to slot 1 and 9 to slot 3.
    s.Map(bus.ID, 1, 101, 1, 10, 2);
    s.Map(bus.ID, 1, 101, 1, 11, 9);
    s.Map(bus.ID, 1, 101, 1, 300, 1);   // no channel of the configuration
    // 2 + 8 = 10. The array still holds the line's channels, so ch[0] must go from 3 back to 255.
    EXPECT_EQ(s.scf.FdzSq_InitChns(s.scf.GetUnit1(bus.ID), ch), 10);
    EXPECT_EQ(ch[0], 255);
    EXPECT_EQ(ch[1], 10);
    EXPECT_EQ(ch[3], 11);

    WorkedExample t;
    // The lookup does not serve transformers: even one with mapped channels yields no slot.
    EXPECT_EQ(t.scf.FdzSq_InitChns(t.scf.GetUnit1(t.trm), ch), 0);
}

}  // namespace
