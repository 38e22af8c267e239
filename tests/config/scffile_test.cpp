// The native configuration file: storage, the consistency check, the readers, the writer,
// copying, and every reader's safety on damaged or hostile input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "alloc_probe.h"
#include "platform/testing.h"
#include "scf_files.h"
#include "support/station_builder.h"
#include "support/temp_dir.h"

using qb3fdz::FieldText;
using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;
using namespace scf_test;

namespace {

// Head offsets used to damage images.
constexpr std::size_t kVersion = 16, kDSPCount = 174, kUnit1Count = 176, kUnit2Count = 178, kUnit1Pos = 180,
                      kUnit2Pos = 184, kAChnlPos = 188, kDChnlPos = 192, kRType = 200, kExPos = 202,
                      kExSize = 206, kADSP = 210, kDDSP = 211, kAChnlCount = 212, kDChnlCount = 214,
                      kFactor = 216, kMapCount = 220;

// A small station with extra data and every uninterpreted byte patterned.
void PatternedStation(CSCFFile& cfg, BYTE seed = 0x40) {
    // Returns void because ASSERT_TRUE needs that in a helper. A failure there leaves only this
    // function, and the calling test goes on.
    SmallStation(cfg);
    qb3fdz::test::FillUninterpreted(cfg, seed);
    BYTE ex[37];
    // The values run from 0xA0 to 0xC4, all different, so lost or shifted bytes show. The length
    // of 37 is no multiple of the 16-byte map entry or the 128-byte channel record.
    for (int i = 0; i < 37; ++i) ex[i] = static_cast<BYTE>(0xA0 + i);
    ASSERT_TRUE(cfg.SetExData(ex, sizeof ex));
}

}  // namespace

// ------------------------------------------------------------------------ storage

TEST(ScfStorage, EmptySavesTheDefaultHeadAlone) {
    CSCFFile cfg;
    const QB2FSCF_HEAD* h = cfg.GetHead();
    EXPECT_EQ(FieldText(h->szFlag), "$QB2FSCF$");
    EXPECT_EQ(FieldText(h->szVersion), "1.00");
    EXPECT_EQ(FieldText(h->szType), "RE-3");
    EXPECT_EQ(FieldText(h->szCode), "0001");
    EXPECT_EQ(FieldText(h->szStation), GBK("1#电站"));
    EXPECT_EQ(FieldText(h->szRecorder), GBK("1#录波器"));
    // The unary plus copies the value out of the packed head, since gtest binds its arguments by
    // reference.
    EXPECT_EQ(+h->dFreq, 50.0);
    EXPECT_EQ(+h->RType, 5);
    EXPECT_EQ(+h->nADBits, 14);
    EXPECT_EQ(+h->dwADFull, 8192u);
    EXPECT_EQ(+h->fFactor, 10.0f);
    EXPECT_EQ(cfg.GetTime(), 0);
    EXPECT_EQ(cfg.GetSize(), 352u);

    const Bytes image = Image(cfg);
    ASSERT_EQ(image.size(), 352u);
    // The head is compared after Image has run Save, so anything Save sets in the live head is
    // expected in the file as well.
    EXPECT_EQ(std::memcmp(image.data(), cfg.GetHead(), 352), 0);
    // With no units the position is still filled in: it points just behind the head.
    EXPECT_EQ(HeadField<DWORD>(image, kUnit1Pos), 352u);
}

TEST(ScfStorage, SetDSPCountKeepsRecordsAndClampsCounts) {
    CSCFFile cfg;
    qb3fdz::test::StationBuilder b(cfg);
    b.Dsps(2, 2);
    const DWORD bus = b.Bus("母线", 220);
    const DWORD pt = b.Pt(bus, "PT", 220000, 100);
    // An analog DSP carries 16 channels and a digital one 32, so analog channel 20 and digital
    // channel 40 both sit on the second DSP and are lost when one of each is left. Channel 3 has
    // to survive.
    b.AChnl(3, pt, 1, 57.7, 120).AChnl(20, pt, 2, 57.7, 120).DChnl(40, pt, 41);

    // One above each limit, 6 analog and 8 digital DSPs. A refused call must leave the
    // configuration as it was.
    EXPECT_FALSE(cfg.SetDSPCount(7, 1));
    EXPECT_FALSE(cfg.SetDSPCount(1, 9));
    EXPECT_EQ(cfg.GetCount(10), 2);   // unchanged

    // Shrinking cuts the counts down to what one DSP carries, 16 and 32.
    ASSERT_TRUE(cfg.SetDSPCount(1, 1));
    EXPECT_EQ(cfg.GetCount(3), 16);
    EXPECT_EQ(cfg.GetCount(4), 32);
    EXPECT_EQ(cfg.GetCount(5), 1);
    EXPECT_EQ(cfg.GetAChnl(3)->byCode, 1);

    ASSERT_TRUE(cfg.SetDSPCount(3, 2));   // grows zero-filled, counts stay
    EXPECT_EQ(cfg.GetCount(3), 16);
    EXPECT_EQ(cfg.GetAChnl(3)->byCode, 1);
    // Growing left the count at 16. It is raised here to the 3 × 16 = 48 records that the array
    // now has, so that index 20 is a counted channel again.
    cfg.GetHead()->wAChnlCount = 48;
    EXPECT_EQ(cfg.GetAChnl(20)->bUsed, 0);   // dropped when shrinking, zero when grown again
}

TEST(ScfStorage, ExtraDataIsCopiedZeroFilledOrRemoved) {
    CSCFFile cfg;
    // Starts at a value that is no valid answer here, to show that the length is set to 0 along
    // with the null result.
    DWORD n = 99;
    EXPECT_EQ(cfg.GetExData(n), nullptr);
    EXPECT_EQ(n, 0u);
    const BYTE src[3] = {1, 2, 3};
    ASSERT_TRUE(cfg.SetExData(src, 3));
    const BYTE* p = cfg.GetExData(n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(p[2], 3);
    // A null source with a length asks for that many zero bytes, and it replaces the three bytes
    // stored before.
    ASSERT_TRUE(cfg.SetExData(nullptr, 5));
    p = cfg.GetExData(n);
    ASSERT_EQ(n, 5u);
    // The OR of the five bytes is 0 only when each of them is 0.
    EXPECT_EQ(p[0] | p[1] | p[2] | p[3] | p[4], 0);
    EXPECT_EQ(cfg.GetSize(), 352u + 5u);
    // The length decides: with 0 the data is removed although the pointer is valid.
    ASSERT_TRUE(cfg.SetExData(src, 0));
    EXPECT_EQ(cfg.GetExData(n), nullptr);
}

TEST(ScfStorage, GetSizeIsWhatSaveWritesAndCountsTheMapOnlyForMapTypes) {
    // Four types whose map is stored, then two, 3 and 1, whose map is not.
    for (WORD rtype : {5, 10, 11, 12, 3, 1}) {
        CSCFFile cfg;
        PatternedStation(cfg);
        cfg.GetHead()->RType = rtype;
        cfg.CleanU1U2CHMap();   // GetSize is the size before Save's cleaning
        ASSERT_GT(cfg.GetCount(12), 0);
        const DWORD size = cfg.GetSize();
        const Bytes image = Image(cfg);
        EXPECT_EQ(image.size(), size) << "RType " << rtype;
        // For types 3 and 1 the file must say 0 entries and be shorter by the map. The size check
        // above shows that GetSize follows the same rule, so it can be relied on before saving.
        const bool stores = rtype == 5 || rtype >= 10;
        EXPECT_EQ(HeadField<WORD>(image, kMapCount), stores ? cfg.GetCount(12) : 0) << "RType " << rtype;
        EXPECT_GT(cfg.GetCount(12), 0);   // kept in memory all the same
    }
}

// -------------------------------------------------------------- consistency check

TEST(ScfCheck, SizeAndPositionRules) {
    TempDir dir;
    CSCFFile cfg;
    PatternedStation(cfg);
    const Bytes good = Image(cfg);
    // The damages are lambdas without captures, so they fit a plain function pointer. Each one
    // works on a fresh copy of the good image, and the cases do not add up.
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        BOOL expected;
    } cases[] = {
        {"as written", [](Bytes&) {}, 1},
        {"one byte longer", [](Bytes& b) { b.push_back(0); }, 0},
        {"one byte shorter", [](Bytes& b) { b.pop_back(); }, 0},
        {"primary units not at 352", [](Bytes& b) { SetHeadField<DWORD>(b, kUnit1Pos, 353); }, 0},
        {"secondary units moved", [](Bytes& b) { SetHeadField<DWORD>(b, kUnit2Pos, HeadField<DWORD>(b, kUnit2Pos) + 1); }, 0},
        {"analog block moved", [](Bytes& b) { SetHeadField<DWORD>(b, kAChnlPos, HeadField<DWORD>(b, kAChnlPos) - 1); }, 0},
        {"digital block moved", [](Bytes& b) { SetHeadField<DWORD>(b, kDChnlPos, HeadField<DWORD>(b, kDChnlPos) + 128); }, 0},
        {"bad flag", [](Bytes& b) { b[1] = 'X'; }, 0},
        {"seven analog DSPs", [](Bytes& b) { b[kADSP] = 7; }, 0},
        {"nine digital DSPs", [](Bytes& b) { b[kDDSP] = 9; }, 0},
        // dwExPos and the channel counts play no part.
        {"extra-data position ignored", [](Bytes& b) { SetHeadField<DWORD>(b, kExPos, 1); }, 1},
        {"channel counts ignored", [](Bytes& b) { SetHeadField<WORD>(b, kAChnlCount, 3); }, 1},
        // 32-bit sums that wrap round to the file's size do not pass: three more map entries
        // and 48 bytes less extra data, modulo 2^32 (the file holds only 37).
        {"wrapping extra-data size",
         [](Bytes& b) {
             // Three entries of 16 bytes add 48, and 37 - 48 wraps to 4294967285. In 32 bits the
             // total is the old one again, so only a sum in a wider type, or a check of the extra
             // size itself, notices it.
             SetHeadField<WORD>(b, kMapCount, HeadField<WORD>(b, kMapCount) + 3);
             SetHeadField<DWORD>(b, kExSize, HeadField<DWORD>(b, kExSize) - 48u);
         },
         0},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.damage(b);
        WriteAll(dir / "c.scff", Str(b));
        EXPECT_EQ(CSCFFile::CheckScff(dir / "c.scff"), c.expected) << c.what;
        // CheckScff has to return exactly the expected value; of CheckFile only zero or non-zero
        // is compared.
        EXPECT_EQ(CSCFFile::CheckFile(dir / "c.scff") != 0, c.expected != 0) << c.what;
    }
    EXPECT_FALSE(CSCFFile::CheckScff(dir / "missing.scff"));
    EXPECT_FALSE(CSCFFile::CheckFile(dir / "missing.scff"));
}

TEST(ScfCheck, DisagreeingDSPCountSizesBothBlocksByWDSPCount) {
    // byADSP 2 and wDSPCount 3: the size rule takes 3 analog and 3 digital DSPs.
    CSCFFile cfg;
    // The default configuration has no units, so both unit blocks are empty and the analog block
    // can start right at 352.
    Bytes b = Image(cfg);
    b[kADSP] = 2;
    b[kDDSP] = 1;
    SetHeadField<WORD>(b, kDSPCount, 3);
    // The version is set to "2.00", whose head has separate analog and digital counts beside
    // wDSPCount.
    qb3fdz::SetFieldText(reinterpret_cast<char*>(b.data() + kVersion), 16, "2.00");
    SetHeadField<DWORD>(b, kUnit2Pos, 352);
    SetHeadField<DWORD>(b, kAChnlPos, 352);
    SetHeadField<DWORD>(b, kDChnlPos, 352 + 2048 * 3);
    // Three DSPs of each kind give 352 + 6144 + 12288 = 18784 bytes, with the digital block at
    // 6496.
    b.resize(352 + 2048 * 3 + 4096 * 3);
    TempDir dir;
    WriteAll(dir / "d.scff", Str(b));
    EXPECT_TRUE(CSCFFile::CheckScff(dir / "d.scff"));
    // The same head with a file sized by byADSP and byDDSP instead: 352 + 4096 + 4096 = 8544
    // bytes. The digital position is moved to match, so the refusal comes from the choice of count
    // alone.
    b.resize(352 + 2048 * 2 + 4096 * 1);
    SetHeadField<DWORD>(b, kDChnlPos, 352 + 2048 * 2);
    WriteAll(dir / "d.scff", Str(b));
    EXPECT_FALSE(CSCFFile::CheckScff(dir / "d.scff"));
}

TEST(ScfCheck, PartlyUsedDSPsAreSavedShortSoOnlyAnOpenFileReadsThem) {
    // Save writes wAChnlCount records; the check assumes full DSPs.
    CSCFFile cfg;
    SmallStation(cfg);
    // Growing to two analog DSPs leaves wAChnlCount at 16. The saved file is then 16 × 128 = 2048
    // bytes shorter than the check expects.
    ASSERT_TRUE(cfg.SetDSPCount(2, 1));   // 32 analog records, 16 counted
    ASSERT_EQ(cfg.GetCount(3), 16);
    TempDir dir;
    ASSERT_TRUE(cfg.Save(dir / "short.scff"));
    EXPECT_FALSE(CSCFFile::CheckScff(dir / "short.scff"));
    CSCFFile back;
    // Reading by path runs the check first and refuses. The reader on an open descriptor goes by
    // the channel count in the head and finds each record it asks for.
    EXPECT_FALSE(back.Read(dir / "short.scff"));
    EXPECT_TRUE(ReadByHandle(back, dir / "short.scff"));
    EXPECT_EQ(back.GetCount(10), 2);
    EXPECT_EQ(back.GetCount(3), 16);
}

// ------------------------------------------------------------------------ reading

TEST(ScfRead, RoundTripKeepsEveryByteOnEveryPath) {
    CSCFFile cfg;
    PatternedStation(cfg);
    TempDir dir;
    ASSERT_TRUE(cfg.Save(dir / "a.scff"));
    const std::string first = ReadAll(dir / "a.scff");
    ASSERT_EQ(first.size(), cfg.GetSize());

    CSCFFile byPath, byHandle, byFile;
    ASSERT_TRUE(byPath.Read(dir / "a.scff"));
    ASSERT_TRUE(ReadByHandle(byHandle, dir / "a.scff"));
    CSharedFile mem;
    mem.SetBytes(FromStr(first));
    ASSERT_TRUE(byFile.Read(&mem));
    // Saving each copy again and comparing it with the first file covers every stored byte, not
    // just the fields that have getters.
    for (CSCFFile* c : {&byPath, &byHandle, &byFile}) EXPECT_EQ(Str(Image(*c)), first);

    ASSERT_TRUE(byPath.Save(dir / "b.scff"));
    EXPECT_EQ(ReadAll(dir / "b.scff"), first);
    struct stat st;
    ASSERT_EQ(::stat((dir / "b.scff").c_str(), &st), 0);
    // After a save by path the configuration's time is the modification time of the file it wrote.
    EXPECT_EQ(byPath.GetTime(), st.st_mtime);
}

TEST(ScfRead, ReadingAgainReplacesEverything) {
    // A larger configuration first, then a smaller one and a damaged one into the same object.
    CSCFFile big, small;
    qb3fdz::test::BuildLargest(big);
    SmallStation(small);
    const Bytes bigImage = Image(big), smallImage = Image(small);
    CSCFFile cfg;
    // The order large, small, large shows that nothing of the larger one is left behind in the
    // smaller, and that the arrays grow again afterwards.
    for (const Bytes* image : {&bigImage, &smallImage, &bigImage}) {
        CSharedFile mem;
        mem.SetBytes(*image);
        ASSERT_TRUE(cfg.Read(&mem));
        EXPECT_EQ(Image(cfg), *image);
    }
    Bytes damaged = smallImage;
    // The map comes after the units and the channels in the file, so the reader meets this count
    // only when the earlier blocks are already stored.
    SetHeadField<WORD>(damaged, kMapCount, 0xFFFF);   // fails after the units were read
    CSharedFile mem;
    mem.SetBytes(damaged);
    ASSERT_FALSE(cfg.Read(&mem));
    EXPECT_EQ(cfg.GetCount(1), small.GetCount(1));   // what the reader had stored, no more
    EXPECT_EQ(cfg.GetCount(12), 0);
    // Both damages are now in the image. The DSP count is refused first, before the unit lists are
    // filled, so nothing from the previous read may still be there.
    damaged[kADSP] = 7;                               // fails before any unit is read
    mem.SetBytes(damaged);
    ASSERT_FALSE(cfg.Read(&mem));
    EXPECT_EQ(cfg.GetCount(1), 0);
    EXPECT_EQ(cfg.GetCount(2), 0);
    // The head's counts describe the arrays that exist, not the file's 7 DSPs.
    EXPECT_EQ(cfg.GetCount(3), 0);
    EXPECT_EQ(cfg.GetCount(10), 0);
    EXPECT_EQ(cfg.GetSize(), 352u);
}

TEST(ScfRead, Version100IsReadWithOneBoardCountAndHeldAs200) {
    CSCFFile cfg;
    Bytes b = Image(cfg);   // "1.00", no units
    // A "1.00" head has one count for both kinds. With 2 the file holds 2 × 2048 analog and 2 ×
    // 4096 digital bytes behind the head, 12640 in all, and the digital block starts at 4448.
    SetHeadField<WORD>(b, kDSPCount, 2);
    SetHeadField<DWORD>(b, kDChnlPos, 352 + 2048 * 2);
    b.resize(352 + 2048 * 2 + 4096 * 2);
    TempDir dir;
    WriteAll(dir / "v1.scff", Str(b));
    CSCFFile back;
    ASSERT_TRUE(back.Read(dir / "v1.scff"));
    EXPECT_EQ(back.GetCount(10), 2);
    EXPECT_EQ(back.GetCount(11), 2);
    EXPECT_EQ(back.GetCount(3), 32);
    EXPECT_EQ(back.GetCount(4), 64);
    // The object says "2.00" after the read, the form in which the analog and digital counts stand
    // separately.
    EXPECT_EQ(FieldText(back.GetHead()->szVersion), "2.00");
}

TEST(ScfRead, ZeroAnalogCountMeansFullDSPsForBothKinds) {
    CSCFFile cfg;
    Bytes b = Image(cfg);
    qb3fdz::SetFieldText(reinterpret_cast<char*>(b.data() + kVersion), 16, "2.00");
    b[kADSP] = 0;
    // The zero here makes the reader take full DSPs for the digital channels too: the 40 in the
    // head is replaced by 2 × 32 = 64 records, which are the 64 × 128 bytes appended below.
    SetHeadField<WORD>(b, kAChnlCount, 0);
    SetHeadField<WORD>(b, kDChnlCount, 40);
    b.resize(352 + 64 * 128);
    for (BYTE ddsp : {2, 1}) {
        b[kDDSP] = ddsp;
        CSharedFile mem;
        mem.SetBytes(b);
        CSCFFile back;
        if (ddsp == 2) {
            ASSERT_TRUE(back.Read(&mem));
            EXPECT_EQ(back.GetCount(4), 64);
        } else {
            // The count in the head is still checked against the DSPs: 40 is more than the 32 that
            // one carries, although the file has bytes enough.
            EXPECT_FALSE(back.Read(&mem));   // 40 channels on one digital DSP
        }
    }
}

TEST(ScfRead, MapEntriesFromAFileKeepTheLaterOfOneKeyAndLoseInvalidOnes) {
    CSCFFile cfg;
    SmallStation(cfg);
    Bytes b = Image(cfg);
    // Copied by value, because the new entries are built from it and the image is changed
    // afterwards.
    const U1U2CH_MAP first = *static_cast<U1U2CH_MAP*>(cfg.GetUnit(12));
    const int valid = cfg.GetCount(12);
    // Append a same-key entry with the other polarity and an invalid one (polarity 2).
    U1U2CH_MAP again = first, bad = first;
    again.byPolarity = 1;
    bad.wKind = 2;
    bad.byPolarity = 2;
    // The extra data starts where the map ends, so an insertion here appends to the map. Both go
    // in at the same place, the second before the first, which gives the order again, bad.
    const std::size_t at = HeadField<DWORD>(b, kExPos);
    b.insert(b.begin() + at, reinterpret_cast<BYTE*>(&bad), reinterpret_cast<BYTE*>(&bad) + 16);
    b.insert(b.begin() + at, reinterpret_cast<BYTE*>(&again), reinterpret_cast<BYTE*>(&again) + 16);
    SetHeadField<WORD>(b, kMapCount, static_cast<WORD>(valid + 2));
    CSharedFile mem;
    mem.SetBytes(b);
    CSCFFile back;
    ASSERT_TRUE(back.Read(&mem));
    // Of valid + 2 entries one merges into the entry with its key and one is dropped, which leaves
    // valid.
    ASSERT_EQ(back.GetCount(12), valid);
    EXPECT_EQ(+back.GetHead()->wMapCount, valid);
    // The later entry wins on content but keeps the place of the earlier one, so it is found at
    // index 0 and not at the end.
    EXPECT_EQ(static_cast<U1U2CH_MAP*>(back.GetUnit(12))->byPolarity, 1);   // in the first place
}

TEST(ScfRead, FactorBelowTheLimitOrNotANumberBecomesTen) {
    // NaN is listed because each ordered comparison with it is false: a plain test for "below the
    // limit" would let it through. 2.5 shows that a usable factor is kept.
    for (float f : {0.0f, 0.00005f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 2.5f}) {
        CSCFFile cfg;
        Bytes b = Image(cfg);
        SetHeadField<float>(b, kFactor, f);
        CSharedFile mem;
        mem.SetBytes(b);
        ASSERT_TRUE(cfg.Read(&mem));
        EXPECT_EQ(+cfg.GetHead()->fFactor, f == 2.5f ? 2.5f : 10.0f) << f;
    }
}

TEST(ScfRead, BadHandlesAndShortStartsAreRefused) {
    TempDir dir;
    WriteAll(dir / "short", "$QB2FSCF$\0\0\0");
    CSCFFile cfg;
    EXPECT_FALSE(ReadByHandle(cfg, dir / "short"));
    EXPECT_FALSE(cfg.Read(-1));
    // The cast picks the CFile overload of Read.
    EXPECT_FALSE(cfg.Read(static_cast<CFile*>(nullptr)));
    CFile closed;
    // A CFile that was never opened has to give a plain false; an exception leaving Read would
    // fail the test.
    EXPECT_FALSE(cfg.Read(&closed));
    EXPECT_FALSE(cfg.ReadScff(static_cast<CFile*>(nullptr)));
    EXPECT_FALSE(cfg.Read(dir / "missing"));
}

// ------------------------------------------------------------------ damaged input

TEST(ScfBadInput, TruncationAtEveryBlockBoundaryFailsOnEveryPath) {
    CSCFFile cfg;
    PatternedStation(cfg);
    const Bytes good = Image(cfg);
    const DWORD dPos = HeadField<DWORD>(good, kDChnlPos);
    // The position of the map is not in the head. It follows from the digital block: 128 bytes for
    // each counted channel.
    const std::size_t mapPos = dPos + 128u * HeadField<WORD>(good, kDChnlCount);
    const std::vector<std::size_t> boundaries = {
        352, HeadField<DWORD>(good, kUnit2Pos), HeadField<DWORD>(good, kAChnlPos), dPos, mapPos,
        HeadField<DWORD>(good, kExPos), good.size()};
    TempDir dir;
    for (std::size_t b : boundaries) {
        for (std::size_t cut : {b - 1, b, b + 1}) {
            // A cut at the full length or beyond would not shorten the file. For the last boundary
            // only the cut one byte before the end is therefore tried.
            if (cut < 16 || cut >= good.size()) continue;
            const Bytes part(good.begin(), good.begin() + static_cast<long>(cut));
            const ReadResults r = ReadAllWays(part, dir);
            // The path reader can refuse by the file's size alone. The other two have to notice
            // the missing bytes while they read, which is why all three are asked.
            EXPECT_FALSE(r.path) << "cut at " << cut;
            EXPECT_FALSE(r.handle) << "cut at " << cut;
            EXPECT_FALSE(r.file) << "cut at " << cut;
        }
    }
}

TEST(ScfBadInput, HostileHeadsAreRefusedWithoutLargeAllocations) {
    CSCFFile cfg;
    SmallStation(cfg);
    const Bytes good = Image(cfg);
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"65535 primary units", [](Bytes& b) { SetHeadField<WORD>(b, kUnit1Count, 0xFFFF); }},
        {"65535 secondary units", [](Bytes& b) { SetHeadField<WORD>(b, kUnit2Count, 0xFFFF); }},
        {"65535 map entries", [](Bytes& b) { SetHeadField<WORD>(b, kMapCount, 0xFFFF); }},
        {"4 GB of extra data", [](Bytes& b) { SetHeadField<DWORD>(b, kExSize, 0xFFFFFFFFu); }},
        {"extra data wrapping the size rule",
         [](Bytes& b) {
             // One more map entry adds 16 bytes and 0xFFFFFFF0 is 2^32 - 16, so together they add
             // nothing in 32 bits.
             SetHeadField<WORD>(b, kMapCount, HeadField<WORD>(b, kMapCount) + 1);
             SetHeadField<DWORD>(b, kExSize, 0xFFFFFFF0u);
         }},
        {"7 analog DSPs", [](Bytes& b) { b[kADSP] = 7; }},
        {"9 digital DSPs", [](Bytes& b) { b[kDDSP] = 9; }},
        {"255 DSPs in a 1.00 head",
         [](Bytes& b) {
             // In this form the low byte, 255, stands for both kinds of DSP at once, so the limits
             // have to be applied to it as well.
             qb3fdz::SetFieldText(reinterpret_cast<char*>(b.data() + kVersion), 16, "1.00");
             SetHeadField<WORD>(b, kDSPCount, 0x00FF);
         }},
        {"more analog channels than the DSPs carry", [](Bytes& b) { SetHeadField<WORD>(b, kAChnlCount, 17); }},
        {"more digital channels than the DSPs carry", [](Bytes& b) { SetHeadField<WORD>(b, kDChnlCount, 33); }},
        {"every count at its maximum",
         [](Bytes& b) {
             SetHeadField<WORD>(b, kUnit1Count, 0xFFFF);
             SetHeadField<WORD>(b, kUnit2Count, 0xFFFF);
             SetHeadField<WORD>(b, kMapCount, 0xFFFF);
             SetHeadField<DWORD>(b, kExSize, 0xFFFFFFFFu);
             // The positions are set to the maximum too, so a reader that sought to them or
             // computed with them would be caught here.
             SetHeadField<DWORD>(b, kUnit2Pos, 0xFFFFFFFFu);
             SetHeadField<DWORD>(b, kAChnlPos, 0xFFFFFFFFu);
             SetHeadField<DWORD>(b, kDChnlPos, 0xFFFFFFFFu);
         }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Bytes b = good;
        c.damage(b);
        AllocProbe probe;
        const ReadResults r = ReadAllWays(b, dir);
        EXPECT_FALSE(r.path) << c.what;
        EXPECT_FALSE(r.handle) << c.what;
        EXPECT_FALSE(r.file) << c.what;
        // The channel arrays of the largest configuration (352 records) plus the file's own size.
        EXPECT_LT(probe.Largest(), 64u * 1024 + 2 * b.size()) << c.what;
    }
}

TEST(ScfBadInput, EveryPrefixOfAFileIsReadSafely) {
    // Whatever the cut, the readers stop cleanly; only the whole file reads.
    CSCFFile cfg;
    PatternedStation(cfg);
    const Bytes good = Image(cfg);
    // Stops before the full length, which would read. The patterned station ends in extra data, so
    // even the last cut, one byte short, removes something the head promises.
    for (std::size_t cut = 16; cut < good.size(); ++cut) {
        CSharedFile mem;
        mem.SetBytes(Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
        CSCFFile back;
        ASSERT_FALSE(back.Read(&mem)) << "cut at " << cut;
    }
}

// ------------------------------------------------------------------------ writing

TEST(ScfSave, FailedReplacementLeavesTheOldFileAsItWas) {
    using qb3fdz::platform::testing::ReplaceFault;
    using qb3fdz::platform::testing::SetReplaceFault;
    TempDir dir;
    const std::string path = dir / "keep.scff";
    CSCFFile old;
    SmallStation(old);
    ASSERT_TRUE(old.Save(path));
    // Gives the old file a mode of its own, so that the check at the end can tell a kept mode from
    // a default one.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string before = ReadAll(path);

    CSCFFile other;
    // A different seed and extra data make the new content differ from the old, otherwise a
    // replacement that went through by mistake would not be seen.
    PatternedStation(other, 0x11);
    for (ReplaceFault f : {ReplaceFault::OnCreate, ReplaceFault::AfterWrite, ReplaceFault::OnSync, ReplaceFault::OnRename}) {
        SetReplaceFault(f);
        EXPECT_FALSE(other.Save(path));
        // Set back before anything else is checked, so that no fault is left for the save below
        // that has to succeed.
        SetReplaceFault(ReplaceFault::None);
        EXPECT_EQ(ReadAll(path), before);
        EXPECT_EQ(dir.Entries().size(), 1u);   // no temporary file left behind
    }
    ASSERT_TRUE(other.Save(path));
    EXPECT_EQ(ReadAll(path), Str(Image(other)));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode and keeps the permission bits. The replaced
    // file must have the mode of the old one.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(other.Save(dir / "no-such-folder/x.scff"));
}

TEST(ScfSave, AFileExceptionFails) {
    CSCFFile cfg;
    SmallStation(cfg);
    CFile closed;
    // The stream was never opened. The failure has to arrive as a return value, since an exception
    // leaving Save would fail the test.
    EXPECT_FALSE(cfg.Save(&closed));
    EXPECT_FALSE(cfg.Save(static_cast<CFile*>(nullptr)));
}

TEST(ScfSave, DifferentBoardCountsAreNotStoredInTheOneCountForm) {
    // A "1.00" head cannot say 2 analog and 1 digital DSPs: such a configuration is stored
    // as "2.00" so that it reads back as it is.
    CSCFFile cfg;
    ASSERT_EQ(FieldText(cfg.GetHead()->szVersion), "1.00");
    ASSERT_TRUE(cfg.SetDSPCount(2, 1));
    // SetDSPCount does not raise the counts. They are set to 2 × 16 and 1 × 32, because Read by
    // path refuses a file whose DSPs are only partly written.
    cfg.GetHead()->wAChnlCount = 32;
    cfg.GetHead()->wDChnlCount = 32;
    TempDir dir;
    ASSERT_TRUE(cfg.Save(dir / "v.scff"));
    CSCFFile back;
    ASSERT_TRUE(back.Read(dir / "v.scff"));
    EXPECT_EQ(back.GetCount(10), 2);
    EXPECT_EQ(back.GetCount(11), 1);

    CSCFFile same;   // equal counts keep "1.00"
    ASSERT_TRUE(same.SetDSPCount(1, 1));
    // The length is given because a bare pointer does not carry the size of the field. The
    // temporary image lives until the end of the whole expression, long enough for the text to be
    // taken from it.
    EXPECT_EQ(FieldText(reinterpret_cast<const char*>(Image(same).data() + kVersion), 16), "1.00");
}

TEST(ScfSave, ChannelCountsBeyondTheArraysAreRefusedAndTheOldFileKept) {
    // Counts changed through the live head that the arrays cannot back would give a file
    // whose head describes more channel records than it holds.
    TempDir dir;
    const std::string path = dir / "keep.scff";
    CSCFFile cfg;
    SmallStation(cfg);
    ASSERT_TRUE(cfg.Save(path));
    const std::string before = ReadAll(path);
    for (int which : {3, 4}) {
        // A new station for each round, so that only one of the two counts is wrong at a time.
        CSCFFile bad;
        SmallStation(bad);
        // One more than the 16 records of the array; the digital case below has 33 for 32.
        if (which == 3) bad.GetHead()->wAChnlCount = 17;
        else bad.GetHead()->wDChnlCount = 33;
        CSharedFile mem;
        EXPECT_FALSE(bad.Save(&mem)) << which;
        // The refusal has to come before the old file is replaced, which the next line checks.
        EXPECT_FALSE(bad.Save(path)) << which;
        EXPECT_EQ(ReadAll(path), before) << which;
    }
}

TEST(ScfSave, CleansOrphanedUnitsAndInvalidEntriesFirst) {
    CSCFFile cfg;
    qb3fdz::test::StationBuilder b(cfg);
    b.Dsps(1, 1);
    const DWORD bus = b.Bus("母线", 110);
    const DWORD keptByChannel = b.Pt(999, "孤立但有通道", 1, 1);   // missing primary, named by a channel
    b.AChnl(0, keptByChannel, 1, 57.7, 120);
    // The channel still names the unit when it is not in use, and that is enough to keep the unit.
    cfg.GetAChnl(0)->bUsed = 0;                                  // in use or not
    const DWORD onlyDigital = b.Pt(998, "只有开关量", 1, 1);
    b.DChnl(0, onlyDigital);
    b.Pt(997, "孤立", 1, 1);
    const DWORD kept = b.Pt(bus, "母线PT", 110000, 100);
    // Two go: the unit named only by a digital channel and the one that nothing names. An analog
    // channel or an existing primary unit keeps a secondary unit; a digital channel does not.
    EXPECT_EQ(cfg.CleanU2(), 2);
    EXPECT_NE(cfg.GetUnit2(keptByChannel), nullptr);
    EXPECT_NE(cfg.GetUnit2(kept), nullptr);
    EXPECT_EQ(cfg.GetUnit2(onlyDigital), nullptr);

    // The first orphans are already gone, so a new one is added to show that Save cleans by
    // itself.
    b.Pt(996, "孤立", 1, 1);
    b.Map(5, 101, 1, 1, bus, kept);   // channel 5 is not in use
    const Bytes image = Image(cfg);
    // The two that are left are the unit kept by its channel and the one on the bus.
    EXPECT_EQ(HeadField<WORD>(image, kUnit2Count), 2);
    EXPECT_EQ(HeadField<WORD>(image, kMapCount), 0);
}

// ------------------------------------------------------------------------ copying

TEST(ScfCopy, CopiesEverythingAndRunsUpdate) {
    CSCFFile src;
    PatternedStation(src);
    CSCFFile dst;
    // The target starts with other DSP counts and extra data of its own, so a copy that only added
    // to it or kept old parts would differ from the source.
    qb3fdz::test::StationBuilder(dst).Dsps(3, 2);
    ASSERT_TRUE(dst.SetExData(reinterpret_cast<const BYTE*>("xyz"), 3));
    ASSERT_TRUE(dst.Copy(&src));
    EXPECT_EQ(Str(Image(dst)), Str(Image(src)));
    EXPECT_EQ(dst.GetCount(10), 1);

    CSCFFile plain;   // a source without extra data leaves none
    // The second copy goes into a target that holds the 37 bytes from before, which have to
    // disappear.
    ASSERT_TRUE(dst.Copy(&plain));
    DWORD n = 1;
    EXPECT_EQ(dst.GetExData(n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(dst.Copy(nullptr));
    // Copying a configuration onto itself has to succeed, while a null source is refused.
    EXPECT_TRUE(dst.Copy(&dst));
}

TEST(ScfCopy, TheCopyRunsUpdateOnTheCopiedUnits) {
    CSCFFile src;
    qb3fdz::test::StationBuilder b(src);
    b.Dsps(1, 0);
    const DWORD bus = b.Bus("母线", 110);
    const DWORD pt = b.Pt(bus, "PT", 110000, 100);
    // Three analog channels, one for each phase, all on the same secondary unit; no map entries
    // are added by hand.
    b.Phases(0, pt, {1, 2, 3}, 57.7, 120);
    CSCFFile dst;
    ASSERT_TRUE(dst.Copy(&src));
    EXPECT_EQ(dst.GetUnit2(pt)->byCode, 101);
    // One entry for each of the three channels. They come from the copy's own update, as does the
    // code 101 above, because the source was built without either.
    EXPECT_EQ(dst.GetCount(12), 3);
    EXPECT_EQ(src.GetUnit2(pt)->byCode, 0);   // the source is untouched
}
