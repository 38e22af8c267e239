// The sample station that the build writes, and `fdz info` on it and on files it cannot read.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "scf_files.h"
#include "support/station_builder.h"
#include "support/temp_dir.h"

using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;
using namespace scf_test;

namespace {

const std::string kSample = std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff";
const std::string kFdz = std::string(QB3FDZ_BIN_DIR) + "/fdz";

bool Exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

struct CmdRun {
    int status = -1;
    std::string out, err;
};

CmdRun Info(const std::string& file, const TempDir& dir) {
    CmdRun r;
    const std::string out = dir / "out.txt", err = dir / "err.txt";
    const std::string cmd = "'" + kFdz + "' info '" + file + "' >'" + out + "' 2>'" + err + "'";
    const int s = std::system(cmd.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

}  // namespace

TEST(SampleStation, IsAComputable220kVSubstation) {
    if (!Exists(kSample)) GTEST_SKIP() << "the sample station has not been built";
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(kSample));
    EXPECT_EQ(qb3fdz::FieldText(cfg.GetHead()->szStation), GBK("江南220kV变电站"));
    EXPECT_EQ(cfg.GetCount(10), 2);
    EXPECT_EQ(cfg.GetCount(11), 2);
    EXPECT_EQ(cfg.GetUsedACCount(), 32);
    int buses = 0, lines = 0;
    const UNIT1_STRUCT* trm = nullptr;
    const auto* u = static_cast<const UNIT1_STRUCT*>(cfg.GetUnit(1));
    for (int i = 0; i < cfg.GetCount(1); ++i) {
        buses += u[i].type1 == 1;
        lines += u[i].type1 == 2;
        if (u[i].type1 == 3) trm = &u[i];
    }
    EXPECT_EQ(buses, 2);
    EXPECT_EQ(lines, 4);
    ASSERT_NE(trm, nullptr);
    EXPECT_EQ(trm->Trm.byWinding, 3);
    EXPECT_EQ(trm->Trm.HV.byConn, 101);
    EXPECT_EQ(trm->Trm.MV.byConn, 110);
    EXPECT_EQ(trm->Trm.LV.byConn, 115);
    // The longitudinal differential sees three sides through codes 140, 160 and 150, and
    // the transformer's phase-A currents are rated 5 A.
    for (WORD code : {140, 160, 150})
        for (BYTE ph = 5; ph <= 7; ++ph) {
            const U1U2CH_MAP* e = cfg.GetU1U2CHMap(trm->ID, code, 3, ph);
            ASSERT_NE(e, nullptr) << code << " " << int(ph);
            if (ph == 5) {
                EXPECT_EQ(+cfg.GetAChnl(e->wAChnl)->dRated, 5.0);
            }
        }
}

TEST(SampleStation, ReadThenSaveGivesTheSameBytes) {
    if (!Exists(kSample)) GTEST_SKIP() << "the sample station has not been built";
    TempDir dir;
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(kSample));
    ASSERT_TRUE(cfg.Save(dir / "again.scff"));
    EXPECT_EQ(ReadAll(dir / "again.scff"), ReadAll(kSample));

    // With every uninterpreted byte patterned and extra data as well.
    qb3fdz::test::FillUninterpreted(cfg, 0x5A);
    const BYTE ex[5] = {9, 8, 7, 6, 5};
    ASSERT_TRUE(cfg.SetExData(ex, 5));
    ASSERT_TRUE(cfg.Save(dir / "a.scff"));
    CSCFFile back;
    ASSERT_TRUE(back.Read(dir / "a.scff"));
    ASSERT_TRUE(back.Save(dir / "b.scff"));
    EXPECT_EQ(ReadAll(dir / "b.scff"), ReadAll(dir / "a.scff"));
}

TEST(FdzInfo, PrintsTheSample) {
    if (!Exists(kSample) || !Exists(kFdz)) GTEST_SKIP() << "fdz or the sample has not been built";
    TempDir dir;
    const CmdRun r = Info(kSample, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    for (const char* text : {"江南220kV变电站", "1#故障录波器", "Primary units (8)", "Secondary units (10)", "直流母线电压",
                             "Analog channels in use (32 of 32)", "Digital channels in use (40 of 64)",
                             "Map entries (31)", "1#主变高压侧CT", "三卷变, 180 MVA", "HV Y 220 kV"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    EXPECT_EQ(qb3fdz::GbkToUtf8(qb3fdz::Utf8ToGbk(r.out)), r.out);   // UTF-8 throughout
}

TEST(FdzInfo, NamesTheFileAndTheReasonWhenItCannotRead) {
    if (!Exists(kFdz)) GTEST_SKIP() << "fdz has not been built";
    TempDir dir;
    CSCFFile cfg;
    SmallStation(cfg);
    const Bytes good = Image(cfg);
    Bytes longer = good;
    longer.push_back(0);
    Bytes manyDsps = good;
    manyDsps[210] = 7;
    Bytes manyChannels = good;
    SetHeadField<WORD>(manyChannels, 212, 17);
    WriteAll(dir / "longer.scff", Str(longer));
    WriteAll(dir / "dsps.scff", Str(manyDsps));
    WriteAll(dir / "channels.scff", Str(manyChannels));
    WriteAll(dir / "text.scff", "just some text that is no configuration at all\n");
    WriteAll(dir / "empty.scff", "");
    const struct {
        std::string file;
        const char* reason;
    } cases[] = {
        {dir / "missing.scff", "No such file or directory"},
        {dir / "longer.scff", "inconsistent sizes: the head describes"},
        {dir / "dsps.scff", "7 analog and 1 digital DSPs"},
        {dir / "channels.scff", "17 analog"},
        {dir / "text.scff", "not a configuration file of a known format"},
        {dir / "empty.scff", "the file is empty"},
        {dir.path(), "is a folder"},
    };
    for (const auto& c : cases) {
        const CmdRun r = Info(c.file, dir);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_TRUE(r.out.empty()) << c.file;
        EXPECT_EQ(r.err.find(c.file), r.err.find("fdz info: ") + 10) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}
