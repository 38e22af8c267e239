// CQB3FDZFile: the load check of both editions, the two forms of CR_Para[3], byte-exact
// round trips, copies and saves that fail without harm.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utime.h>

#include <qb3fdz/fdzfile.h>

#include "filemodel/fdzcheck.h"
#include "platform/testing.h"
#include "support/settings_record.h"
#include "support/station_builder.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz::FdzRule;
using qb3fdz::platform::testing::ReplaceFault;
using qb3fdz::platform::testing::SetReplaceFault;
using qb3fdz::test::SettingsBytes;
using qb3fdz::test::ValidSettings;
using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

// Loads, saves and copies settings records through CQB3FDZFile and compares the results byte by
// byte. Most tests edit a record from ValidSettings, turn it into file bytes with SettingsBytes
// and load those from a temporary directory; others put the record straight into the object with
// BindSettings. The record has two forms: the file holds CR_Para[3] as the sum of CR_Para[2] and
// the value kept in memory, so a stored 500 beside 100 reads as 400. ImageBytes takes a snapshot
// of the memory form for checks before and after an action.
std::string ImageBytes(CQB3FDZFile& f) { return std::string(reinterpret_cast<const char*>(f.Data()), f.Size()); }

// One edit to a record that would otherwise load, and the rule the check must name for it. The
// edit is made on the file form, so a CR_Para[3] set here is the stored sum.
struct LoadCase {
    const char* name;
    std::function<void(QB3_FDZ&)> change;
    FdzRule rule;
    DWORD sampFreqAfter = 0;   // when accepted and not 0: nSampFreq in memory
};

// Several limits are tested from both sides: nADSP 6 passes and 7 fails, wVersion 5628 passes and
// 5627 fails. The edition picks the second part of the table, and one value can go either way:
// nDDSP 0 is refused in the earlier edition and accepted in the other. For nSampFreq 25000 the
// earlier edition keeps the value, while the other brings it back to 10000, yet refuses it under
// SampFreq when nContFreq is 3000.
const LoadCase kLoadCases[] = {
    {"valid", [](QB3_FDZ&) {}, FdzRule::Valid, 10000},
    {"other magic", [](QB3_FDZ& r) { r.szMagic[10] = 'X'; }, FdzRule::Magic},
    {"magic without NUL", [](QB3_FDZ& r) { r.szMagic[11] = 'X'; }, FdzRule::Magic},
    {"version 5627", [](QB3_FDZ& r) { r.wVersion = 5627; }, FdzRule::Version},
    {"version 5628", [](QB3_FDZ& r) { r.wVersion = 5628; }, FdzRule::Valid},
    {"version 0xFFFF", [](QB3_FDZ& r) { r.wVersion = 0xFFFF; }, FdzRule::Valid},
    {"nADSP 0", [](QB3_FDZ& r) { r.nADSP = 0; }, FdzRule::AnalogDsps},
    {"nADSP 6", [](QB3_FDZ& r) { r.nADSP = 6; }, FdzRule::Valid},
    {"nADSP 7", [](QB3_FDZ& r) { r.nADSP = 7; }, FdzRule::AnalogDsps},
    {"nADSP 0x80000001", [](QB3_FDZ& r) { r.nADSP = 0x80000001u; }, FdzRule::AnalogDsps},
    {"nDDSP 8", [](QB3_FDZ& r) { r.nDDSP = 8; }, FdzRule::Valid},
    {"nDDSP 9", [](QB3_FDZ& r) { r.nDDSP = 9; }, FdzRule::DigitalDsps},
#if QB3FDZ_EARLIER_EDITION
    {"nDDSP 0", [](QB3_FDZ& r) { r.nDDSP = 0; }, FdzRule::DigitalDsps},
    // nSampFreq is neither checked nor repaired.
    {"nSampFreq 25000 kept", [](QB3_FDZ& r) { r.nSampFreq = 25000; }, FdzRule::Valid, 25000},
    {"nSampFreq 15500 kept", [](QB3_FDZ& r) { r.nSampFreq = 15500; }, FdzRule::Valid, 15500},
    {"nContFreq 0", [](QB3_FDZ& r) { r.nContFreq = 0; }, FdzRule::Valid},
    {"nContFreq 10000", [](QB3_FDZ& r) { r.nContFreq = 10000; }, FdzRule::Valid},
    {"nContFreq 10500", [](QB3_FDZ& r) { r.nContFreq = 10500; }, FdzRule::CrPara},
    {"nContFreq 750", [](QB3_FDZ& r) { r.nContFreq = 750; }, FdzRule::CrPara},
    {"CR_Para[0] 59000", [](QB3_FDZ& r) { r.CR_Para[0] = 59000; }, FdzRule::CrPara},
    {"CR_Para[0] 2400000", [](QB3_FDZ& r) { r.CR_Para[0] = 2400000; }, FdzRule::Valid},
    {"CR_Para[0] 180500", [](QB3_FDZ& r) { r.CR_Para[0] = 180500; }, FdzRule::CrPara},
    {"CR_Para[1] 10500", [](QB3_FDZ& r) { r.CR_Para[1] = 10500; }, FdzRule::CrPara},
    {"CR_Para[2] 40", [](QB3_FDZ& r) { r.CR_Para[2] = 40; }, FdzRule::Valid},
    {"CR_Para[2] 1020", [](QB3_FDZ& r) { r.CR_Para[2] = 1020; }, FdzRule::CrPara},
    {"CR_Para[3] stored 240", [](QB3_FDZ& r) { r.CR_Para[3] = 240; }, FdzRule::Valid},
    {"CR_Para[3] stored 220", [](QB3_FDZ& r) { r.CR_Para[3] = 220; }, FdzRule::CrPara},
    {"CR_Para[3] stored 510", [](QB3_FDZ& r) { r.CR_Para[3] = 510; }, FdzRule::CrPara},
    {"CR_Para[4] 5500", [](QB3_FDZ& r) { r.CR_Para[4] = 5500; }, FdzRule::CrPara},
    {"CR_Para[5] 1800000", [](QB3_FDZ& r) { r.CR_Para[5] = 1800000; }, FdzRule::Valid},
    {"CR_Para[5] 1500", [](QB3_FDZ& r) { r.CR_Para[5] = 1500; }, FdzRule::CrPara},
    {"CR_Para[6] 999", [](QB3_FDZ& r) { r.CR_Para[6] = 999; }, FdzRule::CrPara},
#else
    {"nDDSP 0", [](QB3_FDZ& r) { r.nDDSP = 0; }, FdzRule::Valid},
    {"nContFreq 0 keeps any nSampFreq", [](QB3_FDZ& r) { r.nContFreq = 0; r.nSampFreq = 25000; }, FdzRule::Valid, 25000},
    {"nSampFreq 25000 repaired", [](QB3_FDZ& r) { r.nSampFreq = 25000; }, FdzRule::Valid, 10000},
    {"nSampFreq 799 repaired", [](QB3_FDZ& r) { r.nSampFreq = 799; }, FdzRule::Valid, 10000},
    {"nSampFreq 20000 kept", [](QB3_FDZ& r) { r.nSampFreq = 20000; }, FdzRule::Valid, 20000},
    {"nContFreq 3000, nSampFreq 25000", [](QB3_FDZ& r) { r.nContFreq = 3000; r.nSampFreq = 25000; }, FdzRule::SampFreq},
    {"nContFreq 799", [](QB3_FDZ& r) { r.nContFreq = 799; }, FdzRule::ContFreq},
    {"nContFreq 800, nSampFreq 800", [](QB3_FDZ& r) { r.nContFreq = 800; r.nSampFreq = 800; }, FdzRule::Valid, 800},
    {"nSampFreq 15500", [](QB3_FDZ& r) { r.nSampFreq = 15500; }, FdzRule::SampFreq},
    // Out-of-range control parameters are the earlier edition's concern only.
    {"CR_Para[0] 1", [](QB3_FDZ& r) { r.CR_Para[0] = 1; }, FdzRule::Valid},
#endif
};

// Each case goes through the bare check on the bytes and through a real load from disk, so a
// disagreement between CheckFdzImage and ReadFile shows as a failure of one of them.
TEST(LoadCheck, EachRuleOnItsOwn) {
    TempDir dir;
    const std::string path = dir / "s.fdz";
    for (const LoadCase& c : kLoadCases) {
        QB3_FDZ rec = ValidSettings(2, 2);
        c.change(rec);
        const std::string bytes = SettingsBytes(rec);
        EXPECT_EQ(qb3fdz::CheckFdzImage(reinterpret_cast<const BYTE*>(bytes.data()), 6028).rule, c.rule) << c.name;

        WriteAll(path, bytes);
        CQB3FDZFile f;
        const bool accepted = f.ReadFile(path);
        EXPECT_EQ(accepted, c.rule == FdzRule::Valid) << c.name;
        if (accepted) {
            ASSERT_NE(f.FDZFile(), nullptr) << c.name;
            // The record is a view onto the loaded image, not a second copy: both pointers hold
            // the same address, so an edit through FDZFile() changes what Data() returns.
            EXPECT_EQ(reinterpret_cast<BYTE*>(f.FDZFile()), f.Data()) << c.name;
            if (c.sampFreqAfter) {
                EXPECT_EQ(f.FDZFile()->nSampFreq, c.sampFreqAfter) << c.name;
            }
        } else {
            EXPECT_EQ(f.FDZFile(), nullptr) << c.name;
            EXPECT_EQ(f.Size(), 0u) << c.name;
        }
    }
}

TEST(LoadCheck, WrongSizesAndFailedLoadsDropWhatWasBound) {
    TempDir dir;
    const std::string good = SettingsBytes(ValidSettings());
    CQB3FDZFile f;
    WriteAll(dir / "good.fdz", good);
    for (const std::string& bytes : {good.substr(0, 6027), good + '\0', std::string()}) {
        // Loading the good file again each round gives the failing load something to drop; without
        // it the null check below would prove nothing from the second round on.
        ASSERT_TRUE(f.ReadFile(dir / "good.fdz"));
        WriteAll(dir / "bad.fdz", bytes);
        EXPECT_FALSE(f.ReadFile(dir / "bad.fdz")) << bytes.size();
        EXPECT_EQ(f.FDZFile(), nullptr);
        EXPECT_EQ(f.Size(), 0u);
        EXPECT_EQ(f.GetFileName(), dir / "bad.fdz");
    }
    // A huge file is refused without being loaded (a sparse 3 GiB file).
    ASSERT_TRUE(f.ReadFile(dir / "good.fdz"));
    {
        std::ofstream(dir / "huge.fdz").close();
        // The cast comes before the shift because 3 << 30 is 3221225472, more than a 32-bit int
        // can hold. resize_file needs an existing file, hence the empty one made first.
        std::filesystem::resize_file(dir / "huge.fdz", std::uintmax_t(3) << 30);
    }
    EXPECT_FALSE(f.ReadFile(dir / "huge.fdz"));
    EXPECT_EQ(f.FDZFile(), nullptr);
    EXPECT_EQ(f.Size(), 0u);

    // A file that cannot be opened changes nothing.
    ASSERT_TRUE(f.ReadFile(dir / "good.fdz"));
    // Failing to open differs from being refused: here the earlier record stays bound, while a
    // file that opens and then fails its check has already displaced it.
    EXPECT_FALSE(f.ReadFile(dir / "missing.fdz"));
    EXPECT_NE(f.FDZFile(), nullptr);

    // A record dropped through the base class is gone.
    f.Close();
    EXPECT_EQ(f.FDZFile(), nullptr);
    ASSERT_TRUE(f.ReadFile(dir / "good.fdz"));
    // Resizing the buffer has to unbind the record as well: 100 bytes are fewer than a record
    // needs, so a pointer kept from before would reach past the end.
    f.SetLength(100);
    EXPECT_EQ(f.FDZFile(), nullptr);
}

// A settings file refused by its check, of the right size or not, leaves no record but the
// new file name and the new file's time.
TEST(LoadCheck, ARefusedFileKeepsItsNameAndTime) {
    TempDir dir;
    const std::string good = SettingsBytes(ValidSettings());
    QB3_FDZ wrongMagic = ValidSettings();
    wrongMagic.szMagic[0] = 'X';
    WriteAll(dir / "good.fdz", good);
    // utimbuf holds the access time first and the modification time second. The access time is the
    // same for both files and differs from both expected values, so a GetTime that returned it
    // would fail.
    struct utimbuf goodTime {1000000000, 1111111111}, badTime {1000000000, 1222222222};
    ASSERT_EQ(::utime((dir / "good.fdz").c_str(), &goodTime), 0);
    for (const std::string& bytes : {SettingsBytes(wrongMagic), good.substr(0, 100), good + "extra"}) {
        CQB3FDZFile f;
        ASSERT_TRUE(f.ReadFile(dir / "good.fdz"));
        EXPECT_EQ(f.GetTime(), 1111111111);
        WriteAll(dir / "bad.fdz", bytes);
        ASSERT_EQ(::utime((dir / "bad.fdz").c_str(), &badTime), 0);
        EXPECT_FALSE(f.ReadFile(dir / "bad.fdz")) << bytes.size();
        EXPECT_EQ(f.FDZFile(), nullptr);
        EXPECT_EQ(f.GetFileName(), dir / "bad.fdz");
        EXPECT_EQ(f.GetTime(), 1222222222) << bytes.size();
    }
}

TEST(SettingsFile, CrPara3IsStoredAsTheSum) {
    TempDir dir;
    QB3_FDZ rec = ValidSettings();
    rec.CR_Para[2] = 100;
    rec.CR_Para[3] = 500;
    WriteAll(dir / "in.fdz", SettingsBytes(rec));
    CQB3FDZFile f;
    ASSERT_TRUE(f.ReadFile(dir / "in.fdz"));
    EXPECT_EQ(f.FDZFile()->CR_Para[3], 400u);
    ASSERT_TRUE(f.WriteFile(dir / "out.fdz"));
    EXPECT_EQ(ReadAll(dir / "out.fdz"), SettingsBytes(rec));
    // The object must be back in memory form after a save: if 500 stayed in place, the next save
    // would add 100 once more and write 600.
    EXPECT_EQ(f.FDZFile()->CR_Para[3], 400u);
    EXPECT_EQ(f.GetFileName(), dir / "out.fdz");
}

TEST(SettingsFile, RoundTripIsByteExact) {
    TempDir dir;
    QB3_FDZ rec = ValidSettings(6, 8);
    qb3fdz::test::FillUninterpreted(rec, 0x5C);
    // Every interpreted field carries a value of its own too.
    BYTE v = 1;
    for (FDZ_AC_STRUCT& ac : rec.AC) {
        ac.Dim = v++;
        ac.byCode = v++;
        // v * 257 puts the same byte in both halves of the word: in the first round v is 3 here,
        // giving 771 or 0x0303. The largest product, 255 * 257 = 65535, still fits, and v itself
        // simply wraps around past 255.
        ac.wAux = static_cast<WORD>(v * 257);
        ac.MSKA = static_cast<WORD>(v * 13);
        ac.MSKB = static_cast<WORD>(v * 7);
        for (float& x : ac.fVal) x = v++ * 0.37f;
    }
    for (FDZ_DG_STRUCT& dg : rec.DG) dg = {0xA5A5A5A5u, 0x12345678u, 0x9ABCDEF0u};
    rec.Trm_Id[0].UID = 77;
    rec.Trm_Id[1].fStart = 1.25f;
    const std::string bytes = SettingsBytes(rec);
    WriteAll(dir / "p.fdz", bytes);
    CQB3FDZFile f;
    ASSERT_TRUE(f.ReadFile(dir / "p.fdz"));
    ASSERT_TRUE(f.WriteFile(dir / "p.fdz"));
    EXPECT_EQ(ReadAll(dir / "p.fdz"), bytes);
}

TEST(SettingsFile, CopyLeavesTheSourceUntouched) {
    CQB3FDZFile src;
    qb3fdz::test::StationBuilder b(*src.SCFFile());
    b.Dsps(1, 1);
    QB3_FDZ rec = ValidSettings();
    rec.CR_Para[2] = 100;
    rec.CR_Para[3] = 500;
    rec.AC[3].fVal[1] = 63.5f;
    ASSERT_TRUE(qb3fdz::test::BindSettings(src, rec));
    src.SetFileName("src.fdz");
    const std::string before = ImageBytes(src);

    CQB3FDZFile dst;
    ASSERT_TRUE(dst.Copy(&src));
    EXPECT_EQ(ImageBytes(src), before);
    EXPECT_EQ(ImageBytes(dst), before);   // the same memory form
    EXPECT_EQ(dst.FDZFile()->CR_Para[3], 400u);
    EXPECT_NE(dst.FDZFile(), src.FDZFile());
    EXPECT_EQ(dst.GetFileName(), "src.fdz");
    // The configuration travels with the settings: the 16 channels come from the station built in
    // src, as nothing was built in dst.
    EXPECT_EQ(dst.SCFFile()->GetHead()->wAChnlCount, 16);

    // Copying into itself changes nothing.
    EXPECT_TRUE(dst.Copy(&dst));
    EXPECT_EQ(ImageBytes(dst), before);
}

TEST(SettingsFile, WithoutABoundRecordCopyAndWriteDoNothing) {
    TempDir dir;
    CQB3FDZFile unbound;
    CQB3FDZFile dst;
    qb3fdz::test::StationBuilder(*dst.SCFFile()).Dsps(2, 1);
    ASSERT_TRUE(qb3fdz::test::BindSettings(dst, ValidSettings()));
    const std::string before = ImageBytes(dst);
    EXPECT_FALSE(dst.Copy(&unbound));
    EXPECT_FALSE(dst.Copy(static_cast<CQB3FDZFile*>(nullptr)));
    EXPECT_EQ(ImageBytes(dst), before);
    // dst still has the 2 set above, so Copy has to look for a source record before it touches any
    // part of the destination.
    EXPECT_EQ(dst.SCFFile()->GetHead()->byADSP, 2);   // the configuration was not copied either

    EXPECT_FALSE(unbound.WriteFile(dir / "x.fdz"));
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(SettingsFile, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir / "keep.fdz";
    QB3_FDZ old = ValidSettings();
    // The old file gets filler that the new record lacks, so the comparison below cannot pass if
    // new bytes reached the path.
    qb3fdz::test::FillUninterpreted(old, 3);
    const std::string oldBytes = SettingsBytes(old);

    CQB3FDZFile f;
    QB3_FDZ rec = ValidSettings();
    rec.CR_Para[2] = 100;
    rec.CR_Para[3] = 500;
    rec.FQ_MSKA = 7;
    ASSERT_TRUE(qb3fdz::test::BindSettings(f, rec));
    for (ReplaceFault fault : {ReplaceFault::OnCreate, ReplaceFault::AfterWrite, ReplaceFault::OnSync, ReplaceFault::OnRename}) {
        WriteAll(path, oldBytes);
        SetReplaceFault(fault);
        EXPECT_FALSE(f.WriteFile(path));
        SetReplaceFault(ReplaceFault::None);
        EXPECT_EQ(ReadAll(path), oldBytes);
        EXPECT_EQ(f.FDZFile()->CR_Para[3], 400u);   // back in memory form
        // Only keep.fdz may remain: a failed save has to remove its temporary file at whichever
        // stage it stopped.
        EXPECT_EQ(dir.Entries().size(), 1u);
        EXPECT_NE(f.GetFileName(), path);
    }
    // The same object saves normally after four failures. Had one of them left the sum in memory,
    // the 100 would have been added twice and the file would not match.
    ASSERT_TRUE(f.WriteFile(path));
    EXPECT_EQ(ReadAll(path), SettingsBytes(rec));
}

TEST(SettingsFile, InitTrmIdFillsOneSlotFromTheConfiguration) {
    CQB3FDZFile f;
    f.InitTrm_Id(0, 1);   // nothing bound: nothing happens

    qb3fdz::test::StationBuilder b(*f.SCFFile());
    b.Dsps(1, 1);
    DWORD t = b.Transformer("1#主变");
    DWORD hv = b.Ct(t, "高压侧CT", 600, 5, 0);
    DWORD mv = b.Ct(t, "中压侧CT", 1200, 5, 1);
    DWORD lv = b.Ct(t, "低压侧CT", 6000, 5, 2);
    b.Phases(0, hv, {5, 6, 7}, 5, 100).Phases(3, mv, {5, 6, 7}, 5, 100).Phases(6, lv, {5, 6, 7}, 5, 100);
    f.SCFFile()->Update();
    ASSERT_TRUE(qb3fdz::test::BindSettings(f, ValidSettings()));
    const std::string before = ImageBytes(f);

    f.InitTrm_Id(2, t);    // no such slot
    f.InitTrm_Id(-1, t);
    EXPECT_EQ(ImageBytes(f), before);

    f.InitTrm_Id(1, t);
    QB3C_FDZ_TRM_Id want;
    // The expected value comes from the configuration's own TrmFdzId_Init, so this proves that
    // InitTrm_Id puts that result in the right slot, not that the numbers in it are right. The UID
    // check guards against both doing nothing.
    f.SCFFile()->TrmFdzId_Init(t, &want);
    EXPECT_EQ(want.UID, t);
    EXPECT_EQ(std::memcmp(&f.FDZFile()->Trm_Id[1], &want, sizeof want), 0);
    const QB3_FDZ blank = ValidSettings();
    EXPECT_EQ(std::memcmp(&f.FDZFile()->Trm_Id[0], &blank.Trm_Id[0], sizeof want), 0);
}

// The last dot is looked for in the whole path, directories included, and all text after it gives
// way to scff. With no dot the entire string is replaced.
TEST(ConfigPathFor, ReplacesWhatFollowsTheLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/station.fdz", "/data/station.scff"}, {"a.b.fdz", "a.b.scff"}, {"file.", "file.scff"},
        {"noext", "scff"}, {"/dir.v2/file", "/dir.scff"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(qb3fdz::ConfigPathFor(in), out) << in;
}

}  // namespace
