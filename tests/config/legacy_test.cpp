// The legacy configuration formats: the version-2.00 conversion, the version-3.00 image,
// the calibration file, the checks, and damaged files.
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "alloc_probe.h"
#include "config/legacy_internal.h"
#include "support/legacy_files.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz::FieldText;
using qb3fdz::test::Con2Bus;
using qb3fdz::test::Con2Channel;
using qb3fdz::test::Con2File;
using qb3fdz::test::Con2Line;
using qb3fdz::test::Con3Element;
using qb3fdz::test::Con3Entry;
using qb3fdz::test::Con3File;
using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

// Converted files keep their names in GBK while the literals here are UTF-8, so expected names
// must pass through this conversion before they are compared with a record's field.
std::string G(const char* utf8) { return qb3fdz::Utf8ToGbk(utf8); }

// Reads a value at a byte offset of a record. Copying with memcpy allows offsets that are not
// aligned for T, such as the double at offset 6 of a primary unit. The offset is not checked, so
// the caller must keep it inside the record.
template <class T> T At(const void* base, std::size_t off) {
    T v;
    std::memcpy(&v, static_cast<const BYTE*>(base) + off, sizeof v);
    return v;
}

std::vector<BYTE> AsVector(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// Every test reads the calibration file from a folder of its own (empty unless the test
// writes one), never from the folder of the test program.
class Legacy : public ::testing::Test {
protected:
    // The trailing slash is part of the folder value. The calibration file's name is QB-2.FKC, and
    // the direct Load calls further down pass their folders in the same form.
    void SetUp() override { qb3fdz::config::SetCalibrationFolder(dir.path() + "/"); }
    void TearDown() override { qb3fdz::config::SetCalibrationFolder(""); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir / name;
        WriteAll(path, bytes);
        return path;
    }
    // Writes the coefficients as raw floats in the machine's byte order, with no head before them,
    // so the place in k is the place in the file. The empty case skips memcpy because data() of an
    // empty vector may be null.
    void WriteCalibration(const std::vector<float>& k) {
        std::string bytes(k.size() * sizeof(float), '\0');
        if (!k.empty()) std::memcpy(bytes.data(), k.data(), bytes.size());
        Write("QB-2.FKC", bytes);
    }
    // A configuration with contents, so that a refused read shows it was emptied.
    void Fill(CSCFFile& cfg) {
        // A failed ASSERT in this helper returns from Fill alone; the calling test goes on. The
        // unit is zeroed apart from its kind, which is enough to make lists 1 and 2 or the channel
        // list distinguishable from an emptied state.
        ASSERT_TRUE(cfg.SetDSPCount(1, 1));
        UNIT1_STRUCT u{};
        u.type1 = 1;
        ASSERT_TRUE(cfg.SaveUnit(u));
    }
    // Checks the state a refused read must leave: no units, no channels, and the head back at its
    // defaults. Version 1.00 and type 5 differ from the 2.00 and 2 that a conversion writes, so a
    // head left half converted shows up here.
    static void ExpectEmptied(CSCFFile& cfg) {
        EXPECT_EQ(cfg.GetCount(1), 0);
        EXPECT_EQ(cfg.GetCount(2), 0);
        EXPECT_EQ(cfg.GetCount(10), 0);
        EXPECT_EQ(FieldText(cfg.GetHead()->szVersion), "1.00");
        EXPECT_EQ(cfg.GetRType(), 5);
    }

    TempDir dir;
};

// One bus, one line, one DSP, with a channel of every analog kind.
Con2File OneBusOneLine() {
    Con2File f;
    f.dsps = 1;
    // The secondary rating comes before the primary one. The last value is the position, which the
    // conversion hands to the bus's PT as byPos.
    f.buses.push_back({"Ⅰ母", 100.0, 220000.0, 3});
    Con2Line line;
    line.name = "甲线";
    line.value40 = 1.5;
    line.value136 = 2.5;
    line.ratedPrimary = 600.0;
    line.ratedSecondary = 5.0;
    line.values72 = {7.2, 8.0, 8.8, 9.6, 10.4, 11.2};
    // Sixteen different bytes, so that a copy shifted by even one place fails the comparison.
    for (int i = 0; i < 16; ++i) line.bytes120[i] = static_cast<BYTE>(0xA0 + i);
    line.bus = 0;
    f.lines.push_back(line);
    // Each row holds name, code, kind, owner and rating. The owner is a zero-based index into the
    // buses for kind 17 and into the lines for the other kinds used here. The rating is in
    // hundredths, so 5770 stands for 57.70. Channel 7 is left out on purpose of the later check
    // for channels without an owner.
    f.Analog(0) = {"Ua", 1, 17, 0, 5770};
    f.Analog(1) = {"Ub", 2, 17, 0, 5770};
    f.Analog(2) = {"Uc", 3, 17, 0, 5770};
    f.Analog(3) = {"3Uo", 4, 17, 0, 10000};
    f.Analog(4) = {"Ia", 5, 33, 0, 500};
    f.Analog(5) = {"Ib", 6, 33, 0, 500};
    f.Analog(6) = {"Ic", 7, 33, 0, 500};
    f.Analog(8) = {"高频", 9, 34, 0, 1000};
    f.Analog(9) = {"直流电压", 9, 81, 0, 22000};
    f.Analog(10) = {"直流电流", 9, 97, 0, 2000};
    f.Analog(11) = {"怪通道", 9, 5, 0, 100};     // unknown kind on the line
    f.Analog(12) = {"无主线", 5, 33, 7, 500};    // no line 7
    f.Analog(13) = {"无主母", 1, 17, 1, 5770};   // no bus 1
    // The fourth value is the zero-based index of the owning line. 255 names none, as there is a
    // single line.
    f.Digital(0) = {"跳A", 25, 0, 0, 0};
    f.Digital(1) = {"无主", 25, 0, 255, 0};
    return f;
}

// ------------------------------------------------------------------ version 2.00

TEST_F(Legacy, Con2OneBusOneLineBecomesTheNativeModel) {
    // One DSP brings 16 analog and 32 digital channels. Read converts the records and then runs
    // Update, so the application codes and the channel map are tested along with the converted
    // fields.
    const std::string path = Write("old.con", OneBusOneLine().Bytes());
    ASSERT_TRUE(CSCFFile::CheckCon(path));
    ASSERT_TRUE(CSCFFile::CheckFile(path));
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(path));

    const QB2FSCF_HEAD& h = *cfg.GetHead();
    EXPECT_EQ(FieldText(h.szFlag), "$QB2FSCF$");
    EXPECT_EQ(FieldText(h.szVersion), "2.00");
    EXPECT_EQ(FieldText(h.szType), "QB-2");
    EXPECT_EQ(FieldText(h.szStation), G("测试站"));
    EXPECT_EQ(FieldText(h.szCode), "0012");
    EXPECT_EQ(FieldText(h.szRecorder), G("2号录波器"));
    EXPECT_EQ(+h.dFreq, 50.0);
    EXPECT_EQ(+h.nADBits, 14);
    EXPECT_EQ(+h.dwADFull, 8192u);
    EXPECT_EQ(+h.RType, 2);
    EXPECT_EQ(+h.fFactor, 10.0f);
    EXPECT_EQ(+h.byADSP, 1);
    EXPECT_EQ(+h.byDDSP, 1);
    EXPECT_EQ(+h.wDSPCount, 1);
    EXPECT_EQ(+h.wAChnlCount, 16);
    EXPECT_EQ(+h.wDChnlCount, 32);
    EXPECT_EQ(+h.dwLastID, 4u);
    EXPECT_EQ(+h.wUnit1Count, 2);
    EXPECT_EQ(+h.wUnit2Count, 2);
    EXPECT_EQ(+h.dwUnit1Pos, 352u);
    // The sections follow the 352-byte head without gaps, with records of 384 bytes for primary
    // units, 256 for secondary units and 128 for channels. The offsets come out as 1120, 1632,
    // 3680 and 7776, and the last one is where the empty extra section begins.
    EXPECT_EQ(+h.dwUnit2Pos, 352u + 2 * 384);
    EXPECT_EQ(+h.dwAChnlPos, 352u + 2 * 384 + 2 * 256);
    EXPECT_EQ(+h.dwDChnlPos, h.dwAChnlPos + 16 * 128);
    EXPECT_EQ(+h.dwExPos, h.dwDChnlPos + 32 * 128);
    EXPECT_EQ(+h.dwExSize, 0u);

    // Units: bus 1 with its PT 2, line 3 with its CT 4.
    ASSERT_EQ(cfg.GetCount(1), 2);
    ASSERT_EQ(cfg.GetCount(2), 2);
    const UNIT1_STRUCT* bus = cfg.GetUnit1(1);
    const UNIT1_STRUCT* line = cfg.GetUnit1(3);
    const UNIT2_STRUCT* pt = cfg.GetUnit2(2);
    const UNIT2_STRUCT* ct = cfg.GetUnit2(4);
    ASSERT_TRUE(bus && line && pt && ct);
    EXPECT_EQ(+bus->type1, 1);
    EXPECT_EQ(FieldText(bus->szName), G("Ⅰ母"));
    EXPECT_EQ(At<double>(bus, 6), 220000.0);
    EXPECT_EQ(+pt->type, 1);
    EXPECT_EQ(+pt->dwUnit1, 1u);
    EXPECT_EQ(+pt->byPos, 3);
    EXPECT_EQ(+pt->dRated1, 220000.0);
    EXPECT_EQ(+pt->dRated2, 100.0);
    EXPECT_EQ(+pt->dRatio, 2200.0);
    EXPECT_EQ(+pt->byCode, 101);   // assigned by Update after the read

    EXPECT_EQ(+line->type1, 2);
    EXPECT_EQ(+line->type2, 0);
    EXPECT_EQ(FieldText(line->szName), G("甲线"));
    // The line values change places: value136 arrives at offset 6, the rated primary at 14 and
    // value40 at 136. The six values from values72 start at 144 and the bytes from bytes120 at
    // 208.
    EXPECT_EQ(At<double>(line, 6), 2.5);
    EXPECT_EQ(At<double>(line, 14), 600.0);
    EXPECT_EQ(At<DWORD>(line, 128), 1u);   // the bus it hangs on
    EXPECT_EQ(At<double>(line, 136), 1.5);
    const double values72[] = {7.2, 8.0, 8.8, 9.6, 10.4, 11.2};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(At<double>(line, 144 + 8 * k), values72[k]) << k;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(At<BYTE>(line, 208 + k), 0xA0 + k) << k;
    EXPECT_EQ(+ct->type, 2);
    EXPECT_EQ(+ct->dwUnit1, 3u);
    EXPECT_EQ(+ct->dRated1, 600.0);
    EXPECT_EQ(+ct->dRated2, 5.0);
    EXPECT_EQ(+ct->dRatio, 120.0);
    // The CT refers to the PT of the bus its line hangs on, here unit 2 of bus 1.
    EXPECT_EQ(+ct->dwPTUnit, 2u);
    EXPECT_EQ(+ct->byCode, 111);

    // Analog channels: type, code, range and rating by kind.
    struct Expect {
        int index;
        BYTE type, code;
        DWORD unit2;
        BYTE u1Type;
        double rated, range;
    };
    // The range depends on the kind. A phase voltage of 57.70 gets 120, the 3Uo channel of 100
    // gets 173.2, and a current gets 20 times its rating, so 5 A gives 100. Kinds 34, 81 and 97
    // take the rating itself as range. The unknown kind 5 stays in use, since its line exists, but
    // with type 0, code 0, rating 1 and range 0.
    const Expect analog[] = {
        {0, 1, 1, 2, 1, 57.70, 120.0},  {2, 1, 3, 2, 1, 57.70, 120.0},  {3, 1, 4, 2, 1, 100.0, 173.2},
        {4, 2, 5, 4, 2, 5.0, 100.0},    {8, 5, 32, 4, 2, 10.0, 10.0},   {9, 3, 16, 4, 2, 220.0, 220.0},
        {10, 4, 24, 4, 2, 20.0, 20.0},  {11, 0, 0, 4, 2, 1.0, 0.0},
    };
    for (const Expect& e : analog) {
        const CHNL_STRUCT* c = cfg.GetAChnl(e.index);
        ASSERT_TRUE(c);
        SCOPED_TRACE(e.index);
        EXPECT_EQ(+c->bUsed, 1);
        EXPECT_EQ(+c->byType, e.type);
        EXPECT_EQ(+c->byCode, e.code);
        EXPECT_EQ(+c->dwUnit2, e.unit2);
        EXPECT_EQ(+c->byU1Type, e.u1Type);
        EXPECT_EQ(+c->byU1Type2, 0);
        EXPECT_NEAR(+c->dRated, e.rated, 1e-9);
        EXPECT_NEAR(+c->dRange, e.range, 1e-9);
        EXPECT_EQ(+c->dGain, 1.0);   // no calibration file
    }
    EXPECT_EQ(FieldText(cfg.GetAChnl(8)->szName), G("高频"));
    // Owners that name no bus or line: named, not in use.
    for (int i : {7, 12, 13}) {
        EXPECT_EQ(+(cfg.GetAChnl(i)->bUsed), 0) << i;
        EXPECT_EQ(+(cfg.GetAChnl(i)->dwUnit2), 0u) << i;
    }
    EXPECT_EQ(FieldText(cfg.GetAChnl(12)->szName), G("无主线"));
    // Channels 0 to 6 and 8 to 11 are in use, seven plus four.
    EXPECT_EQ(cfg.GetUsedACCount(), 11);

    const CHNL_STRUCT* d0 = cfg.GetDChnl(0);
    EXPECT_EQ(+d0->bUsed, 1);
    EXPECT_EQ(+d0->byType, 6);
    EXPECT_EQ(+d0->byDFlag, 1);
    EXPECT_EQ(+d0->byCode, 41);
    EXPECT_EQ(+d0->dwUnit2, 4u);
    EXPECT_EQ(+d0->byU1Type, 2);
    EXPECT_EQ(FieldText(d0->szName), G("跳A"));
    EXPECT_EQ(+(cfg.GetDChnl(1)->bUsed), 0);
    EXPECT_EQ(FieldText(cfg.GetDChnl(1)->szName), G("无主"));
    EXPECT_EQ(cfg.GetUsedDCCount(), 1);

    // Update filled the map from the channels: the bus voltages and the line currents.
    EXPECT_TRUE(cfg.GetU1U2CHMap(1, 101, 1, 1));
    EXPECT_TRUE(cfg.GetU1U2CHMap(1, 101, 1, 4));
    EXPECT_TRUE(cfg.GetU1U2CHMap(3, 111, 2, 7));
    // Four bus voltages and three phase currents. The channels of kinds 34, 81, 97 and 5 get no
    // entry.
    EXPECT_EQ(cfg.GetCount(12), 7);
}

TEST_F(Legacy, Con2LineKinds) {
    struct Case {
        BYTE kind, type1, type2;
    };
    // Kinds 2 and 3 become subkinds of a line and kind 4 becomes a transformer. Kinds 0 and 1 give
    // a plain line, and so does the unlisted kind 9.
    const Case cases[] = {{0, 2, 0}, {1, 2, 0}, {2, 2, 1}, {3, 2, 2}, {4, 3, 0}, {9, 2, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.kind));
        Con2File f = OneBusOneLine();
        f.lines[0].kind = k.kind;
        CSCFFile cfg;
        ASSERT_TRUE(cfg.Read(Write("kind.con", f.Bytes())));
        // The line's kind does not affect the numbering, so the converted unit has ID 3 and its CT
        // ID 4 even when it becomes a transformer.
        const UNIT1_STRUCT* u = cfg.GetUnit1(3);
        ASSERT_TRUE(u);
        EXPECT_EQ(+u->type1, k.type1);
        EXPECT_EQ(+u->type2, k.type2);
        EXPECT_EQ(At<DWORD>(u, 128), 1u);
        // Only a plain line carries the line values.
        EXPECT_EQ(At<double>(u, 136), k.type1 == 2 && k.type2 == 0 ? 1.5 : 0.0);
        EXPECT_EQ(At<BYTE>(u, 208), k.type1 == 2 && k.type2 == 0 ? 0xA0 : 0);
        if (k.kind == 4) {
            // A three-winding main transformer; the bus ID fills the low half of dCapacity.
            EXPECT_EQ(+u->Trm.byWinding, 3);
            EXPECT_EQ(At<BYTE>(u, 145), 0);
            // Offsets 128 and 132 are the two halves of the eight bytes of dCapacity: the first
            // holds the bus ID 1 and the second stays 0.
            EXPECT_EQ(At<DWORD>(u, 132), 0u);
            EXPECT_EQ(+(cfg.GetUnit2(4)->byCode), 140);   // its CT: high-voltage side current
            EXPECT_EQ(+(cfg.GetAChnl(4)->byU1Type), 3);
        }
    }
}

TEST_F(Legacy, Con2DigitalCodes) {
    // Each pair is the old code and the converted one. The mapping is not monotonic: 125 gives 52
    // and 126 gives 51. Codes without an entry of their own, such as 0, 30 and 255, fall back to
    // 40. The 17 pairs fit into the 32 digital channels of the one DSP.
    const std::pair<BYTE, BYTE> codes[] = {{25, 41},  {26, 42},  {27, 43},  {28, 44},  {29, 45}, {120, 46},
                                           {121, 47}, {122, 48}, {123, 49}, {124, 50}, {125, 52}, {126, 51},
                                           {127, 53}, {100, 63}, {0, 40},   {30, 40},  {255, 40}};
    Con2File f = OneBusOneLine();
    for (std::size_t i = 0; i < std::size(codes); ++i) f.Digital(i) = {"开关", codes[i].first, 0, 0, 0};
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(Write("dig.con", f.Bytes())));
    for (std::size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(+(cfg.GetDChnl(static_cast<int>(i))->byCode), codes[i].second) << int(codes[i].first);
}

TEST_F(Legacy, Con2DamagedRatingsGiveNoInfiniteRatio) {
    Con2File f = OneBusOneLine();
    // Dividing by these zeros would give infinity for the bus, 220000 / 0, and NaN for the line, 0
    // / 0. Both ratios must come out as 0 while the rated values themselves are carried over
    // unchanged.
    f.buses[0].ratedSecondary = 0.0;
    f.lines[0].ratedSecondary = 0.0;
    f.lines[0].ratedPrimary = 0.0;
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(Write("zero.con", f.Bytes())));
    EXPECT_EQ(+(cfg.GetUnit2(2)->dRatio), 0.0);
    EXPECT_EQ(+(cfg.GetUnit2(4)->dRatio), 0.0);
    EXPECT_EQ(+(cfg.GetUnit2(2)->dRated1), 220000.0);
}

// Each reading path gives the same configuration.
TEST_F(Legacy, ReadingPathsAgree) {
    // The first string is a version 2.00 file and the second, built by the lambda called on the
    // spot, a version 3.00 one, so both readers go through all four paths.
    for (const std::string& bytes : {OneBusOneLine().Bytes(), [] {
             Con3File g;
             g.elements.push_back({.name = "甲线"});
             g.elements[0].voltage.push_back({1, "Ua", 1});
             g.elements[0].current.push_back({5, "Ia", 2});
             return g.Bytes();
         }()}) {
        const std::string path = Write("paths.cfg", bytes);
        // Saves to memory and returns the bytes. Comparing these covers everything that Save
        // writes, not just selected fields.
        auto saved = [](CSCFFile& cfg) {
            CSharedFile out;
            EXPECT_TRUE(cfg.Save(&out));
            return out.Bytes();
        };
        CSCFFile byPath;
        ASSERT_TRUE(byPath.Read(path));
        const std::vector<BYTE> expected = saved(byPath);

        CSCFFile byFd;
        // The test opens the descriptor and closes it itself after the read, so Read(fd) must
        // leave it open.
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(byFd.Read(fd));
        ::close(fd);
        EXPECT_EQ(saved(byFd), expected);

        CSCFFile byFile;
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeRead));
        EXPECT_TRUE(byFile.Read(&file));
        EXPECT_EQ(saved(byFile), expected);

        CSCFFile byMemory;
        CSharedFile memory;
        memory.SetBytes(AsVector(bytes));
        EXPECT_TRUE(byMemory.Read(&memory));
        EXPECT_EQ(saved(byMemory), expected);
    }
}

// ---------------------------------------------------------------- calibration

TEST_F(Legacy, CalibrationCoefficientsByChannelAndRating) {
    // The table has 80 channels of 300 coefficients, indexed by channel * 300 + rounded rating.
    // Channel 0 at 57.70 uses place 58, and channel 9 at 220 uses 2920. The filler 3.0 differs
    // from each coefficient set below, so a wrong index shows in the gain.
    std::vector<float> k(24000, 3.0f);
    k[0 * 300 + 58] = 1.25f;    // Ua, 57.70 V
    k[3 * 300 + 100] = 0.5f;    // 3Uo, 100 V
    k[4 * 300 + 5] = 0.98f;     // Ia, 5 A
    k[9 * 300 + 220] = 1.01f;   // DC voltage, 220 V
    k[5 * 300 + 3] = 0.75f;
    k[6 * 300 + 2] = 0.625f;
    WriteCalibration(k);
    Con2File f = OneBusOneLine();
    f.Analog(5).rated = 250;    // 2.50 rounds up to 3
    f.Analog(6).rated = 249;    // 2.49 rounds down to 2
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(Write("cal.con", f.Bytes())));
    EXPECT_EQ(+(cfg.GetAChnl(0)->dGain), 1.25);
    EXPECT_EQ(+(cfg.GetAChnl(3)->dGain), 0.5);
    // The file holds floats, and 0.98f widened to double is not equal to the literal 0.98. The
    // expected value must take the same route.
    EXPECT_EQ(+(cfg.GetAChnl(4)->dGain), static_cast<double>(0.98f));
    EXPECT_EQ(+(cfg.GetAChnl(5)->dGain), 0.75);
    EXPECT_EQ(+(cfg.GetAChnl(6)->dGain), 0.625);
    EXPECT_EQ(+(cfg.GetAChnl(9)->dGain), static_cast<double>(1.01f));
    EXPECT_EQ(+(cfg.GetAChnl(12)->dGain), 0.0);   // not in use: untouched
}

TEST_F(Legacy, CalibrationTableBounds) {
    using qb3fdz::config::CalibrationTable;
    // One float more than the table holds. Each value is 2 + i / 65536, which a float represents
    // exactly, so the place a coefficient came from can be read off with an exact comparison. The
    // extra one at 24000 is where channel 80 would begin.
    std::vector<float> k(24001);
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = 2.0f + static_cast<float>(i) / 65536.0f;
    // Places 7 and 8 belong to channel 0 at ratings 7 and 8, the two that are asked for below.
    k[7] = NAN;
    k[8] = INFINITY;
    WriteCalibration(k);
    CalibrationTable t;
    t.Load(dir.path() + "/");
    const double v0 = 2.0, step = 1.0 / 65536.0;
    EXPECT_EQ(t.Coefficient(0, 0.0), v0);
    EXPECT_EQ(t.Coefficient(0, -0.4), v0);               // rounds to 0
    // 1 * 300 + 5 = 305.
    EXPECT_EQ(t.Coefficient(1, 5.0), v0 + 305 * step);
    EXPECT_EQ(t.Coefficient(79, 299.4), v0 + 23999 * step);   // the last coefficient
    EXPECT_EQ(t.Coefficient(0, 7.0), 1.0);               // damaged values are no coefficients
    EXPECT_EQ(t.Coefficient(0, 8.0), 1.0);
    // Outside the table or outside the channel's 300 coefficients: 1.0.
    EXPECT_EQ(t.Coefficient(80, 0.0), 1.0);
    EXPECT_EQ(t.Coefficient(95, 57.7), 1.0);
    // 299.5 rounds to 300, which would already be the first coefficient of channel 1. In the same
    // way -0.5000001 rounds to -1, whereas -0.4 above still rounds to 0.
    EXPECT_EQ(t.Coefficient(0, 299.5), 1.0);
    EXPECT_EQ(t.Coefficient(0, 655.35), 1.0);
    EXPECT_EQ(t.Coefficient(0, -0.5000001), 1.0);
    EXPECT_EQ(t.Coefficient(0, -5.0), 1.0);
    EXPECT_EQ(t.Coefficient(0, NAN), 1.0);
    EXPECT_EQ(t.Coefficient(0, -INFINITY), 1.0);
    // The largest possible index; multiplying it by 300 would wrap around, so the bound has to be
    // tested on the channel itself.
    EXPECT_EQ(t.Coefficient(static_cast<std::size_t>(-1), 1.0), 1.0);

    // A short file supplies its whole coefficients only; the rest stay 1.0.
    std::string shortFile(3 * sizeof(float) + 2, '\0');
    const float a = 4.0f;
    std::memcpy(&shortFile[2 * sizeof(float)], &a, sizeof a);
    Write("QB-2.FKC", shortFile);
    t.Load(dir.path() + "/");
    EXPECT_EQ(t.Coefficient(0, 2.0), 4.0);
    EXPECT_EQ(t.Coefficient(0, 3.0), 1.0);

    // Missing or unreadable: 1.0 everywhere.
    t.Load(dir.path() + "/missing/");
    EXPECT_EQ(t.Coefficient(0, 2.0), 1.0);
    TempDir other;
    // A directory under the file's name exists as a path but gives no data to read.
    std::filesystem::create_directory(other / "QB-2.FKC");
    t.Load(other.path() + "/");
    EXPECT_EQ(t.Coefficient(0, 2.0), 1.0);
}

TEST_F(Legacy, CalibrationDefaultsToTheProgramFolder) {
    qb3fdz::config::SetCalibrationFolder("");
    EXPECT_EQ(qb3fdz::config::CalibrationFolder(), qb3fdz::platform::ExecutableFolder());
    qb3fdz::config::SetCalibrationFolder("/x/");
    EXPECT_EQ(qb3fdz::config::CalibrationFolder(), "/x/");
}

// ------------------------------------------------------------------ version 3.00

Con3File TwoElements(float h) {
    // Builds the version 3.00 counterpart of the file above, with two lines on one bus. Entries
    // hold code, name and channel number, and channel numbers count from 1 here, so "Ia" with 5
    // ends up at GetAChnl(4). The parameter h decides the recorder's rated current, which line a
    // relies on because its own secondary rating is 0.
    Con3File g;
    g.h = h;
    g.number = 7;
    g.busVoltage[0] = 220.0f;
    Con3Element a;
    a.name = "甲线";
    a.ratio = 120.0f;
    a.ratedSecondary = 0.0f;   // the recorder's rated current
    a.value0 = 1.5f;
    a.value4 = 2.5f;
    // Eight consecutive values that the conversion splits: the first six go to offsets 144 to 184
    // of the line and the last two to 208 and 216.
    for (int k = 0; k < 8; ++k) a.values16[k] = 10.0f + k;
    a.voltage = {{1, "Ua", 1}, {2, "Ub", 2}, {3, "Uc", 3}, {4, "3Uo", 4}};
    a.current = {{5, "Ia", 5}, {6, "Ib", 6}, {7, "Ic", 7}, {8, "3Io", 8}};
    a.hf = {{31, "高频", 9}};
    a.digital = {{125, "发信", 1}, {126, "收信", 2}, {25, "跳A", 3}};
    Con3Element b;
    b.name = "乙线";
    b.ratio = 240.0f;
    b.ratedSecondary = 1.0f;
    b.voltage = {{1, "乙Ua", 10}};
    b.current = {{5, "乙Ia", 11}};
    g.elements = {a, b};
    return g;
}

TEST_F(Legacy, Con3RecorderNameByRatedCurrent) {
    struct Case {
        float h;
        const char* name;
        double rated;
    };
    // 28.3 and 28.99 give a 5 A recorder, while 29.0 and 7.07 give 1 A. NaN compares false with
    // everything, so it must end in the same branch as 1 A. In the name, 16 is the number of
    // analog channels, U1 the one bus and I2 the two lines.
    const Case cases[] = {{28.3f, "16/U1I2-5A录波器", 5.0}, {28.99f, "16/U1I2-5A录波器", 5.0},
                          {7.07f, "16/U1I2-1A录波器", 1.0}, {29.0f, "16/U1I2-1A录波器", 1.0},
                          {NAN, "16/U1I2-1A录波器", 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        const std::string path = Write("v3.cfg", TwoElements(c.h).Bytes());
        ASSERT_TRUE(CSCFFile::CheckCon1(path));
        ASSERT_TRUE(CSCFFile::CheckFile(path));
        CSCFFile cfg;
        ASSERT_TRUE(cfg.Read(path));
        EXPECT_EQ(FieldText(cfg.GetHead()->szRecorder), G(c.name));
        // The line with no rated secondary current of its own takes the recorder's.
        EXPECT_EQ(+(cfg.GetUnit2(4)->dRated2), c.rated);
        // The file gives a ratio instead of a primary rating, so the rating is computed: 120 * 5 =
        // 600 or 120 * 1 = 120.
        EXPECT_EQ(+(cfg.GetUnit2(4)->dRated1), 120.0 * c.rated);
        EXPECT_NEAR(+(cfg.GetAChnl(4)->dRated), c.rated, 1e-9);
    }
    // With two DSPs, four buses and one element.
    Con3File g = TwoElements(28.3f);
    g.dsps = 2;
    g.buses = 4;
    g.elements.resize(1);
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(Write("v3b.cfg", g.Bytes())));
    // Two DSPs of 16 analog channels give the 32.
    EXPECT_EQ(FieldText(cfg.GetHead()->szRecorder), G("32/U4I1-5A录波器"));
}

TEST_F(Legacy, Con3ConvertsHeadLinesAndChannels) {
    Con3File g = TwoElements(28.3f);
    g.buses = 2;
    // Bus numbers count from 1 in this format, so this moves line b to the second bus, whose ID is
    // 3.
    g.elements[1].bus = 2;
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(Write("v3.cfg", g.Bytes())));
    const QB2FSCF_HEAD& h = *cfg.GetHead();
    EXPECT_EQ(FieldText(h.szVersion), "2.00");
    EXPECT_EQ(FieldText(h.szType), "QB-2");
    EXPECT_EQ(FieldText(h.szStation), G("老站"));
    EXPECT_EQ(FieldText(h.szCode), "0007");
    EXPECT_EQ(+h.dFreq, 50.0);
    EXPECT_EQ(+h.RType, 2);
    EXPECT_EQ(+h.byADSP, 1);
    EXPECT_EQ(+h.wAChnlCount, 16);

    // Buses 1, 3 (PTs 2, 4), lines 5, 7 (CTs 6, 8).
    ASSERT_EQ(cfg.GetCount(1), 4);
    const UNIT2_STRUCT* pt = cfg.GetUnit2(2);
    ASSERT_TRUE(pt);
    EXPECT_EQ(+pt->dRated1, 220.0);
    EXPECT_EQ(+pt->dRated2, 0.1);
    // 0.1 has no exact binary form, so the expected ratio is written as the same division instead
    // of as 2200.
    EXPECT_EQ(+pt->dRatio, 220.0 / 0.1);
    // The first bus has 220 from the file, but TwoElements sets no voltage for the second, so 110
    // comes from a default.
    EXPECT_EQ(At<double>(cfg.GetUnit1(3), 6), 110.0);

    const UNIT1_STRUCT* a = cfg.GetUnit1(5);
    ASSERT_TRUE(a);
    EXPECT_EQ(FieldText(a->szName), G("甲线"));
    EXPECT_EQ(+a->type1, 2);
    EXPECT_EQ(+a->type2, 0);
    EXPECT_EQ(At<double>(a, 6), 2.5);
    EXPECT_EQ(At<double>(a, 14), 600.0);
    EXPECT_EQ(At<DWORD>(a, 128), 1u);
    EXPECT_EQ(At<double>(a, 136), 1.5);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(At<double>(a, 144 + 8 * k), 10.0 + k);
    EXPECT_EQ(At<double>(a, 208), 16.0);
    EXPECT_EQ(At<double>(a, 216), 17.0);
    EXPECT_EQ(At<DWORD>(cfg.GetUnit1(7), 128), 3u);
    const UNIT2_STRUCT* ctB = cfg.GetUnit2(8);
    EXPECT_EQ(+ctB->dRated2, 1.0);
    EXPECT_EQ(+ctB->dRated1, 240.0);
    EXPECT_EQ(+ctB->dwPTUnit, 4u);

    const double root2 = std::sqrt(2.0);
    struct Expect {
        int index;
        BYTE type, code;
        DWORD unit2;
        double rated, range;
        const char* name;
    };
    // Voltages differ from version 2.00: 3Uo is rated 57.70 too, and the ranges are 120 / √2 * 5,
    // about 424.26, and 100 / √2 * 5, about 353.55. Currents again get 20 times the rating, so
    // line b with its own 1 A has 20. The voltage of line b belongs to PT 4, because that line is
    // on the second bus.
    const Expect channels[] = {
        {0, 1, 1, 2, 57.70, 120.0 / root2 * 5, "Ua"},
        {3, 1, 4, 2, 57.70, 100.0 / root2 * 5, "3Uo"},
        {4, 2, 5, 6, 5.0, 100.0, "Ia"},
        {7, 2, 8, 6, 5.0, 100.0, "3Io"},
        {8, 5, 32, 6, 10.0, 10.0, "高频"},
        {9, 1, 1, 4, 57.70, 120.0 / root2 * 5, "乙Ua"},
        {10, 2, 5, 8, 1.0, 20.0, "乙Ia"},
    };
    for (const Expect& e : channels) {
        SCOPED_TRACE(e.index);
        const CHNL_STRUCT* c = cfg.GetAChnl(e.index);
        ASSERT_TRUE(c);
        EXPECT_EQ(+c->bUsed, 1);
        EXPECT_EQ(+c->byType, e.type);
        EXPECT_EQ(+c->byCode, e.code);
        EXPECT_EQ(+c->dwUnit2, e.unit2);
        EXPECT_NEAR(+c->dRated, e.rated, 1e-9);
        EXPECT_NEAR(+c->dRange, e.range, 1e-4);
        EXPECT_EQ(FieldText(c->szName), G(e.name));
    }
    // Nine channels of line a and two of line b.
    EXPECT_EQ(cfg.GetUsedACCount(), 11);
    const std::pair<int, BYTE> digital[] = {{0, 52}, {1, 51}, {2, 41}};
    for (auto [i, code] : digital) {
        const CHNL_STRUCT* c = cfg.GetDChnl(i);
        EXPECT_EQ(+c->bUsed, 1) << i;
        EXPECT_EQ(+c->byCode, code) << i;
        EXPECT_EQ(+c->dwUnit2, 6u) << i;
    }
    EXPECT_EQ(cfg.GetUsedDCCount(), 3);
}

TEST_F(Legacy, Con3BusTakesTheNameOfItsFirstLine) {
    Con3File g = TwoElements(28.3f);
    g.buses = 2;
    Con3Element c;
    c.name = "丙线";
    // Line c is the one line on the second bus. Without a voltage entry it does not lend its name,
    // and the bus keeps the generic one.
    c.bus = 2;   // no voltage entry
    g.elements.push_back(c);
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(Write("names.cfg", g.Bytes())));
    EXPECT_EQ(FieldText(cfg.GetUnit1(1)->szName), G("甲线电压"));
    EXPECT_EQ(FieldText(cfg.GetUnit2(2)->szName), G("甲线电压"));
    EXPECT_EQ(FieldText(cfg.GetUnit1(3)->szName), G("Ⅱ段母线"));

    // A name of 39 bytes leaves no room for the suffix.
    g.elements[0].name = std::string(39, 'L');
    ASSERT_TRUE(cfg.Read(Write("long.cfg", g.Bytes())));
    EXPECT_EQ(FieldText(cfg.GetUnit1(1)->szName), std::string(39, 'L'));
    // Two buses with their PTs take IDs 1 to 4, so 5 is the first line, whose own name needs no
    // suffix.
    EXPECT_EQ(FieldText(cfg.GetUnit1(5)->szName), std::string(39, 'L'));
}

TEST_F(Legacy, Con3EntriesBeyondTheImageAreSkipped) {
    Con3File g;
    Con3Element a;
    a.name = "甲线";
    // Valid analog numbers are 1 to 16, so 0 and 17 fall just outside. The third entry has its use
    // flag at 0 and the last has code 0. None of the four may mark a channel as used.
    a.voltage = {{1, "零号", 0}, {1, "越界", 17}, {2, "未用", 2, 0}, {0, "无码", 3}};
    a.current = {{5, "越界", 255}, {5, "Ia", 16}, {6, "零号", 0}};
    a.hf = {{31, "越界", 200}, {31, "HF", 15}, {31, "计数外", 14}};
    // The count limits the list: the entry for channel 14 is the third and is not read, although
    // it is valid in itself.
    a.hfCount = 2;
    a.digital = {{25, "越界", 33}, {25, "零号", 0}, {25, "末位", 32}};
    Con3Element b;
    b.name = "无母线";
    b.bus = 0;   // no bus: its voltage channels have no owner
    b.voltage = {{1, "Ua", 4}};
    b.current = {{5, "Ia", 5}};
    b.digitalCount = 200;   // at most 32 entries count
    g.elements = {a, b};
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(Write("skip.cfg", g.Bytes())));
    EXPECT_EQ(cfg.GetUsedACCount(), 3);
    EXPECT_EQ(+(cfg.GetAChnl(15)->bUsed), 1);   // Ia on channel 16
    EXPECT_EQ(+(cfg.GetAChnl(14)->bUsed), 1);   // HF on channel 15
    EXPECT_EQ(+(cfg.GetAChnl(4)->bUsed), 1);    // line b's current
    for (int i : {0, 1, 2, 3, 13}) EXPECT_EQ(+(cfg.GetAChnl(i)->bUsed), 0) << i;
    EXPECT_EQ(FieldText(cfg.GetAChnl(3)->szName), G("Ua"));   // named, no owner
    // Nothing spilled from the analog entries into the digital channels.
    EXPECT_EQ(cfg.GetUsedDCCount(), 1);
    EXPECT_EQ(+(cfg.GetDChnl(31)->bUsed), 1);
    // Digital channel 0 comes right after analog channel 16 in the saved order. An analog entry
    // numbered 17 would land there if its number were not tested.
    EXPECT_EQ(FieldText(cfg.GetDChnl(0)->szName), "");
}

// ----------------------------------------------------------- checks and refusals

TEST_F(Legacy, DamagedFilesAreRefusedAndLeaveAnEmptiedConfiguration) {
    const std::string con2 = OneBusOneLine().Bytes();
    const std::string con3 = TwoElements(28.3f).Bytes();
    // Takes the file by value and returns the changed copy, so con2 and con3 stay intact for the
    // next row. Words are given low byte first: {233, 0} stores 233.
    auto set = [](std::string b, std::size_t off, std::initializer_list<int> bytes) {
        for (int v : bytes) b[off++] = static_cast<char>(v);
        return b;
    };
    // A head with 7 DSPs whose offsets and size agree with each other.
    Con2File seven = OneBusOneLine();
    seven.dsps = 7;
    std::string station40 = con3;
    // Fills all 40 bytes of the station field, leaving no terminating zero in it.
    std::memset(&station40[30], 'S', 40);
    // reader: the readers refuse it on an open file too (they do not test the offsets and
    // the exact size, which the checks of Read(path) do).
    const struct Case {
        const char* what;
        std::string bytes;
        bool reader;
    } cases[] = {
        {"v2 one byte short", con2.substr(0, con2.size() - 1), true},
        {"v2 one byte long", con2 + '\0', false},
        {"v2 head only", con2.substr(0, 232), true},
        {"v2 short head", con2.substr(0, 200), true},
        {"v2 magic", set(con2, 0, {'k'}), false},
        {"v2 7 DSPs", seven.Bytes(), true},
        {"v2 bus offset", set(con2, 208, {233, 0}), false},
        {"v2 line offset", set(con2, 210, {0, 0}), false},
        {"v2 analog offset", set(con2, 212, {1, 2}), false},
        {"v2 digital offset", set(con2, 214, {1, 2}), false},
        {"v2 one more bus", set(con2, 218, {2}), true},
        {"v3 empty", "", true},
        {"v3 short head", con3.substr(0, 95), true},
        {"v3 one byte short", con3.substr(0, con3.size() - 1), true},
        {"v3 17 elements", set(con3, 2, {17}), true},
        {"v3 3 elements", set(con3, 2, {3}), true},
        {"v3 6 at 72", set(con3, 72, {6, 0}), true},
        {"v3 5 buses", set(con3, 74, {5, 0}), true},
        {"v3 5 DSPs", set(con3, 92, {5}), true},
        {"v3 word 28 at the size",
         set(con3, 28, {static_cast<int>(con3.size() & 0xFF), static_cast<int>(con3.size() >> 8)}), true},
        {"v3 station of 40", station40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("bad.cfg", c.bytes);
        EXPECT_FALSE(CSCFFile::CheckFile(path));
        CSCFFile cfg;
        Fill(cfg);
        EXPECT_FALSE(cfg.Read(path));
        // Rows marked false end here: they were tested through the path alone, because an open
        // file with such damage is not refused by the readers.
        if (!c.reader) continue;
        // The readers themselves, on the open file: refused and emptied.
        CSCFFile direct;
        Fill(direct);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_FALSE(direct.Read(fd));
        ::close(fd);
        // The empty file is the one row under 16 bytes. Its emptied state is checked further down,
        // after ReadCon1.
        if (c.bytes.size() >= 16) ExpectEmptied(direct);
        CSharedFile memory;
        memory.SetBytes(AsVector(c.bytes));
        // The descriptor read has just emptied direct, so it needs contents again before the
        // second reader can be seen to remove them.
        Fill(direct);
        // The label chooses the reader: its second character must be 2 for version 2.00. A new row
        // has to start with v2 or v3 accordingly.
        const bool v2 = c.what[1] == '2';
        EXPECT_FALSE(v2 ? direct.ReadCon(&memory) : direct.ReadCon1(&memory));
        ExpectEmptied(direct);
    }
    // The good files and a version-3.00 file with bytes after its elements pass.
    EXPECT_TRUE(CSCFFile::CheckCon(Write("good2.cfg", con2)));
    EXPECT_TRUE(CSCFFile::CheckCon1(Write("good3.cfg", con3)));
    EXPECT_TRUE(CSCFFile::CheckCon1(Write("tail3.cfg", con3 + "tail")));
    // Word 28 may be at most the file size minus one. This value passes, while the table above has
    // the size itself refused.
    EXPECT_TRUE(CSCFFile::CheckCon1(Write("w28.cfg", set(con3, 28, {static_cast<int>((con3.size() - 1) & 0xFF),
                                                                    static_cast<int>((con3.size() - 1) >> 8)}))));
    EXPECT_FALSE(CSCFFile::CheckCon(dir / "missing"));
    EXPECT_FALSE(CSCFFile::CheckCon1(dir / "missing"));
    EXPECT_FALSE(CSCFFile::CheckCon1(dir.path()));
    CSCFFile cfg;
    // The cast selects the CFile overload. A null file and the descriptor -1 must both be reported
    // as failure.
    EXPECT_FALSE(cfg.ReadCon(static_cast<CFile*>(nullptr)));
    EXPECT_FALSE(cfg.ReadCon1(static_cast<CFile*>(nullptr)));
    EXPECT_FALSE(cfg.ReadCon(-1));
    EXPECT_FALSE(cfg.ReadCon1(-1));
}

// Every prefix of a good file fails on the descriptor, CFile and path reading paths and
// leaves the configuration emptied.
TEST_F(Legacy, TruncatedFilesFailOnEveryPath) {
    for (const std::string& bytes : {OneBusOneLine().Bytes(), TwoElements(28.3f).Bytes()}) {
        const std::string path = Write("cut.cfg", bytes);
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // Counts down from one byte short to the empty file, since the decrement happens right
        // after the test. The file shrinks step by step; growing it again with ftruncate would
        // fill in zeros instead of the original bytes.
        for (std::size_t n = bytes.size(); n-- > 0;) {
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(n)), 0);
            const bool v2 = bytes[0] == 'K';
            CSCFFile cfg;
            Fill(cfg);
            // Truncating does not move the file position, and the readers start at the current
            // one, so it has to be set back before each of the two reads.
            ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
            EXPECT_FALSE(v2 ? cfg.ReadCon(fd) : cfg.ReadCon1(fd)) << n;
            EXPECT_EQ(cfg.GetCount(1), 0) << n;
            ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
            // This object works on the test's own descriptor. The next round truncates and rewinds
            // the same one, so its destructor must not close it.
            CFile file(fd);
            EXPECT_FALSE(v2 ? cfg.ReadCon(&file) : cfg.ReadCon1(&file)) << n;
            // The path is tried for a sample of lengths: multiples of 97, which include 0, and the
            // file that lacks a single byte.
            if (n % 97 == 0 || n + 1 == bytes.size()) {
                EXPECT_FALSE(cfg.Read(path)) << n;
            }
        }
        ::close(fd);
    }
}

// Random damage to good files: whatever the readers accept keeps the model's invariants.
TEST_F(Legacy, RandomDamageIsSafe) {
    // A fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    std::mt19937 rng(20240611);
    const std::string good[] = {OneBusOneLine().Bytes(), TwoElements(28.3f).Bytes()};
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        // Even rounds damage the version 2.00 file and odd rounds the version 3.00 one; the same
        // parity picks the reader and the DSP limit below.
        std::string b = good[round % 2];
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            // Most damage goes to the heads and the first records, where the counts are.
            const std::size_t limit = rng() % 2 ? std::min<std::size_t>(b.size(), 400) : b.size();
            b[rng() % limit] = static_cast<char>(rng());
        }
        // About one round in four also cuts the file to a random length from 0 up to its full
        // size.
        if (rng() % 4 == 0) b.resize(rng() % (b.size() + 1));
        CSharedFile memory;
        memory.SetBytes(AsVector(b));
        CSCFFile cfg;
        const BOOL ok = round % 2 ? cfg.ReadCon1(&memory) : cfg.ReadCon(&memory);
        const QB2FSCF_HEAD& h = *cfg.GetHead();
        if (!ok) {
            ASSERT_EQ(cfg.GetCount(1), 0);
            continue;
        }
        ++accepted;
        ASSERT_LE(+h.byADSP, round % 2 ? 4 : 6);
        ASSERT_EQ(+h.wAChnlCount, 16 * h.byADSP);
        ASSERT_EQ(+h.wDChnlCount, 32 * h.byDDSP);
        // The conversion makes exactly one secondary unit for each primary one, so the two lists
        // must have equal length whatever the counts in the head were.
        ASSERT_EQ(cfg.GetCount(1), cfg.GetCount(2));
        for (int i = 0; i < h.wAChnlCount; ++i) {
            const CHNL_STRUCT* c = cfg.GetAChnl(i);
            if (c->bUsed) {
                // A channel in use must lead to an existing secondary unit. Channels whose owner
                // does not exist have to be marked unused instead.
                ASSERT_TRUE(cfg.GetUnit2(c->dwUnit2));
            }
            ASSERT_TRUE(std::isfinite(c->dGain));
        }
        cfg.Update();
        CSharedFile out;
        ASSERT_TRUE(cfg.Save(&out));
    }
    EXPECT_GT(accepted, 100);   // the damage reached the conversion, not only the checks
}

// Counts from a damaged head size nothing before the bytes they announce are there; the
// largest legitimate file needs only what its own records justify.
TEST_F(Legacy, AllocationsAreBoundedByTheInput) {
    // Both inputs are bare heads of 232 and 96 bytes that announce the largest counts their
    // readers accept: 16, 4 and 4 for version 3.00 are each one below a value refused in the table
    // of damaged files.
    std::string v2 = OneBusOneLine().Bytes().substr(0, 232);
    v2[218] = v2[219] = static_cast<char>(255);
    v2[221] = 6;
    std::string v3 = TwoElements(28.3f).Bytes().substr(0, 96);
    v3[2] = 16;
    v3[74] = 4;
    v3[92] = 4;
    for (const std::string* b : {&v2, &v3}) {
        CSharedFile memory;
        memory.SetBytes(AsVector(*b));
        CSCFFile cfg;
        std::size_t largest = 0;
        {
            // The probe lives in a block of its own around the read, and its result is copied out
            // before it ends, so the buffers set up beforehand are not measured.
            scf_test::AllocProbe probe;
            EXPECT_FALSE(b == &v2 ? cfg.ReadCon(&memory) : cfg.ReadCon1(&memory));
            largest = probe.Largest();
        }
        // Room for 255 buses at 384 bytes each would already take 97920 bytes, so staying under
        // 1024 shows that nothing was sized from the announced counts.
        EXPECT_LT(largest, 1024u);
    }

    Con2File big;
    big.dsps = 6;
    for (int i = 0; i < 255; ++i) {
        big.buses.push_back({"母线", 100.0, 220000.0});
        big.lines.push_back({.name = "线路", .bus = static_cast<BYTE>(i)});
    }
    // Six DSPs give 96 analog and 192 digital channels. Each is owned by a different line, and
    // with 255 lines every index i is valid, so all of them must come out in use.
    for (int i = 0; i < 96; ++i) big.Analog(i) = {"I", 5, 33, static_cast<BYTE>(i), 500};
    for (int i = 0; i < 192; ++i) big.Digital(i) = {"D", 25, 0, static_cast<BYTE>(i), 0};
    const std::string bytes = big.Bytes();
    const std::string path = Write("big.con", bytes);
    CSCFFile cfg;
    std::size_t largest = 0;
    {
        scf_test::AllocProbe probe;
        ASSERT_TRUE(cfg.Read(path));
        largest = probe.Largest();
    }
    EXPECT_EQ(cfg.GetCount(1), 510);
    EXPECT_EQ(cfg.GetUsedACCount(), 96);
    EXPECT_EQ(cfg.GetUsedDCCount(), 192);
    // 510 primary units, each followed by its secondary one, use up 1020 IDs.
    EXPECT_EQ(+cfg.GetHead()->dwLastID, 1020u);
    EXPECT_LT(largest, 4 * bytes.size());
}

// ----------------------------------------------------------------- round trip

TEST_F(Legacy, ConvertedFilesReadBackByteIdentical) {
    Con2File f = OneBusOneLine();
    // Adds a main transformer as the second line, with index 1, and a current on channel 14 that
    // belongs to it, so transformer records take part in the round trip too.
    f.lines.push_back({.name = "主变", .bus = 0, .kind = 4});
    f.Analog(14) = {"主变Ia", 5, 33, 1, 500};
    for (const std::string& bytes : {f.Bytes(), TwoElements(28.3f).Bytes()}) {
        CSCFFile legacy;
        ASSERT_TRUE(legacy.Read(Write("in.cfg", bytes)));
        const std::string first = dir / "first.scff", second = dir / "second.scff";
        ASSERT_TRUE(legacy.Save(first));
        ASSERT_TRUE(CSCFFile::CheckScff(first));
        CSCFFile native;
        ASSERT_TRUE(native.Read(first));
        ASSERT_TRUE(native.Save(second));
        // The first file is saved from the converted configuration and the second from that file
        // read back. Equal bytes mean that the native reader and writer lose or alter nothing the
        // conversion produced.
        EXPECT_EQ(ReadAll(first), ReadAll(second));
        EXPECT_EQ(native.GetCount(12), legacy.GetCount(12));
    }
}

}  // namespace
