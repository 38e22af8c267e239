// Defaults, clearing and enabling of the settings sections.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <qb3fdz/fdzfile.h>

#include "support/settings_record.h"
#include "support/station_builder.h"

namespace {

using qb3fdz::test::BindSettings;
using qb3fdz::test::StationBuilder;
using qb3fdz::test::ValidSettings;

// A recorder whose first analog DSP holds one channel of each kind and whose record
// carries a recognisable value in every threshold and mask beforehand.
class Sections : public ::testing::Test {
protected:
    struct Kind {
        BYTE code;
        double rated;
    };
    // A channel's index is its position in this table, and the tests address channels by it: 0 is
    // code 1, 5 is code 5, 9 is code 8. Inserting a row shifts their expectations.
    static constexpr Kind kKinds[] = {
        {1, 57.735}, {2, 57.735}, {3, 57.735}, {35, 100.0}, {4, 100.0}, {5, 5.0},  {6, 5.0},
        {7, 1.0},    {36, 5.0},   {8, 5.0},    {16, 220.0}, {24, 0.02}, {32, 10.0}, {9, 57.7},
    };
    // The first index behind the table. It gets code 1, which the defaults would otherwise handle,
    // so it stays unchanged just because it is not in use.
    static constexpr int kUnused = 14;   // configured but not in use
    static constexpr int kCount = 15;    // wAChnlCount: the entries behind it are not touched

    void SetUp() override {
        StationBuilder b(*f.SCFFile());
        b.Dsps(1, 2).Counts(kCount, 40);   // 2 digital DSPs
        DWORD bus = b.Bus("Ⅰ母", 220);
        DWORD pt = b.Pt(bus, "Ⅰ母PT", 220000, 100);
        for (int i = 0; i < 14; ++i) b.AChnl(i, pt, kKinds[i].code, kKinds[i].rated, 120);
        b.AChnl(kUnused, pt, 1, 57.735, 120);
        // Works on a copy, which SetAChnl then stores.
        CHNL_STRUCT off = *f.SCFFile()->GetAChnl(kUnused);
        off.bUsed = 0;
        f.SCFFile()->SetAChnl(kUnused, &off);

        rec = ValidSettings(1, 2);
        // Fills all 96 entries, beyond the 15 configured ones, so that a loop running too far
        // shows up.
        for (int i = 0; i < 96; ++i) {
            FDZ_AC_STRUCT& ac = rec.AC[i];
            ac.Dim = 0x21;
            ac.byCode = 0x77;
            ac.wAux = 0x1234;
            // Even channels offer bits 0 to 5 and 8 to 11, odd channels all sixteen bits. Bits
            // above 11 belong to no criterion and let the tests see what happens to them.
            ac.MSKA = i % 2 ? 0xFFFF : 0x0F3F;
            ac.MSKB = 0xFFFF;
            // None of the expected defaults is negative, so a remaining -1 means the threshold was
            // not written.
            for (float& x : ac.fVal) x = -1.0f;
        }
        for (FDZ_DG_STRUCT& dg : rec.DG) dg = {0x0000FFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        rec.FQ_MSKA = 0x0003;
        rec.FQ_MSKB = 0x0001;
        ASSERT_TRUE(BindSettings(f, rec));
        // The tests change the record through r and use rec as its state beforehand.
        r = f.FDZFile();
    }

    CQB3FDZFile f;
    QB3_FDZ rec;
    QB3_FDZ* r = nullptr;
};

TEST_F(Sections, DefaultAcByChannelKind) {
    f.DefaultAC();
    // The expected values follow the rated ones. Channel 0 at 57.735 gets 5, 110 and 90 percent:
    // 2.88675, 63.5085 and 51.9615. Channel 5 at 5.0 gets 10 and 110 percent, 0.5 and 5.5, and a
    // variation of 10.
    struct Want {
        int channel;
        std::vector<std::pair<int, float>> values;   // (k, fVal[k])
        // Expects 30 in the third, second and fifth harmonic (indices 3, 8 and 9) and 0 in the two
        // aperiodic values (10 and 11).
        bool harmonics;
        bool auxCleared;
    } wants[] = {
        {0, {{0, 2.88675f}, {1, 63.5085f}, {2, 51.9615f}}, true, false},
        {3, {{0, 5.0f}, {1, 110.0f}, {2, 90.0f}}, true, false},
        {4, {{0, 6.0f}, {1, 6.0f}}, true, false},
        {5, {{0, 0.5f}, {1, 5.5f}, {4, 10.0f}}, true, false},
        {7, {{0, 0.1f}, {1, 1.1f}, {4, 10.0f}}, true, false},
        {9, {{0, 0.5f}, {1, 0.5f}, {4, 10.0f}}, true, false},
        {10, {{0, 22.0f}, {1, 242.0f}, {2, 198.0f}}, false, true},
        {11, {{0, 0.002f}, {1, 0.022f}, {2, 0.018f}}, false, true},
        {12, {{0, 0.0f}, {1, 0.0f}}, false, true},
        {13, {}, false, false},   // another code: switched off, nothing else
    };
    for (const Want& w : wants) {
        const FDZ_AC_STRUCT& ac = r->AC[w.channel];
        EXPECT_EQ(ac.MSKB, 0) << w.channel;
        EXPECT_EQ(ac.MSKA, rec.AC[w.channel].MSKA) << w.channel;
        EXPECT_EQ(ac.Dim, 0x21);
        EXPECT_EQ(ac.byCode, 0x77);
        EXPECT_EQ(ac.wAux, w.auxCleared ? 0 : 0x1234) << w.channel;
        // Starts from the fill value, so a threshold not named in the case must have been left
        // alone: channel 5, for example, keeps -1 as its low limit.
        std::vector<float> expect(12, -1.0f);
        for (auto [k, v] : w.values) expect[k] = v;
        if (w.harmonics) {
            expect[3] = expect[8] = expect[9] = 30.0f;
            expect[10] = expect[11] = 0.0f;
        }
        for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(ac.fVal[k], expect[k]) << w.channel << " fVal[" << k << "]";
    }
    // The rated value is rounded to single precision before the factor is applied.
    EXPECT_EQ(r->AC[0].fVal[1], static_cast<float>(static_cast<double>(57.735f) * 1.1));
    // A channel not in use and the entries behind the count keep everything.
    for (int i : {kUnused, kCount, 95}) EXPECT_EQ(std::memcmp(&r->AC[i], &rec.AC[i], sizeof(FDZ_AC_STRUCT)), 0) << i;
}

TEST_F(Sections, DefaultSqOnThePhaseAChannels) {
    f.DefaultSQ();
    // Channel 0 (Ua) and 5 (Ia) offer sequence criteria (MSKA 0x0F3F has 0x0020).
    EXPECT_EQ(r->AC[0].MSKB, 0x0F0F);
    // The voltage limits are again 110 and 90 percent of 57.735, with 3 percent for the negative
    // sequence. The current channel below gets the negative sequence alone, 0.5 at rated 5.
    EXPECT_FLOAT_EQ(r->AC[0].fVal[5], 63.5085f);
    EXPECT_FLOAT_EQ(r->AC[0].fVal[6], 51.9615f);
    EXPECT_FLOAT_EQ(r->AC[0].fVal[7], static_cast<float>(57.735f * 0.03));
    EXPECT_EQ(r->AC[5].MSKB, 0xFFFF & 0x0F0F);
    EXPECT_FLOAT_EQ(r->AC[5].fVal[7], 0.5f);
    EXPECT_FLOAT_EQ(r->AC[5].fVal[5], -1.0f);
    for (int i : {1, 2, 6, kUnused}) EXPECT_EQ(r->AC[i].MSKB, 0xFFFF) << i;   // other codes, not in use

    // Without a sequence bit in MSKA the entry is left alone.
    r->AC[0].MSKA = 0x0F0F;
    r->AC[0].MSKB = 0xFFFF;
    f.DefaultSQ();
    EXPECT_EQ(r->AC[0].MSKB, 0xFFFF);
}

TEST_F(Sections, DefaultControlFrequencyAndDigital) {
    // A value DefaultCR does not set itself, so that the check below can tell whether it was kept.
    r->nSampFreq = 12000;
    f.DefaultCR();
    f.DefaultFQ();
    f.DefaultDG();
    // Both DSP counts come from the configuration, where SetUp entered 1 and 2.
    EXPECT_EQ(r->nADSP, 1u);
    EXPECT_EQ(r->nDDSP, 2u);
    const DWORD cr[7] = {180000, 10000, 100, 400, 1000, 5000, 1000};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(r->CR_Para[i], cr[i]) << i;
    EXPECT_EQ(r->nContFreq, 1000u);
    EXPECT_EQ(r->nSampFreq, 12000u);
    EXPECT_EQ(r->FQ_MSKB, 7);   // even though FQ_MSKA offers only two
    EXPECT_EQ(r->FQ_MSKA, 3);
    EXPECT_FLOAT_EQ(r->FQ_Rate, 0.1f);
    EXPECT_FLOAT_EQ(r->FQ_High, 50.5f);
    EXPECT_FLOAT_EQ(r->FQ_Low, 49.5f);
    for (int g = 0; g < 8; ++g) {
        DWORD want = g < 2 ? 0 : 0xFFFFFFFFu;   // only the configuration's digital DSPs
        EXPECT_EQ(r->DG[g].MSKB, want) << g;
        EXPECT_EQ(r->DG[g].MSKC, want) << g;
        EXPECT_EQ(r->DG[g].MSKA, 0x0000FFFFu) << g;
    }
    f.DefaultSYS();
    EXPECT_FLOAT_EQ(r->SYS[0], 100.0f);
    EXPECT_FLOAT_EQ(r->SYS[1], 5.0f);
    EXPECT_FLOAT_EQ(r->SYS[2], 0.5f);
}

TEST_F(Sections, DefaultTransformerSlots) {
    // Bit 0 decides whether the slot is handled; bit 15 is there to show that the whole of MSKA
    // goes into MSKB.
    r->Trm_Id[0].MSKA = 0x8001;
    r->Trm_Id[0].MSKB = 0;
    r->Trm_Id[0].K[0].IA_Chnl = 5;   // Ia, rated 5 A
    r->Trm_Id[0].fStart = 9.0f;
    r->Trm_Id[1].MSKA = 0x0001;
    r->Trm_Id[1].K[0].IA_Chnl = 255;   // no channel: fStart stays
    r->Trm_Id[1].fStart = 9.0f;
    f.DefaultTrm_Id();
    EXPECT_EQ(r->Trm_Id[0].MSKB, 0x8001);
    // The start value follows the rated current of the channel in K[0].IA_Chnl: at 5 A it is 0.3 *
    // 5 = 1.5.
    EXPECT_FLOAT_EQ(r->Trm_Id[0].fStart, 1.5f);
    EXPECT_EQ(r->Trm_Id[1].MSKB, 0x0001);
    EXPECT_FLOAT_EQ(r->Trm_Id[1].fStart, 9.0f);

    r->Trm_Id[1].MSKA = 0x8000;   // bit 0 clear: not touched
    r->Trm_Id[1].MSKB = 0x0002;
    f.DefaultTrm_Id();
    EXPECT_EQ(r->Trm_Id[1].MSKB, 0x0002);

    f.EmptyTrm_Id();
    // Emptying does more than clear bit 0: slot 1 goes from 0x0002 to 0x8000. Enabling then turns
    // bit 0 on for slot 0 alone, because slot 1 does not offer it.
    EXPECT_EQ(r->Trm_Id[0].MSKB, 0x8000);
    EXPECT_EQ(r->Trm_Id[1].MSKB, 0x8000);
    f.EnableTrm_Id();
    EXPECT_EQ(r->Trm_Id[0].MSKB, 0x8001);
    EXPECT_EQ(r->Trm_Id[1].MSKB, 0x8000);
}

TEST_F(Sections, EmptyThenEnableGivesWhatIsOfferedWithoutVariation) {
    f.Empty();
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(r->AC[i].MSKB, 0) << i;
    EXPECT_EQ(r->FQ_MSKB, 0);
    f.Enable();
    // 0x0FEF is the twelve criteria without bit 4, the variation. MSKA 0x0F3F gives 0x0F2F and
    // 0xFFFF gives 0x0FEF.
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(r->AC[i].MSKB, r->AC[i].MSKA & 0x0FEF) << i;   // in use or not
    for (int i = kCount; i < 96; ++i) EXPECT_EQ(r->AC[i].MSKB, 0xFFFF) << i;
    EXPECT_EQ(r->FQ_MSKB, 3);
    for (int g = 0; g < 2; ++g) EXPECT_EQ(r->DG[g].MSKB, r->DG[g].MSKA);
    for (int g = 0; g < 2; ++g) EXPECT_EQ(r->DG[g].MSKC, r->DG[g].MSKA);
    EXPECT_EQ(r->DG[2].MSKB, 0xFFFFFFFFu);

    // The sections' own switches keep each other's bits.
    r->AC[0].MSKB = 0x0FFF;
    f.EmptyAC();
    // EmptyAC leaves the sequence bits 5 to 7, which is 0x00E0. EmptySQ leaves the others but also
    // clears bit 4, so the variation is switched off by both.
    EXPECT_EQ(r->AC[0].MSKB, 0x00E0);
    r->AC[0].MSKB = 0x0FFF;
    f.EmptySQ();
    EXPECT_EQ(r->AC[0].MSKB, 0x0F0F);
    r->AC[0].MSKB = 0;
    f.EnableSQ();
    // From MSKA 0x0F3F the sequence part offers just bit 5. EnableAC then adds 0x0F0F and keeps
    // that bit; the variation is offered too but stays off.
    EXPECT_EQ(r->AC[0].MSKB, 0x0020);
    f.EnableAC();
    EXPECT_EQ(r->AC[0].MSKB, 0x0F2F);
}

TEST_F(Sections, DefaultRunsEverySectionButSys) {
    // Differs from the 100 that DefaultSYS would write, so a call to it from Default would be
    // noticed.
    r->SYS[0] = 1.0f;
    f.Default();
    EXPECT_FLOAT_EQ(r->SYS[0], 1.0f);
    EXPECT_EQ(r->CR_Para[3], 400u);
    EXPECT_EQ(r->FQ_MSKB, 7);
    EXPECT_EQ(r->AC[0].MSKB, 0);   // DefaultAC then DefaultSQ
    EXPECT_EQ(r->DG[0].MSKB, 0u);
}

TEST(SectionsWithoutChannels, DefaultTouchesOnlyControlFrequencyDigitalAndTransformers) {
    CQB3FDZFile f;
    // No analog DSP and no channels are configured, so the filled analog entries below must come
    // through Default unchanged.
    StationBuilder(*f.SCFFile()).Dsps(0, 1);
    QB3_FDZ rec = ValidSettings(1, 1);
    for (FDZ_AC_STRUCT& ac : rec.AC) {
        ac.MSKA = 0x0FFF;
        ac.MSKB = 0x0FFF;
    }
    rec.DG[0].MSKB = 5;
    rec.Trm_Id[0].MSKA = 1;
    ASSERT_TRUE(BindSettings(f, rec));
    // Copied as raw bytes, since memcmp also looks at padding, which a plain struct assignment
    // need not preserve.
    QB3_FDZ before;
    std::memcpy(&before, f.FDZFile(), sizeof before);
    f.Default();
    QB3_FDZ after;
    std::memcpy(&after, f.FDZFile(), sizeof after);
    EXPECT_EQ(std::memcmp(after.AC, before.AC, sizeof after.AC), 0);
    EXPECT_EQ(std::memcmp(after.SYS, before.SYS, sizeof after.SYS), 0);
    EXPECT_EQ(after.nADSP, 0u);   // copied from the configuration
    EXPECT_EQ(after.DG[0].MSKB, 0u);
    EXPECT_EQ(after.Trm_Id[0].MSKB, 1);
    // Everything else of the record is as it was.
    std::memcpy(&after.nADSP, &before.nADSP, offsetof(QB3_FDZ, reserved3) - offsetof(QB3_FDZ, nADSP));
    // The parts Default may change are put back from before, by a range of fields or a whole
    // entry. Whatever still differs in the final comparison was changed outside them.
    std::memcpy(&after.FQ_MSKA, &before.FQ_MSKA, offsetof(QB3_FDZ, AC) - offsetof(QB3_FDZ, FQ_MSKA));
    after.DG[0] = before.DG[0];
    after.Trm_Id[0] = before.Trm_Id[0];
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
}

TEST(SectionsUnbound, EveryOperationDoesNothingWithoutARecord) {
    CQB3FDZFile f;
    // The configuration is present, so the missing record is the one thing that stops these
    // operations.
    StationBuilder(*f.SCFFile()).Dsps(1, 1);
    // Calls the operations through member pointers. A new section operation has to be added to the
    // list to be covered.
    for (void (CQB3FDZFile::*op)() :
         {&CQB3FDZFile::Default, &CQB3FDZFile::DefaultSYS, &CQB3FDZFile::DefaultCR, &CQB3FDZFile::DefaultFQ,
          &CQB3FDZFile::DefaultAC, &CQB3FDZFile::DefaultDG, &CQB3FDZFile::DefaultSQ, &CQB3FDZFile::DefaultTrm_Id,
          &CQB3FDZFile::Empty, &CQB3FDZFile::EmptyFQ, &CQB3FDZFile::EmptyAC, &CQB3FDZFile::EmptyDG,
          &CQB3FDZFile::EmptySQ, &CQB3FDZFile::EmptyTrm_Id, &CQB3FDZFile::Enable, &CQB3FDZFile::EnableFQ,
          &CQB3FDZFile::EnableAC, &CQB3FDZFile::EnableDG, &CQB3FDZFile::EnableSQ, &CQB3FDZFile::EnableTrm_Id})
        (f.*op)();
    // Doing nothing includes not creating a record along the way.
    EXPECT_EQ(f.FDZFile(), nullptr);
    EXPECT_EQ(f.Size(), 0u);
}

}  // namespace
