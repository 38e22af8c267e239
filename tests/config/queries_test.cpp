// Queries over a configuration: counts, lookups, unit edits, channel lists, conversion
// factors, comparisons and the per-DSP check rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

namespace {

// Zeroing the whole record leaves its ID at 0, which makes SaveUnit append it under a fresh ID
// instead of overwriting a stored unit. A test that needs an ID set assigns it afterwards.
UNIT1_STRUCT Unit1(BYTE type1, const char* name = "") {
    UNIT1_STRUCT u;
    std::memset(&u, 0, sizeof u);
    u.type1 = type1;
    qb3fdz::SetFieldText(u.szName, name);
    return u;
}

// The owner's ID goes in as given, with no lookup, so tests can also build units whose primary
// unit does not exist, such as owner 999 for "Orphan".
UNIT2_STRUCT Unit2(BYTE type, DWORD unit1, BYTE pos = 0, const char* name = "") {
    UNIT2_STRUCT u;
    std::memset(&u, 0, sizeof u);
    u.type = type;
    u.dwUnit1 = unit1;
    u.byPos = pos;
    qb3fdz::SetFieldText(u.szName, name);
    return u;
}

// Gain starts at 1.0 rather than the zero left by memset, because GetK_Sto2 multiplies by it.
// Ranges, rated values and the remaining fields stay 0 until a test sets them.
CHNL_STRUCT Chnl(BYTE type, BYTE code, DWORD unit2, BYTE used = 1, const char* name = "") {
    CHNL_STRUCT c;
    std::memset(&c, 0, sizeof c);
    c.bUsed = used;
    c.byType = type;
    c.byCode = code;
    c.dwUnit2 = unit2;
    c.dGain = 1.0;
    qb3fdz::SetFieldText(c.szName, name);
    return c;
}

// A configuration with the given DSPs, every channel of them counted.
struct Config {
    CSCFFile scf;
    // One analog DSP carries 16 channels and one digital DSP 32, so Config(2, 1) has analog
    // channels 0 to 31 and digital channels 0 to 31. The header counts are written separately
    // because channel access is limited by them as well as by the DSPs.
    explicit Config(BYTE adsp = 1, BYTE ddsp = 1) {
        scf.SetDSPCount(adsp, ddsp);
        scf.GetHead()->wAChnlCount = static_cast<WORD>(16 * adsp);
        scf.GetHead()->wDChnlCount = static_cast<WORD>(32 * ddsp);
    }
    // SaveUnit writes the ID it assigns into its argument, here the local copy, so the ID has to
    // be returned to the caller. Primary and secondary units draw from one counter: in a fresh
    // Config the first Add gives 1 and the next 2, whichever kind each one is.
    DWORD Add(UNIT1_STRUCT u) { scf.SaveUnit(u); return u.ID; }
    DWORD Add(UNIT2_STRUCT u) { scf.SaveUnit(u); return u.ID; }
    // ASSERT_TRUE needs a void function and leaves only this helper when it fails. The calling
    // test carries on, with the failure recorded under the channel index.
    void A(int i, const CHNL_STRUCT& c) { ASSERT_TRUE(scf.SetAChnl(i, &c)) << i; }
    void D(int i, const CHNL_STRUCT& c) { ASSERT_TRUE(scf.SetDChnl(i, &c)) << i; }
};

TEST(Queries, CountsAndDirectAccess) {
    Config c(2, 1);
    const DWORD bus = c.Add(Unit1(1));
    c.Add(Unit1(3));
    c.Add(Unit2(1, bus));
    c.Add(Unit2(2, bus));
    c.Add(Unit2(2, bus));
    c.Add(Unit2(4, bus));
    // The literal 3 is the ID of the first secondary unit, since the two primary units took 1 and
    // 2. The channel therefore leads through unit 3 to the bus, which the last check of this test
    // follows.
    c.A(0, Chnl(1, 1, 3));
    // Marked as not in use, so it still counts among the 32 analog channels but not in
    // GetUsedACCount, which stays at 1.
    c.A(5, Chnl(1, 2, 3, 0));
    c.D(3, Chnl(6, 40, 0));
    // 7 deliberately differs from the three DSPs configured, which shows that count 5 comes from
    // this header field and is not worked out from the analog and digital DSPs.
    c.scf.GetHead()->wDSPCount = 7;
    const std::pair<int, int> counts[] = {{0, 0}, {1, 2}, {2, 4}, {3, 32}, {4, 32}, {5, 7}, {6, 1}, {7, 2},
                                          {8, 0}, {9, 1}, {10, 2}, {11, 1}, {12, 0}, {13, 0}, {-1, 0}};
    for (auto [what, n] : counts) EXPECT_EQ(c.scf.GetCount(what), n) << what;
    EXPECT_EQ(c.scf.GetUsedACCount(), 1);
    EXPECT_EQ(c.scf.GetUsedDCCount(), 1);

    // The selector numbers are those of GetCount, and the result is the address of the first
    // stored record of that list, not a copy.
    EXPECT_EQ(c.scf.GetUnit(1), c.scf.GetUnit1(bus));
    EXPECT_EQ(c.scf.GetUnit(3), c.scf.GetAChnl(0));
    EXPECT_EQ(c.scf.GetUnit(4), c.scf.GetDChnl(0));
    EXPECT_EQ(c.scf.GetUnit(12), nullptr);   // no map entries
    for (int what : {0, 5, 7, 13}) EXPECT_EQ(c.scf.GetUnit(what), nullptr) << what;

    EXPECT_NE(c.scf.GetAChnl(31), nullptr);
    EXPECT_EQ(c.scf.GetAChnl(32), nullptr);
    EXPECT_EQ(c.scf.GetAChnl(-1), nullptr);
    EXPECT_EQ(c.scf.GetDChnl(32), nullptr);
    const CHNL_STRUCT ch = Chnl(2, 5, 3);
    EXPECT_EQ(c.scf.SetAChnl(32, &ch), 0);
    EXPECT_EQ(c.scf.SetAChnl(1, nullptr), 0);

    UNIT1_STRUCT u1;
    EXPECT_EQ(c.scf.GetUnit(bus, u1), 1);
    EXPECT_EQ(std::memcmp(&u1, c.scf.GetUnit1(bus), sizeof u1), 0);
    UNIT2_STRUCT u2;
    EXPECT_EQ(c.scf.GetUnit(bus, u2), 0);   // the ID names a primary unit only
    EXPECT_EQ(c.scf.GetUnit2(static_cast<const CHNL_STRUCT*>(nullptr)), nullptr);
    EXPECT_EQ(c.scf.GetUnit1(c.scf.GetAChnl(0)), c.scf.GetUnit1(bus));
}

TEST(Queries, ChannelCountBelowTheDspsLimitsAccessButNotGroups) {
    // One DSP holds channels 0 to 15, and group g starts at channel 4 * g, so channels 4 to 6 form
    // group 1 and group 4 would start at channel 16. The channels are filled in while the count
    // still covers them, and only then is it lowered to 4.
    Config c(1, 0);
    for (int i = 0; i < 3; ++i) c.A(4 + i, Chnl(2, static_cast<BYTE>(5 + i), 0, 0));
    c.scf.GetHead()->wAChnlCount = 4;
    EXPECT_EQ(c.scf.GetAChnl(4), nullptr);
    EXPECT_EQ(c.scf.GetChnlGroupType(1), 2);   // records 4..6 lie beyond wAChnlCount
    EXPECT_EQ(c.scf.GetChnlGroupType(4), 0);   // beyond the DSP
    EXPECT_EQ(c.scf.GetChnlGroupType(-1), 0);
}

TEST(Queries, SaveUnitHandsOutSharedIdsAndOverwrites) {
    Config c;
    UNIT1_STRUCT trm = Unit1(3, "T1");
    ASSERT_EQ(c.scf.SaveUnit(trm), 1);
    EXPECT_EQ(trm.ID, 1u);
    UNIT2_STRUCT ct = Unit2(2, trm.ID);
    ASSERT_EQ(c.scf.SaveUnit(ct), 1);
    EXPECT_EQ(ct.ID, 2u);
    EXPECT_EQ(c.scf.GetHead()->dwLastID, 2u);

    // trm still holds ID 1 from the first save, so this save replaces the stored record: the count
    // stays at 1 and the counter does not move.
    qb3fdz::SetFieldText(trm.szName, "T1 renamed");
    ASSERT_EQ(c.scf.SaveUnit(trm), 1);
    EXPECT_EQ(c.scf.GetCount(1), 1);
    EXPECT_EQ(qb3fdz::FieldText(c.scf.GetUnit1(1)->szName), "T1 renamed");
    EXPECT_EQ(c.scf.GetHead()->dwLastID, 2u);

    // A record with an ID that no unit has is appended under a fresh ID.
    UNIT1_STRUCT stray = Unit1(1);
    stray.ID = 50;
    ASSERT_EQ(c.scf.SaveUnit(stray), 1);
    EXPECT_EQ(stray.ID, 3u);

    // A counter that lags behind the stored units skips the IDs that are taken.
    c.scf.GetHead()->dwLastID = 1;
    // From 1 the search steps over 2, held by ct, and 3, held by stray, and settles on 4. The
    // counter then catches up to 4, so the next save starts behind the stored units no longer.
    UNIT2_STRUCT next = Unit2(1, 1);
    ASSERT_EQ(c.scf.SaveUnit(next), 1);
    EXPECT_EQ(next.ID, 4u);
    EXPECT_EQ(c.scf.GetHead()->dwLastID, 4u);

    // An exhausted counter cannot give out ID 0, which names no unit.
    c.scf.GetHead()->dwLastID = 0xFFFFFFFFu;
    // Adding one to 0xFFFFFFFF wraps to 0. The save must fail and leave everything as it was: the
    // record keeps ID 0, the counter its value, and the list its two primary units.
    UNIT1_STRUCT last = Unit1(1);
    EXPECT_EQ(c.scf.SaveUnit(last), 0);
    EXPECT_EQ(last.ID, 0u);
    EXPECT_EQ(c.scf.GetHead()->dwLastID, 0xFFFFFFFFu);
    EXPECT_EQ(c.scf.GetCount(1), 2);
}

TEST(Queries, RemoveUnitPrefersThePrimaryUnitAndKeepsReferences) {
    Config c;
    const DWORD a = c.Add(Unit1(1, "A"));
    const DWORD b = c.Add(Unit1(2, "B"));
    const DWORD twin = c.Add(Unit2(1, a));
    // GetUnit2 returns a pointer into the stored record, so this assignment changes the
    // configuration itself. Afterwards ID 1 stands for both a primary and a secondary unit.
    c.scf.GetUnit2(twin)->ID = a;   // a stored file may carry one ID in both lists
    c.A(0, Chnl(1, 1, a));
    EXPECT_EQ(c.scf.RemoveUnit(a), 1);
    EXPECT_EQ(c.scf.GetUnit1(a), nullptr);
    ASSERT_NE(c.scf.GetUnit2(a), nullptr);
    EXPECT_EQ(DWORD{c.scf.GetUnit2(a)->dwUnit1}, a);   // references stay
    EXPECT_EQ(c.scf.GetUnit(1), c.scf.GetUnit1(b));   // later units move up
    // The same ID now reaches the secondary unit, because the primary one is gone. A third call
    // finds neither and returns 0.
    EXPECT_EQ(c.scf.RemoveUnit(a), 1);
    EXPECT_EQ(c.scf.GetUnit2(a), nullptr);
    EXPECT_EQ(DWORD{c.scf.GetAChnl(0)->dwUnit2}, a);
    EXPECT_EQ(c.scf.RemoveUnit(a), 0);
    EXPECT_EQ(c.scf.RemoveUnit(0), 0);
    EXPECT_EQ(c.scf.GetCount(1), 1);
}

TEST(Queries, IdZeroNamesNoUnit) {
    Config c;
    const DWORD bus = c.Add(Unit1(1));
    const DWORD vt = c.Add(Unit2(1, 0));
    // Records that a file stored with ID 0, and a channel that names no unit.
    c.scf.GetUnit1(bus)->ID = 0;
    c.scf.GetUnit2(vt)->ID = 0;
    c.A(0, Chnl(1, 1, 0));
    // DWORD{0} is spelled out because a plain 0 converts equally well to an ID and to a null
    // channel pointer, which would make the overloaded call ambiguous.
    EXPECT_EQ(c.scf.GetUnit1(DWORD{0}), nullptr);
    EXPECT_EQ(c.scf.GetUnit2(DWORD{0}), nullptr);
    EXPECT_EQ(c.scf.GetUnit2(c.scf.GetAChnl(0)), nullptr);
    EXPECT_EQ(c.scf.GetUnit1(c.scf.GetAChnl(0)), nullptr);
    EXPECT_EQ(c.scf.RemoveUnit(0), 0);
    // Saving a record with ID 0 appends it under a fresh ID rather than overwriting.
    UNIT1_STRUCT line = Unit1(2);
    // A match on ID 0 would overwrite the bus, whose stored ID is 0 here. The record is appended
    // instead, under 3, because the counter already stands at 2.
    ASSERT_EQ(c.scf.SaveUnit(line), 1);
    EXPECT_EQ(line.ID, 3u);
    EXPECT_EQ(c.scf.GetCount(1), 2);
}

TEST(Queries, FindByNameFollowsTheSearchOrder) {
    Config c;
    const DWORD bus = c.Add(Unit1(1, "Bus"));
    const DWORD line = c.Add(Unit1(2, "Line"));
    const DWORD vt = c.Add(Unit2(1, bus, 0, "VT"));
    const DWORD orphan = c.Add(Unit2(1, 999, 0, "Orphan"));
    const DWORD ct = c.Add(Unit2(2, line, 0, "CT"));
    c.A(0, Chnl(1, 1, vt, 1, "Ua"));
    // The first used channel with the name ends the search even if its unit does not exist.
    // "Broken" therefore gives 0 for both lookups, although channel 2 would lead to ct.
    c.A(1, Chnl(2, 5, 12345, 1, "Broken"));
    c.A(2, Chnl(2, 5, ct, 1, "Broken"));      // same name, resolves, but comes later
    c.A(3, Chnl(2, 6, ct, 0, "Unused"));
    c.D(0, Chnl(6, 40, ct, 1, "Trip"));
    c.D(1, Chnl(6, 40, vt, 1, "Ua"));
    c.A(4, Chnl(1, 2, vt, 1, "Line"));         // a primary unit's name wins over a channel's
    // FindUnit2 does not match names of primary units, so "Line" gives the primary unit in one
    // lookup and, through analog channel 4, vt in the other. "Orphan" is found as a secondary
    // unit, but its owner 999 does not exist, so its primary unit is 0. "Trip" shows digital
    // channels being searched too.
    const struct { const char* name; DWORD u1, u2; } cases[] = {
        {"Bus", bus, 0},   {"Line", line, vt}, {"VT", bus, vt},   {"Orphan", 0, orphan},
        {"Ua", bus, vt},   {"Broken", 0, 0},   {"Trip", line, ct}, {"Unused", 0, 0},
        {"Nothing", 0, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.scf.FindUnit1(k.name), k.u1) << k.name;
        EXPECT_EQ(c.scf.FindUnit2(k.name), k.u2) << k.name;
    }
    // A name that fills the whole field is compared within the field only.
    UNIT1_STRUCT full = Unit1(1);
    // The fill leaves no terminating NUL in the field, so a comparison that relied on one would
    // read on into the next field.
    std::memset(full.szName, 'x', sizeof full.szName);
    const DWORD fullId = c.Add(full);
    EXPECT_EQ(c.scf.FindUnit1(std::string(sizeof full.szName, 'x')), fullId);
}

TEST(Queries, ChannelListsAppend) {
    Config c;
    const DWORD trm = c.Add(Unit1(3));
    const DWORD hv = c.Add(Unit2(2, trm));
    const DWORD lv = c.Add(Unit2(2, trm, 1));
    c.Add(Unit2(1, trm + 100));
    c.A(7, Chnl(2, 5, lv));
    c.A(2, Chnl(2, 5, hv));
    c.A(3, Chnl(2, 6, hv, 0));
    c.A(9, Chnl(2, 7, hv));
    c.D(4, Chnl(6, 40, hv));
    c.D(5, Chnl(6, 40, 777));   // digital channels need no existing secondary unit

    std::vector<DWORD> u2s{42};
    // The return value is the number of entries added, not the size of the vector, and the 42
    // already there is kept.
    EXPECT_EQ(c.scf.GetU2sOnU1(trm, u2s), 2);
    EXPECT_EQ(u2s, (std::vector<DWORD>{42, hv, lv}));
    EXPECT_EQ(c.scf.GetU2sOnU1(0, u2s), 0);

    std::vector<WORD> ch{99};
    EXPECT_EQ(c.scf.GetAChnlsOnU1(trm, ch), 3);
    // Channels come grouped by secondary unit in the order the units are stored, and ascending
    // only within a unit: 2 and 9 from hv, then 7 from lv. Channel 3 is left out because it is not
    // in use.
    EXPECT_EQ(ch, (std::vector<WORD>{99, 2, 9, 7}));
    ch.clear();
    EXPECT_EQ(c.scf.GetAChnlsOnU2(777, ch), 0);
    EXPECT_EQ(c.scf.GetDChnlsOnU2(777, ch), 1);
    EXPECT_EQ(c.scf.GetDChnlsOnU2(0, ch), 0);
    EXPECT_EQ(c.scf.GetDChnlsOnU1(trm, ch), 1);
    // The vector is not cleared between the calls, so channel 5 from unit 777 comes before channel
    // 4, found through trm.
    EXPECT_EQ(ch, (std::vector<WORD>{5, 4}));
}

TEST(Queries, PhaseChannelsOfAnInstrumentTransformer) {
    Config c;
    const DWORD line = c.Add(Unit1(2));
    const DWORD ct = c.Add(Unit2(2, line));
    const DWORD vt = c.Add(Unit2(1, line));
    const DWORD dc = c.Add(Unit2(3, line));
    c.A(1, Chnl(2, 8, ct));
    c.A(3, Chnl(2, 5, ct));
    c.A(4, Chnl(2, 5, ct));   // a second Ia: the first wins
    c.A(6, Chnl(2, 7, ct));
    c.A(8, Chnl(2, 6, ct, 0));
    c.A(10, Chnl(1, 4, vt));
    c.A(11, Chnl(1, 1, vt));
    c.A(12, Chnl(3, 16, dc));
    BYTE out[4];
    // The result has one bit per slot found, A in bit 0 up to N in bit 3. The current transformer
    // has Ia on channel 3, Ic on 6 and the neutral on 1, so 1 + 4 + 8 = 13. Ib on channel 8 is not
    // in use, which leaves its slot at 255, the mark for no channel.
    EXPECT_EQ(c.scf.GetABCN_OnPtCt(ct, out), 13);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{3, 255, 6, 1}));
    EXPECT_EQ(c.scf.GetABCN_OnPtCt(vt, out), 9);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{11, 255, 255, 10}));
    // A secondary unit of type 3, ID 0 and an unknown ID all give 0, and the four slots are still
    // overwritten with 255, so nothing remains from the call before.
    for (DWORD id : {dc, DWORD{0}, DWORD{555}}) {
        EXPECT_EQ(c.scf.GetABCN_OnPtCt(id, out), 0);
        EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{255, 255, 255, 255}));
    }
}

TEST(Queries, GroupTypes) {
    Config c(2, 0);
    // Only the exact code sequences 1, 2, 3 and 5, 6, 7 make a group; swapping two phases or
    // ending on 8 gives 0. Each channel is stored with type 1, yet the second group yields 2, so
    // the codes decide and not the channel type. The last group is unused and still recognised.
    const BYTE groups[][3] = {{1, 2, 3}, {5, 6, 7}, {2, 1, 3}, {5, 6, 8}, {1, 2, 3}};
    const BYTE expected[] = {1, 2, 0, 0, 1};
    for (int g = 0; g < 5; ++g)
        for (int k = 0; k < 3; ++k) c.A(4 * g + k, Chnl(1, groups[g][k], 0, g == 4 ? 0 : 1));
    for (int g = 0; g < 5; ++g) EXPECT_EQ(c.scf.GetChnlGroupType(g), expected[g]) << g;
    EXPECT_EQ(c.scf.GetChnlGroupType(8), 0);
}

TEST(Queries, SampleToSecondaryFactor) {
    Config c;
    // Types 1 and 2 scale the range by the square root of two, types 3 to 5 use it as it is, and
    // types 0 and 6 ignore it and leave gain / 8192. For the first row this is 100 * 1.41421 /
    // 8192, about 0.01726; type 6 with range 5 and gain 3 gives 3 / 8192.
    const struct { BYTE type; double range, gain; double expected; } cases[] = {
        {1, 100, 1, 100 * std::sqrt(2.0) / 8192}, {2, 10, 2, 10 * std::sqrt(2.0) / 8192 * 2},
        {3, 50, 1, 50.0 / 8192},                  {4, 20, 1, 20.0 / 8192},
        {5, 5, 1, 5.0 / 8192},                    {6, 5, 3, 3.0 / 8192},
        {0, 5, 1, 1.0 / 8192},
    };
    int i = 0;
    for (const auto& k : cases) {
        CHNL_STRUCT ch = Chnl(k.type, 1, 0);
        ch.dRange = k.range;
        ch.dGain = k.gain;
        c.A(i, ch);
        // The type is widened to int for the message because a BYTE would be printed as a
        // character.
        EXPECT_DOUBLE_EQ(c.scf.GetK_Sto2(static_cast<WORD>(i)), k.expected) << int{k.type};
        ++i;
    }
    // An existing channel that is not in use has the neutral factor 1.0, while an index past the
    // last channel gives 0.0. Callers can tell the two apart.
    c.A(i, Chnl(1, 1, 0, 0));
    EXPECT_EQ(c.scf.GetK_Sto2(static_cast<WORD>(i)), 1.0);
    EXPECT_EQ(c.scf.GetK_Sto2(16), 0.0);
    c.scf.GetHead()->dwADFull = 0;   // no full-scale code: no factor rather than an infinite one
    EXPECT_EQ(c.scf.GetK_Sto2(0), 0.0);
}

TEST(Queries, SecondaryToPrimaryFactorsAndConversions) {
    Config c;
    const DWORD bus = c.Add(Unit1(1));
    UNIT2_STRUCT vt = Unit2(1, bus);
    vt.dRatio = 2200.0;
    const DWORD vtId = c.Add(vt);
    UNIT2_STRUCT dc = Unit2(3, bus);
    dc.dDCRatio = 4.0;
    const DWORD dcId = c.Add(dc);
    // For a linear unit the two calls differ on purpose. GetK_2to1 reports only the ratio 2.0 with
    // the unit from the channel code, while Convert_2to1 also applies slope and offset and takes
    // the unit text of the record: 100 * 2 = 200, then 200 * 3 + 1 = 601 in MW.
    UNIT2_STRUCT lin = Unit2(4, bus);
    lin.dDCRatio = 2.0;
    lin.dDCK = 3.0;
    lin.dDCB = 1.0;
    lin.bDCLinear = 1;
    qb3fdz::SetFieldText(lin.szDCUnit, "MW");
    const DWORD linId = c.Add(lin);
    // The ratio 2200 appears as 2.2 because the results are in KV or KA, a thousandth of the base
    // unit; 100 then becomes 220. The channel code selects the unit, so code 5 gives KA even on
    // the voltage transformer. Code 9 and the missing unit 4321 leave the factor at 1.0 and the
    // text untouched.
    const struct { BYTE code; DWORD u2; double k; const char* unit; double v; const char* vunit; } cases[] = {
        {1, vtId, 2.2, "KV", 220.0, "KV"},   {4, vtId, 2.2, "KV", 220.0, "KV"},
        {35, vtId, 2.2, "KV", 220.0, "KV"},  {5, vtId, 2.2, "KA", 220.0, "KA"},
        {36, vtId, 2.2, "KA", 220.0, "KA"},  {16, dcId, 4.0, "V", 400.0, "V"},
        {24, dcId, 4.0, "A", 400.0, "A"},    {24, linId, 2.0, "A", 601.0, "MW"},
        {32, vtId, 1.0, "V", 100.0, "V"},    {9, vtId, 1.0, "-", 100.0, "-"},
        {5, 4321, 1.0, "-", 100.0, "-"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& k = cases[i];
        SCOPED_TRACE(int{k.code});
        c.A(static_cast<int>(i), Chnl(1, k.code, k.u2));
        // The dash shows whether the call wrote a unit at all; it must survive where no unit
        // applies. It is set again before the conversion so that the first call's text cannot hide
        // a missing write.
        std::string unit = "-";
        EXPECT_DOUBLE_EQ(c.scf.GetK_2to1(static_cast<WORD>(i), &unit), k.k);
        EXPECT_EQ(unit, k.unit);
        EXPECT_DOUBLE_EQ(c.scf.GetK_2to1(static_cast<WORD>(i), nullptr), k.k);
        unit = "-";
        EXPECT_DOUBLE_EQ(c.scf.Convert_2to1(static_cast<WORD>(i), 100.0, &unit), k.v);
        EXPECT_EQ(unit, k.vunit);
        EXPECT_DOUBLE_EQ(c.scf.Convert_2to1(static_cast<WORD>(i), 100.0, nullptr), k.v);
    }
    c.A(15, Chnl(1, 1, vtId, 0));
    std::string unit = "-";
    EXPECT_EQ(c.scf.GetK_2to1(15, &unit), 1.0);
    EXPECT_EQ(c.scf.Convert_2to1(15, 7.0, &unit), 7.0);
    EXPECT_EQ(unit, "-");
    EXPECT_EQ(c.scf.GetK_2to1(16, &unit), 0.0);
    EXPECT_EQ(c.scf.Convert_2to1(16, 7.0, &unit), 0.0);

    const std::pair<WORD, const char*> units[] = {{0, ""}, {1, "(V)"}, {2, "(A)"}, {3, "(V)"},
                                                  {4, "(A)"}, {5, "(V)"}, {6, ""}};
    for (auto [type, text] : units) {
        // Types 0 and 6 have to replace this text with an empty string, not leave it alone as the
        // factor calls do with theirs.
        unit = "x";
        CSCFFile::GetAChnlUnit(type, &unit);
        EXPECT_EQ(unit, text) << type;
    }
    CSCFFile::GetAChnlUnit(1, nullptr);
}

TEST(Queries, ChannelAndHeadComparisons) {
    CHNL_STRUCT a = Chnl(1, 1, 7);
    a.dRange = 100;
    // The two comparisons overlap but neither contains the other. SameAsAChnl accepts another
    // phase, unit or owner kind but not another type; SameAsAChnlEx ignores the type and insists
    // on the other three. Both ignore the name and compare the range exactly, so a difference of
    // 0.0000001 is enough to fail.
    const struct { const char* what; void (*change)(CHNL_STRUCT&); BOOL same, ex; } cases[] = {
        {"identical", [](CHNL_STRUCT&) {}, 1, 1},
        {"other phase", [](CHNL_STRUCT& b) { b.byCode = 3; }, 1, 0},
        {"3Uo", [](CHNL_STRUCT& b) { b.byCode = 4; }, 0, 0},
        {"unit", [](CHNL_STRUCT& b) { b.dwUnit2 = 8; }, 1, 0},
        {"type", [](CHNL_STRUCT& b) { b.byType = 2; }, 0, 1},
        {"used", [](CHNL_STRUCT& b) { b.bUsed = 0; }, 0, 0},
        {"range", [](CHNL_STRUCT& b) { b.dRange = 100.0000001; }, 0, 0},
        {"value2", [](CHNL_STRUCT& b) { b.dValue2 = 1; }, 0, 0},
        {"name", [](CHNL_STRUCT& b) { b.szName[0] = 'q'; }, 1, 1},
        {"owner kind", [](CHNL_STRUCT& b) { b.byU1Type = 4; }, 1, 0},
    };
    for (const auto& k : cases) {
        CHNL_STRUCT b = a;
        k.change(b);
        EXPECT_EQ(CSCFFile::SameAsAChnl(&a, &b), k.same) << k.what;
        EXPECT_EQ(CSCFFile::SameAsAChnlEx(&a, &b), k.ex) << k.what;
    }
    // Codes outside the listed ones ask nothing of the second code.
    CHNL_STRUCT x = Chnl(1, 9, 0), y = Chnl(1, 1, 0);
    EXPECT_EQ(CSCFFile::SameAsAChnl(&x, &y), 1);
    // The comparison is not symmetric: the first channel's code picks the rule. Code 1 demands a
    // matching kind of code from the second channel and rejects 9, whereas 9 in first place
    // accepts 1.
    EXPECT_EQ(CSCFFile::SameAsAChnl(&y, &x), 0);
    CHNL_STRUCT nan = a;
    // NaN is unequal to itself, so a channel with such a gain does not even match its own record.
    nan.dGain = NAN;
    EXPECT_EQ(CSCFFile::SameAsAChnl(&nan, &nan), 0);
    EXPECT_EQ(CSCFFile::SameAsDChnl(&x, &y), 1);
    EXPECT_EQ(CSCFFile::SameAsAChnl(&a, nullptr), 0);
    EXPECT_EQ(CSCFFile::SameAsDChnl(nullptr, &a), 0);

    CHNL_STRUCT g1[3] = {Chnl(2, 5, 1), Chnl(2, 6, 1), Chnl(2, 7, 1)};
    CHNL_STRUCT g2[3] = {Chnl(2, 5, 2), Chnl(2, 6, 2), Chnl(2, 7, 2)};
    // The groups sit on different units and still match, as SameAsAChnl ignores the unit. A
    // changed rated value in the third channel alone is enough to break the match.
    EXPECT_EQ(CSCFFile::SameAsChnlGroup(g1, g2), 1);
    g2[2].dRated = 5;
    EXPECT_EQ(CSCFFile::SameAsChnlGroup(g1, g2), 0);

    CSCFFile one, two;
    QB2FSCF_HEAD* h1 = one.GetHead();
    QB2FSCF_HEAD* h2 = two.GetHead();
    EXPECT_EQ(CSCFFile::SameAsHead(h1, h2), 1);
    h2->szType[10] = 'z';   // after the NUL: not part of the text
    qb3fdz::SetFieldText(h2->szStation, "other");
    EXPECT_EQ(CSCFFile::SameAsHead(h1, h2), 1);
    h2->nADBits = 16;
    EXPECT_EQ(CSCFFile::SameAsHead(h1, h2), 0);
    // The bit count is put back first, so that the version text is the only remaining difference
    // that can make the next comparison fail.
    h2->nADBits = h1->nADBits;
    qb3fdz::SetFieldText(h2->szVersion, "2.00");
    EXPECT_EQ(CSCFFile::SameAsHead(h1, h2), 0);
    EXPECT_EQ(CSCFFile::SameAsHead(h1, nullptr), 0);
}

TEST(Queries, ExchangeList) {
    Config c;
    const DWORD u1 = c.Add(Unit1(2));
    const DWORD listed = c.Add(Unit2(2, u1));
    const DWORD beyond = c.Add(Unit2(2, u1));
    const DWORD absent = c.Add(Unit2(2, u1));
    // Count 3, but the block holds only two IDs: the third is not searched.
    std::vector<BYTE> block(16 + 8 + 2, 0);
    // Byte 15 holds the number of IDs and the four-byte IDs start at byte 16. With 26 bytes in
    // all, 10 remain after the first 16, enough for two whole IDs and half of a third, so the
    // count of 3 must be cut to 2.
    block[15] = 3;
    std::memcpy(&block[16], &listed, 4);
    // Despite its name, this ID is in the list, in second place, and has to be found just like the
    // first.
    std::memcpy(&block[20], &absent, 4);
    std::memcpy(&block[24], &beyond, 2);
    c.scf.SetExData(block.data(), static_cast<DWORD>(block.size()));
    c.scf.GetHead()->RType = 1;
    EXPECT_EQ(c.scf.IsExchangeAC(listed), 1);
    EXPECT_EQ(c.scf.IsExchangeAC(absent), 1);
    EXPECT_EQ(c.scf.IsExchangeAC(beyond), 0);
    EXPECT_EQ(c.scf.IsExchangeAC(777), 0);   // no such unit
    // The list counts only while RType is 1; with other values even a listed unit is not an
    // exchange unit.
    for (WORD rtype : {0, 2, 5}) {
        c.scf.GetHead()->RType = rtype;
        EXPECT_EQ(c.scf.IsExchangeAC(listed), 0) << rtype;
    }
    c.scf.GetHead()->RType = 1;
    c.scf.SetExData(block.data(), 10);   // too short for a count
    EXPECT_EQ(c.scf.IsExchangeAC(listed), 0);
}

TEST(Queries, GeneratorChecks) {
    // Three analog DSPs take channels 0 to 15, 16 to 31 and 32 to 47, so a channel's DSP is its
    // index divided by 16.
    Config c(3, 0);
    const DWORD gen = c.Add(Unit1(4));
    const DWORD gen2 = c.Add(Unit1(4));
    const DWORD vt = c.Add(Unit2(1, gen));
    const DWORD ct = c.Add(Unit2(2, gen));
    const DWORD exc = c.Add(Unit2(3, gen, 5));
    const DWORD exc2 = c.Add(Unit2(3, gen2, 5));
    const DWORD ct2 = c.Add(Unit2(2, gen2));
    // DSP 0: Ua and Ia of gen, one excitation voltage of each generator.
    c.A(0, Chnl(1, 1, vt));
    c.A(5, Chnl(2, 5, ct));
    c.A(9, Chnl(3, 16, exc));
    c.A(10, Chnl(3, 16, exc2));
    // DSP 1: Ub of gen with Ic of gen2 (different generators), two excitation channels of gen.
    c.A(16, Chnl(2, 5, ct));
    c.A(20, Chnl(1, 2, vt));
    c.A(21, Chnl(2, 7, ct2));
    c.A(24, Chnl(3, 16, exc, 0));   // not in use: still a record of the DSP
    c.A(25, Chnl(3, 16, exc));
    // DSP 2: Ua and Ia of gen without an excitation channel: real power, not low excitation.
    c.A(32, Chnl(1, 1, vt));
    c.A(33, Chnl(2, 5, ct));
    EXPECT_EQ(c.scf.CanCheckRealPwr(2), 1);
    EXPECT_EQ(c.scf.CanCheckLowExci(2), 0);
    EXPECT_EQ(c.scf.CanCheckFreq(0), 1);
    EXPECT_EQ(c.scf.CanCheckFreq(1), 0);
    EXPECT_EQ(c.scf.CanCheckExci(0), 0);
    // The excitation check needs two channels on the same generator. DSP 1 has them on 24 and 25,
    // and the unused one counts; DSP 0 also has two, but they belong to different generators.
    EXPECT_EQ(c.scf.CanCheckExci(1), 1);
    EXPECT_EQ(c.scf.CanCheckRealPwr(0), 1);
    // DSP 1 has Ia and Ub of gen and Ic of gen2, so no voltage and current share both phase and
    // generator. Low excitation fails there for the same reason, even though excitation channels
    // are present.
    EXPECT_EQ(c.scf.CanCheckRealPwr(1), 0);
    EXPECT_EQ(c.scf.CanCheckLowExci(0), 1);
    EXPECT_EQ(c.scf.CanCheckLowExci(1), 0);
    // DSP 3 is the first one past the end, and each check must answer 0 for it rather than read
    // records that do not exist.
    for (WORD d : {3, 6}) {
        EXPECT_EQ(c.scf.CanCheckFreq(d), 0);
        EXPECT_EQ(c.scf.CanCheckExci(d), 0);
        EXPECT_EQ(c.scf.CanCheckLowExci(d), 0);
        EXPECT_EQ(c.scf.CanCheckRealPwr(d), 0);
        EXPECT_EQ(c.scf.CanCheckTrnExci(d), 0);
        EXPECT_EQ(c.scf.CanCheckCurErr(d), 0);
    }
}

TEST(Queries, TransformerExcitationCheckUsesTheFirstThreeChannels) {
    Config c(2, 0);
    const DWORD trm = c.Add(Unit1(3));
    const DWORD hv = c.Add(Unit2(1, trm, 0));
    const DWORD lv = c.Add(Unit2(1, trm, 1));
    const DWORD neutral = c.Add(Unit2(1, trm, 3));
    // DSP 0: Ua of the high side and Ub of the low side; the high side's Ub sits on channel 3.
    c.A(0, Chnl(1, 1, hv));
    c.A(1, Chnl(1, 2, lv));
    // This would complete Ua and Ub on the high side, but it is the fourth channel of the DSP and
    // is not looked at. The first three hold only one phase from each side.
    c.A(3, Chnl(1, 2, hv));
    c.A(4, Chnl(1, 3, hv));
    EXPECT_EQ(c.scf.CanCheckTrnExci(0), 0);
    // DSP 1: Ua, Ub of the low side.
    c.A(16, Chnl(1, 1, lv));
    // The unit at position 3 between the two low-side channels does no harm: Ua and Ub need to lie
    // within the first three channels, not next to each other.
    c.A(17, Chnl(1, 3, neutral));
    c.A(18, Chnl(1, 2, lv));
    EXPECT_EQ(c.scf.CanCheckTrnExci(1), 1);
}

TEST(Queries, CurrentErrorCheckNeedsTwoEqualRatedGroups) {
    // Equal ratings are not enough, since a pair of zeros also fails: the groups need a rating
    // that is set.
    const struct { double r1, r2; BOOL expected; } cases[] = {{5, 5, 1}, {5, 1, 0}, {0, 0, 0}};
    for (const auto& k : cases) {
        Config c(1, 0);
        for (int g = 0; g < 2; ++g) {
            for (int p = 0; p < 3; ++p) {
                CHNL_STRUCT ch = Chnl(2, static_cast<BYTE>(5 + p), 0);
                ch.dRated = g == 0 ? k.r1 : k.r2;
                // The two current groups take channels 4 to 6 and 8 to 10, leaving group 0 empty.
                c.A(4 * (g + 1) + p, ch);
            }
        }
        EXPECT_EQ(c.scf.CanCheckCurErr(0), k.expected) << k.r1 << " " << k.r2;
        // A group whose first channel lies beyond the channel count is not collected.
        c.scf.GetHead()->wAChnlCount = 8;
        EXPECT_EQ(c.scf.CanCheckCurErr(0), 0);
    }
}

}  // namespace
