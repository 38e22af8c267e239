// The settings list of a record: its lines, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/settings_list.h>
#include <qb3fdz/text.h>

#include "support/settings_record.h"
#include "support/station_builder.h"

namespace {

using qb3fdz::GbkToUtf8;

std::vector<std::string> Utf8(const std::vector<std::string>& gbk) {
    std::vector<std::string> out;
    for (const std::string& s : gbk) out.push_back(GbkToUtf8(s));
    return out;
}

// A small station: a bus PT on channels 0..3, a transformer with its HV CT on 4..6, and
// channel 7 in use but without analog criteria.
class SettingsList : public ::testing::Test {
protected:
    void SetUp() override {
        CSCFFile cfg;
        qb3fdz::test::StationBuilder b(cfg);
        b.Dsps(1, 1);
        const DWORD bus = b.Bus("Ⅰ母", 220);
        const DWORD pt = b.Pt(bus, "Ⅰ母PT", 220000, 100);
        b.AChnl(0, pt, 1, 57.74, 120, "Ⅰ母Ua");
        b.AChnl(1, pt, 2, 57.74, 120, "Ⅰ母Ub");
        b.AChnl(2, pt, 3, 57.74, 120, "Ⅰ母Uc");
        b.AChnl(3, pt, 4, 100, 200, "Ⅰ母3Uo");
        transformer = b.Transformer("1#主变");
        const DWORD ct = b.Ct(transformer, "高压侧CT", 600, 5);
        b.AChnl(4, ct, 5, 5, 100, "高压侧Ia");
        b.AChnl(5, ct, 6, 5, 100, "高压侧Ib");
        b.AChnl(6, ct, 7, 5, 100, "高压侧Ic");
        b.AChnl(7, ct, 8, 5, 100, "高压侧3Io");
        cfg.Update();
        ASSERT_TRUE(file.SCFFile()->Copy(&cfg));
        rec = qb3fdz::test::ValidSettings(1, 1);
    }
    std::vector<std::string> Build() {
        EXPECT_TRUE(qb3fdz::test::BindSettings(file, rec));
        return Utf8(qb3fdz::BuildSettingsList(file));
    }

    CQB3FDZFile file;
    QB3_FDZ rec;
    DWORD transformer = 0;
};

const char* kHead[] = {"@0·控制参数", "    连续记录采样频率    ：1000(Hz)", "@0 ·模拟量通道启动定值"};

TEST_F(SettingsList, ARecordWithoutCriteriaGivesThreeLines) {
    rec.AC[7].MSKB = 0x0001;   // switched on but not offered: the channel is not listed
    rec.Trm_Id[0].MSKB = 1;    // nor is a group that is not available
    const auto lines = Build();
    EXPECT_EQ(lines, (std::vector<std::string>{kHead[0], kHead[1], kHead[2]}));
    // Building again gives the same lines.
    EXPECT_EQ(Utf8(qb3fdz::BuildSettingsList(file)), lines);
}

TEST_F(SettingsList, ChannelItemsFollowTheMasks) {
    // Only aperiodic criteria offered: a heading without items.
    rec.AC[4].MSKA = 0x0C00;
    rec.AC[4].MSKB = 0x0C00;
    // A 0.5 A step change on a current channel, a percentage, an offered criterion that is
    // off, and one switched on without being offered (the enable bit decides first).
    rec.AC[5].Dim = 2;
    rec.AC[5].MSKA = 0x0105;   // step change, low limit, 2nd harmonic
    rec.AC[5].MSKB = 0x0103;   // step change, high limit, 2nd harmonic
    rec.AC[5].fVal[0] = 0.5f;
    rec.AC[5].fVal[1] = 5.5f;
    rec.AC[5].fVal[8] = 12.345f;
    // A voltage channel with all six listed criteria, in the list's order 0, 1, 2, 8, 3, 9.
    rec.AC[0].Dim = 1;
    rec.AC[0].MSKA = 0x0F0F;
    rec.AC[0].MSKB = 0x030F;
    for (int k = 0; k < 12; ++k) rec.AC[0].fVal[k] = float(k + 1);
    // A channel without a unit code.
    rec.AC[3].Dim = 0;
    rec.AC[3].MSKA = 0x0001;
    rec.AC[3].MSKB = 0x0001;
    rec.AC[3].fVal[0] = 3;

    const auto lines = Build();
    const std::vector<std::string> expected = {
        kHead[0], kHead[1], kHead[2],
        "@2     1. Ⅰ母Ua",
        "        通道突变量          ：1.00(V)",
        "        通道有效值高越限    ：2.00(V)",
        "        通道有效值低越限    ：3.00(V)",
        "        ２次谐波越限        ：9.00%",
        "        ３次谐波越限        ：4.00%",
        "        ５次谐波越限        ：10.00%",
        "@2     4. Ⅰ母3Uo",
        "        通道突变量          ：3.00",
        "@2     5. 高压侧Ia",
        "@2     6. 高压侧Ib",
        "        通道突变量          ：0.50(A)",
        "        通道有效值高越限    ：5.50(A)",
        "        通道有效值低越限    ：退出",
        "        ２次谐波越限        ：12.35%",
    };
    EXPECT_EQ(lines, expected);
    // The names are padded to 20 bytes of GBK: two indents, 20 bytes, then the colon.
    const std::string gbk = qb3fdz::Utf8ToGbk(expected[14]);
    EXPECT_EQ(gbk.substr(8, 20), qb3fdz::Utf8ToGbk("通道突变量") + std::string(10, ' '));
    EXPECT_EQ(gbk.substr(28, 2), qb3fdz::Utf8ToGbk("："));
}

TEST_F(SettingsList, DifferentialGroupsAreNamedByTheirTransformerOrTheirNumber) {
    rec.Trm_Id[0].MSKA = 1;
    rec.Trm_Id[0].MSKB = 0;
    rec.Trm_Id[0].UID = 9999;   // the transformer is gone
    rec.Trm_Id[1].MSKA = 0x8001;
    rec.Trm_Id[1].MSKB = 1;
    rec.Trm_Id[1].UID = transformer;
    rec.Trm_Id[1].fStart = 0.35f;
    const auto lines = Build();
    const std::vector<std::string> expected = {
        kHead[0], kHead[1], kHead[2],
        "@0 ·第 1 组主变纵向电流差动定值",
        "        纵向电流差动启动值  ：退出",
        "@0 ·1#主变纵向电流差动定值",
        "        纵向电流差动启动值  ：0.350(A)",
    };
    EXPECT_EQ(lines, expected);
}

TEST(SettingsListUnbound, AFileWithoutRecordGivesNoLines) {
    CQB3FDZFile file;
    EXPECT_TRUE(qb3fdz::BuildSettingsList(file).empty());
}

TEST(PrintTime, IsTheLocalTime) {
    const std::time_t before = std::time(nullptr);
    const qb3fdz::PrintTime t = qb3fdz::LocalPrintTime();
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(t.year, local.tm_year + 1900);
    EXPECT_EQ(t.month, local.tm_mon + 1);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.second, 60);
}

}  // namespace
