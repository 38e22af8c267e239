// The criterion table, the listing of a record's criteria, writing them back, and the
// comparison of two settings files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/text.h>

#include "support/settings_record.h"
#include "support/station_builder.h"

namespace {

using namespace qb3fdz;
using qb3fdz::test::BindSettings;
using qb3fdz::test::StationBuilder;
using qb3fdz::test::ValidSettings;

// The configuration and the criterion table hold their Chinese text in GBK, while the expected
// texts here are UTF-8 literals, so such text is converted before it is compared.
std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }

// A bus PT (channels 1-3), a line CT (4), two two-winding transformers with their CTs
// (5-7, 8-10 and 11-13, 14-16); one analog DSP, two digital DSPs with two channels named.
void Station(CSCFFile& cfg, int analogChannels = 16, const char* firstName = "Ⅰ母Ua") {
    StationBuilder b(cfg);
    b.Dsps(1, 2).Counts(analogChannels, 64);
    const DWORD bus = b.Bus("Ⅰ母", 220);
    const DWORD pt = b.Pt(bus, "Ⅰ母PT", 220000, 100);
    const DWORD line = b.Line("江南一线", bus, 600);
    const DWORD ct = b.Ct(line, "江南一线CT", 600, 5);
    qb3fdz::test::TrmSpec two;
    two.winding = 2;
    const DWORD t1 = b.Transformer("1#主变", two);
    const DWORD t2 = b.Transformer("2#主变", two);
    const DWORD t1h = b.Ct(t1, "1#高压侧CT", 300, 5, 0), t1l = b.Ct(t1, "1#低压侧CT", 3000, 5, 1);
    const DWORD t2h = b.Ct(t2, "2#高压侧CT", 300, 5, 0), t2l = b.Ct(t2, "2#低压侧CT", 3000, 5, 1);
    // The first argument counts channels from 0, so 0 is reported as channel 1. The third is the
    // code of the measured quantity: 1 to 3 for the bus voltages, 5 to 7 for the phase currents.
    b.AChnl(0, pt, 1, 57.74, 120, firstName).AChnl(1, pt, 2, 57.74, 120, "Ⅰ母Ub");
    b.AChnl(2, pt, 3, 57.74, 120, "Ⅰ母Uc").AChnl(3, ct, 5, 5, 100, "江南一线Ia");
    b.Phases(4, t1h, {5, 6, 7}, 5, 100).Phases(7, t1l, {5, 6, 7}, 5, 100);
    // With 10 channels the second transformer's CTs get none, so channels 11 to 16 do not exist in
    // that configuration.
    if (analogChannels >= 16) b.Phases(10, t2h, {5, 6, 7}, 5, 100).Phases(13, t2l, {5, 6, 7}, 5, 100);
    // Each digital DSP covers 32 channels: channel 0 is bit 0 of DG[0], and channel 33 is 33 - 32
    // = bit 1 of DG[1].
    b.DChnl(0, ct, 41, "江南一线A跳").DChnl(33, ct, 42, "江南一线B跳");
    cfg.Update();
}

// A record with every section set: criteria available and partly on, distinct values.
QB3_FDZ Settings(CSCFFile& cfg) {
    QB3_FDZ r = ValidSettings(1, 2);
    r.FQ_MSKA = 0x7;
    // Bit 1, the high limit, stays off although its value is set below, so a test can switch on
    // just that one by writing 0x7.
    r.FQ_MSKB = 0x5;
    r.FQ_Rate = 0.5f, r.FQ_High = 50.5f, r.FQ_Low = 49.5f;
    for (int i = 0; i < 16; ++i) {
        FDZ_AC_STRUCT& ac = r.AC[i];
        ac.Dim = i < 3 ? 1 : 2;
        ac.byCode = cfg.GetAChnl(i)->byCode;
        ac.MSKA = 0x0FFF;
        // Bits 0, 1, 8 and 9 are on and the other eight available criteria are off, so every
        // channel offers both states to the tests.
        ac.MSKB = 0x0303;
        // The channel number plus k eighths gives distinct values that a float holds exactly.
        // Channel 4's high limit (i = 3, k = 1) is 4 + 1/8 = 4.125, and channel 1's h3 (k = 3) is
        // 1.375.
        for (int k = 0; k < 12; ++k) ac.fVal[k] = float(i + 1) + float(k) / 8.0f;
    }
    // Unlike the eighths, 2.887 has no exact float, which the tests of value texts and of
    // neighbouring floats need.
    r.AC[0].fVal[0] = 2.887f;
    // The masks are what is offered, then the two that hold what is on. The first DSP offers
    // channels 1 and 2 with 1 on; the second offers only channel 34, switched off.
    r.DG[0] = {0x3, 0x1, 0x1};
    r.DG[1] = {0x2, 0x0, 0x0};
    // The transformer entries are computed from the configuration, so Station must have filled cfg
    // before this function is called.
    for (int g = 0; g < 2; ++g) cfg.TrmFdzId_Init(cfg.FindUnit1(Utf8ToGbk(g ? "2#主变" : "1#主变")), &r.Trm_Id[g]);
    return r;
}

// Holds two settings files with equal configurations and the same record, so that a test sees only
// the change it makes itself. A test copies base, edits the copy and binds it to a file again,
// which leaves base as the common starting point.
class Criteria : public ::testing::Test {
protected:
    void SetUp() override {
        Station(*a.SCFFile());
        Station(*b.SCFFile());
        base = Settings(*a.SCFFile());
        ASSERT_TRUE(BindSettings(a, base));
        ASSERT_TRUE(BindSettings(b, base));
        // Later cases switch this transformer's start value off and expect a line for it, which
        // they get only if the criterion is available.
        ASSERT_EQ(a.FDZFile()->Trm_Id[1].MSKA & 1, 1) << "the second transformer has a differential element";
    }
    // Gives the comparison as the lines a user would read, with a as the old side and b as the new
    // one. An empty list means no difference, and tolerance 0 compares exactly.
    std::vector<std::string> Lines(double tolerance = 0) {
        std::vector<std::string> out;
        for (const CriterionDifference& d : CompareCriteria(a, b, tolerance)) out.push_back(U(FormatDifference(d)));
        return out;
    }
    CQB3FDZFile a, b;
    QB3_FDZ base;
};

TEST(CriterionTable, NamesEveryCriterionOnceWithItsTextsAndUnit) {
    // The qualification is needed: the fixture class named Criteria hides the function of the same
    // name.
    const auto& table = qb3fdz::Criteria();
    std::set<std::pair<int, std::string>> keys;
    for (const CriterionInfo& c : table) {
        EXPECT_TRUE(keys.insert({int(c.section), c.key}).second) << c.key;
        // The addresses are compared, not the contents, because other tests recognise a criterion
        // by the address of its table entry.
        EXPECT_EQ(FindCriterion(c.section, c.key), &c);
        EXPECT_EQ(SectionFromCode(SectionCode(c.section)), c.section);
        EXPECT_FALSE(c.pageText.empty()) << c.key;
    }
    // One control parameter, three frequency, twelve analog, one digital and two transformer
    // criteria. Adding one also changes the list size and the row positions in the listing test.
    EXPECT_EQ(table.size(), 19u);
    const char* acKeys[] = {"change", "rms_high", "rms_low", "h3", "variation", "pos_high",
                            "pos_low", "neg", "h2", "h5", "aper_init", "aper_tau"};
    // The order of acKeys is the bit order of the masks and the index order of fVal: h2 is bit 8
    // of MSKA and MSKB, with its value in fVal[8].
    for (int bit = 0; bit < 12; ++bit) {
        ASSERT_NE(AcCriterion(bit), nullptr);
        EXPECT_STREQ(AcCriterion(bit)->key, acKeys[bit]);
        EXPECT_EQ(AcCriterion(bit)->bit, bit);
    }
    EXPECT_EQ(AcCriterion(12), nullptr);
    EXPECT_EQ(FindCriterion(Section::DG, "change"), nullptr);
    EXPECT_EQ(SectionFromCode("SQ"), std::nullopt);

    struct Case {
        Section section;
        const char* key;
        const char* page;
        const char* header;
        const char* list;
        std::string voltUnit, ampereUnit;
    };
    const Case cases[] = {
        {Section::CR, "cont_freq", "连续记录采样频率", "连续记录采样频率", "连续记录采样频率", "Hz", "Hz"},
        {Section::FQ, "rate", "频率变化率", "频率变化率", "", "Hz/s", "Hz/s"},
        {Section::AC, "change", "突变量", "突变量", "通道突变量", "V", "A"},
        {Section::AC, "rms_high", "高越限", "高越限", "通道有效值高越限", "V", "A"},
        {Section::AC, "h2", "２次谐波越限", "２次谐波越限(%)", "２次谐波越限", "%", "%"},
        {Section::AC, "aper_tau", "非周期时间常数", "非周期时间常数(S)", "", "s", "s"},
        {Section::AC, "neg", "负序越限", "负序越限", "", "V", "A"},
        {Section::DG, "change_of_state", "变位启动", "变位启动", "", "", ""},
        {Section::TRM, "transformer", "相关变压器", "相关变压器", "", "", ""},
        {Section::TRM, "start", "纵向差动启动定值", "整定值(A)", "纵向电流差动启动值", "A", "A"},
    };
    for (const Case& c : cases) {
        const CriterionInfo* info = FindCriterion(c.section, c.key);
        ASSERT_NE(info, nullptr) << c.key;
        EXPECT_EQ(U(info->pageText), c.page);
        EXPECT_EQ(U(info->headerText), c.header);
        EXPECT_EQ(U(info->listText), c.list);
        EXPECT_EQ(UnitSymbol(info->unit, 0x31), c.voltUnit) << c.key;   // low nibble 1: volts
        EXPECT_EQ(UnitSymbol(info->unit, 0x04), c.ampereUnit) << c.key;
    }
    EXPECT_EQ(UnitSymbol(UnitKind::VoltOrAmpere, 6), "");
    // A percent sign follows the number directly and other units stand in brackets, hence 1.375%
    // but 2.887(V).
    EXPECT_EQ(UnitSuffix("V"), "(V)");
    EXPECT_EQ(UnitSuffix("%"), "%");
    EXPECT_EQ(UnitSuffix(""), "");
    // The text of criterion 4 depends on the channel's code. Channel 4 has code 5, so its lines
    // below read 相电流变差.
    EXPECT_EQ(U(CriterionText(*AcCriterion(4), 8)), "零序电流变差");
    EXPECT_EQ(U(CriterionText(*AcCriterion(4), 5)), "相电流变差");
}

TEST_F(Criteria, ListsEveryCriterionWithItsIdentityNameUnitAndExactState) {
    const std::vector<CriterionSetting> list = ListCriteria(a);
    // 1 + 3 + 192 + 64 + 4 = 264 rows, unavailable criteria included. Because none is left out, a
    // position can be computed: bit k of analog channel n stands at 4 + 12 * (n - 1) + k, so
    // channel 4's high limit is row 41.
    ASSERT_EQ(list.size(), 1u + 3 + 12 * 16 + 64 + 4);
    EXPECT_STREQ(list[0].info->key, "cont_freq");
    EXPECT_EQ(list[0].state.value, 1000.0);
    EXPECT_EQ(list[0].valueText, "1000");

    const CriterionSetting& change1 = list[4];
    EXPECT_EQ(change1.info, AcCriterion(0));
    EXPECT_EQ(change1.index, 1);
    EXPECT_EQ(U(change1.name), "Ⅰ母Ua  突变量");
    EXPECT_EQ(change1.unit, "V");
    EXPECT_EQ(change1.state.value, double(2.887f));   // the stored float, not 2.887
    EXPECT_EQ(change1.valueText, "2.887");
    EXPECT_TRUE(change1.state.available && change1.state.on);
    const CriterionSetting& high4 = list[4 + 12 * 3 + 1];
    EXPECT_EQ(U(high4.name), "江南一线Ia  高越限");
    EXPECT_EQ(high4.unit, "A");
    const CriterionSetting& h3 = list[4 + 3];
    EXPECT_EQ(h3.unit, "%");
    EXPECT_FALSE(h3.state.on);
    EXPECT_EQ(U(FormatState(h3)), "1.375% 退出");

    const CriterionSetting* dg1 = &list[4 + 12 * 16];
    EXPECT_EQ(dg1->info->section, Section::DG);
    EXPECT_EQ(U(dg1->name), "江南一线A跳  变位启动");
    EXPECT_TRUE(dg1->state.available && dg1->state.on);
    // This asks whether the optional holds a value at all, not whether the value is zero: a
    // digital criterion is only on or off.
    EXPECT_FALSE(dg1->state.value);
    EXPECT_EQ(U(FormatState(*dg1)), "投入");
    EXPECT_EQ(U(dg1[33].name), "江南一线B跳  变位启动");
    EXPECT_TRUE(dg1[33].state.available);
    // Channel 3 has no name in the configuration and gets a numbered one. Bit 2 of the mask 0x3 is
    // clear, so its state reads ×, not available.
    EXPECT_EQ(U(dg1[2].name), "开关量通道3  变位启动");
    EXPECT_EQ(U(FormatState(dg1[2])), "×");

    // Each transformer has two rows, first which transformer it is and then its start value, so
    // trm[3] is the start value of the second.
    const CriterionSetting* trm = &list[list.size() - 4];
    const DWORD t1 = a.FDZFile()->Trm_Id[0].UID;
    EXPECT_STREQ(trm[0].info->key, "transformer");
    EXPECT_EQ(trm[0].transformerId, t1);
    // The state carries the transformer's ID as a number, which SetCriterion can write back, while
    // the text shows its name.
    EXPECT_EQ(trm[0].state.value, double(t1));
    EXPECT_EQ(U(trm[0].valueText), "1#主变");
    EXPECT_EQ(U(FormatState(trm[0])), "1#主变");
    EXPECT_STREQ(trm[1].info->key, "start");
    EXPECT_EQ(U(trm[1].name), "1#主变  纵向差动启动定值");
    EXPECT_EQ(trm[1].unit, "A");
    EXPECT_EQ(trm[3].index, 2);
    EXPECT_EQ(U(trm[3].objectName), "2#主变");
}

// Each case changes file b; the comparison must report exactly the lines given.
TEST_F(Criteria, ReportsExactlyWhatDiffersInEachSectionAndField) {
    struct Case {
        const char* what;
        std::function<void(QB3_FDZ&)> change;
        std::vector<std::string> lines;
    };
    // A line shows the values if only they differ, the states if only the switch differs, and both
    // if both do; × marks the side where the criterion is not available. Channel 2's h2 starts at
    // 2 + 8/8 = 3.000% and on, as 0x0303 has bit 8 set. Neighbouring floats would both read 2.887,
    // so more digits are printed. The stray bits lie beyond the twelve analog criteria (0x1000) or
    // on channel 5, which DG[0] does not offer (0x10).
    const Case cases[] = {
        {"nothing", [](QB3_FDZ&) {}, {}},
        {"control parameter", [](QB3_FDZ& r) { r.nContFreq = 2000; },
         {"控制参数  连续记录采样频率  1000(Hz) → 2000(Hz)"}},
        {"frequency value", [](QB3_FDZ& r) { r.FQ_High = 51.0f; }, {"频率  频率高越限  50.500(Hz) → 51.000(Hz)"}},
        {"frequency on", [](QB3_FDZ& r) { r.FQ_MSKB = 0x7; }, {"频率  频率高越限  退出 → 投入"}},
        {"analog value", [](QB3_FDZ& r) { r.AC[0].fVal[0] = 3.5f; }, {"Ⅰ母Ua  突变量  2.887(V) → 3.500(V)"}},
        {"analog on", [](QB3_FDZ& r) { r.AC[3].MSKB &= ~0x2; }, {"江南一线Ia  高越限  投入 → 退出"}},
        {"value and on", [](QB3_FDZ& r) { r.AC[1].fVal[8] = 40.0f, r.AC[1].MSKB &= ~0x100; },
         {"Ⅰ母Ub  ２次谐波越限  3.000% 投入 → 40.000% 退出"}},
        {"availability", [](QB3_FDZ& r) { r.AC[2].MSKA &= ~0x800; }, {"Ⅰ母Uc  非周期时间常数  4.375(s) 退出 → ×"}},
        {"sequence and variation", [](QB3_FDZ& r) { r.AC[3].fVal[4] = 9.0f, r.AC[3].MSKB |= 0x80; },
         {"江南一线Ia  相电流变差  4.500% → 9.000%", "江南一线Ia  负序越限  退出 → 投入"}},
        {"digital, second mask only", [](QB3_FDZ& r) { r.DG[1].MSKC = 0x2; }, {"江南一线B跳  变位启动  退出 → 投入"}},
        {"transformer start", [](QB3_FDZ& r) { r.Trm_Id[0].fStart = 0.4f; },
         {"1#主变  纵向差动启动定值  1.500(A) → 0.400(A)"}},
        {"stray bits of a criterion that neither offers",
         [](QB3_FDZ& r) { r.AC[0].MSKB |= 0x1000, r.DG[0].MSKB |= 0x10, r.DG[0].MSKC |= 0x10; }, {}},
        {"differing bits that read alike", [](QB3_FDZ& r) { r.AC[0].fVal[0] = std::nextafter(2.887f, 3.0f); },
         {"Ⅰ母Ua  突变量  2.887(V) → 2.8870003(V)"}},
        {"several criteria, in listing order",
         [](QB3_FDZ& r) { r.Trm_Id[1].MSKB = 0, r.AC[3].MSKB &= ~0x2, r.AC[0].fVal[0] = 3.5f; },
         {"Ⅰ母Ua  突变量  2.887(V) → 3.500(V)", "江南一线Ia  高越限  投入 → 退出",
          "2#主变  纵向差动启动定值  投入 → 退出"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so no change carries over into the next.
        QB3_FDZ changed = base;
        c.change(changed);
        ASSERT_TRUE(BindSettings(b, changed));
        EXPECT_EQ(Lines(), c.lines);
        // The same through the listings, and in the other direction as many.
        EXPECT_EQ(CompareCriteria(ListCriteria(a), ListCriteria(b)).size(), c.lines.size());
        EXPECT_EQ(CompareCriteria(b, a).size(), c.lines.size());
        // Over the two records of one configuration: the same lines, and the count without texts.
        std::vector<std::string> overRecords;
        for (const CriterionDifference& d : CompareCriteria(*a.FDZFile(), *b.FDZFile(), *a.SCFFile()))
            overRecords.push_back(U(FormatDifference(d)));
        EXPECT_EQ(overRecords, c.lines);
        EXPECT_EQ(CountDifferences(*a.FDZFile(), *b.FDZFile(), *a.SCFFile()), int(c.lines.size()));
        EXPECT_EQ(CountDifferences(*b.FDZFile(), *a.FDZFile(), *a.SCFFile()), int(c.lines.size()));
    }
}

TEST_F(Criteria, ToleranceComparesValuesWithinItAndNeverHidesOnOrAvailability) {
    QB3_FDZ changed = base;
    // This is 0.0005 away from channel 1's value, below both tolerances used next. Channel 4's
    // change of 0.01 lies between 0.001 and 0.1, so it is reported with the first and not with the
    // second.
    changed.AC[0].fVal[0] = 2.8875f;
    changed.AC[3].fVal[1] = 4.125f + 0.01f;
    // Comparisons with NaN are false, so a plain test for a gap above the tolerance would miss it.
    // It has to be reported at each tolerance.
    changed.FQ_Rate = std::nanf("");
    ASSERT_TRUE(BindSettings(b, changed));
    EXPECT_EQ(Lines().size(), 3u);
    EXPECT_EQ(Lines(0.001), (std::vector<std::string>{"频率  频率变化率  0.500(Hz/s) → nan(Hz/s)",
                                                      "江南一线Ia  高越限  4.125(A) → 4.135(A)"}));
    EXPECT_EQ(Lines(0.1), std::vector<std::string>{"频率  频率变化率  0.500(Hz/s) → nan(Hz/s)"});
    changed.AC[0].MSKB &= ~1;
    changed.FQ_Rate = base.FQ_Rate;
    ASSERT_TRUE(BindSettings(b, changed));
    // The switch makes the line appear, and the values are shown with it although they are within
    // the tolerance; 2.8875 reads as 2.888 with three decimals.
    EXPECT_EQ(Lines(1.0), std::vector<std::string>{"Ⅰ母Ua  突变量  2.887(V) 投入 → 2.888(V) 退出"});
    // A NaN threshold compares equal to itself: a file against itself never differs.
    changed.FQ_Rate = std::nanf("");
    ASSERT_TRUE(BindSettings(a, changed));
    ASSERT_TRUE(BindSettings(b, changed));
    EXPECT_TRUE(CompareCriteria(a, b).empty());
}

TEST_F(Criteria, DifferentConfigurationsMatchByIndexAndReportNamesOnce) {
    CQB3FDZFile small;
    Station(*small.SCFFile(), 10, "Ⅱ母Ua");   // channels 11-16 missing, channel 1 renamed
    QB3_FDZ rec = base;
    ASSERT_TRUE(BindSettings(small, rec));

    const std::vector<NameDifference> names = CompareChannelNames(*a.SCFFile(), *small.SCFFile());
    // One renamed channel and the six missing ones, 11 to 16.
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(U(FormatNameDifference(names[0])), "模拟量通道 1 名称不同：Ⅰ母Ua → Ⅱ母Ua");
    EXPECT_EQ(names[1].index, 11);
    EXPECT_EQ(names[1].b, std::nullopt);
    EXPECT_EQ(U(FormatNameDifference(names[1])), "模拟量通道 11 名称不同：2#高压侧CT Ia → 〈无〉");
    EXPECT_TRUE(CompareChannelNames(*a.SCFFile(), *b.SCFFile()).empty());

    const std::vector<CriterionDifference> diffs = CompareCriteria(a, small);
    // Channels 11-16 exist only in a: each of their 12 available criteria differs; the renamed
    // channel 1 with the same settings does not.
    std::size_t missing = 0;
    for (const CriterionDifference& d : diffs) {
        // Only analog rows are judged, as the smaller configuration also lacks the second
        // transformer's channels and rows of other sections may differ too.
        if (d.info->section == Section::AC) {
            EXPECT_GE(d.index, 11);
            EXPECT_TRUE(d.a.state.available);
            EXPECT_FALSE(d.b.state.available);
            ++missing;
        }
    }
    EXPECT_EQ(missing, 6u * 12);
    // Channel 1 differs in name only, so the first row is channel 11's change threshold, 11 + 0/8
    // = 11.000.
    EXPECT_EQ(U(FormatDifference(diffs[0])), "2#高压侧CT Ia  突变量  11.000(A) 投入 → ×");
}

TEST_F(Criteria, EveryListedSettingWritesBackIntoAnotherRecord) {
    QB3_FDZ other = base;
    other.nContFreq = 2000;
    other.FQ_MSKB = 0;
    for (int i = 0; i < 16; ++i) {
        other.AC[i].MSKB = 0x0FFF;
        for (float& v : other.AC[i].fVal) v = 7.0f;
    }
    other.DG[0] = {0x3, 0x2, 0x2};
    other.Trm_Id[0].fStart = 9.0f;
    // With this entry blank, the start value can be restored only after the transformer itself.
    // The listing has the rows in that order, so a loop in another order could be refused.
    CSCFFile::BlankTrmId(&other.Trm_Id[1]);
    ASSERT_TRUE(BindSettings(b, other));
    ASSERT_FALSE(CompareCriteria(a, b).empty());
    // Rows that are not available in a, such as digital channel 3, are written too; as they are
    // off, they must also end in Done.
    for (const CriterionSetting& s : ListCriteria(a))
        ASSERT_EQ(SetCriterion(b, *s.info, s.index, s.state), SetResult::Done) << s.info->key << " " << s.index;
    EXPECT_TRUE(CompareCriteria(a, b).empty());
    // A digital criterion is written to both masks: the 0x2 set in each above has to become 0x1 in
    // each.
    EXPECT_EQ(b.FDZFile()->DG[0].MSKC, b.FDZFile()->DG[0].MSKB);
    EXPECT_EQ(std::memcmp(&b.FDZFile()->Trm_Id[1], &a.FDZFile()->Trm_Id[1], sizeof(QB3C_FDZ_TRM_Id)), 0)
        << "the element is recomputed for the transformer";
}

TEST_F(Criteria, WritingBackRefusesWhatTheRecordCannotHold) {
    const CriterionInfo& change = *AcCriterion(0);
    const CriterionInfo& freq = *FindCriterion(Section::CR, "cont_freq");
    const CriterionInfo& dg = *FindCriterion(Section::DG, "change_of_state");
    const CriterionInfo& trm = *FindCriterion(Section::TRM, "transformer");
    struct Case {
        const CriterionInfo& info;
        int index;
        CriterionState state;
        SetResult result;
    };
    // Indexes count from 1, so 0 and 17 miss the 16 analog channels, 65 the 64 digital ones and 3
    // the two transformers. 1e39 is finite as a double but too large for a float. The sampling
    // frequency takes only whole numbers that are not negative, and 99999 is no transformer's ID.
    const Case cases[] = {
        {change, 0, {true, true, 1.0}, SetResult::UnknownCriterion},
        {change, 17, {true, true, 1.0}, SetResult::UnknownCriterion},
        {change, 1, {true, true, std::nullopt}, SetResult::InvalidValue},
        {change, 1, {true, true, INFINITY}, SetResult::InvalidValue},
        {change, 1, {true, true, 1e39}, SetResult::InvalidValue},
        {freq, 1, {true, true, 1000.5}, SetResult::InvalidValue},
        {freq, 1, {true, true, -1.0}, SetResult::InvalidValue},
        {freq, 2, {true, true, 1000.0}, SetResult::UnknownCriterion},
        {dg, 3, {false, true, std::nullopt}, SetResult::NotAvailable},
        {dg, 65, {false, false, std::nullopt}, SetResult::UnknownCriterion},
        {trm, 1, {true, true, 99999.0}, SetResult::InvalidValue},
        {trm, 3, {true, true, 0.0}, SetResult::UnknownCriterion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.info.key) + " " + std::to_string(c.index));
        EXPECT_EQ(SetCriterion(b, c.info, c.index, c.state), c.result);
    }
    QB3_FDZ r = base;
    r.AC[0].MSKA &= ~1;
    ASSERT_TRUE(BindSettings(b, r));
    EXPECT_EQ(SetCriterion(b, change, 1, {true, true, 3.0}), SetResult::NotAvailable);
    // A criterion that the record does not offer can still take a value as long as it is left off;
    // only switching it on is refused.
    EXPECT_EQ(SetCriterion(b, change, 1, {false, false, 3.0}), SetResult::Done);
    EXPECT_EQ(b.FDZFile()->AC[0].fVal[0], 3.0f);
    // A refused setting changes nothing.
    r = *b.FDZFile();
    SetCriterion(b, change, 2, {true, true, std::nullopt});
    EXPECT_EQ(std::memcmp(&r, b.FDZFile(), sizeof r), 0);
}

}  // namespace
