// Defaults, clearing and enabling of whole sections of the bound settings record.
#include <qb3fdz/fdzfile.h>

namespace {

constexpr int kMaxAcEntries = 96;
constexpr int kMaxDgEntries = 8;

// Entries below the configuration's counts; the record has room for no more.
int AcCount(CSCFFile& scf) {
    // wAChnlCount comes from the bound configuration and may exceed what the record holds, so 120
    // channels give 96 here. The loops over AC stay inside the array because they go through this
    // count.
    int n = scf.GetHead()->wAChnlCount;
    return n < kMaxAcEntries ? n : kMaxAcEntries;
}
int DgCount(CSCFFile& scf) {
    // The DG entries are counted by the header's byDDSP rather than by a channel count; 10 gives
    // 8.
    int n = scf.GetHead()->byDDSP;
    return n < kMaxDgEntries ? n : kMaxDgEntries;
}

// A threshold: the rated value rounded to single precision, times the factor in double.
float Of(float rated, double factor) { return static_cast<float>(static_cast<double>(rated) * factor); }

// Sets MSKB of every AC entry below the channel count to the bits of MSKB within keep and
// the bits of MSKA within add: the clearing and enabling of the AC and SQ sections.
void SetAcMasks(QB3_FDZ& r, CSCFFile& scf, WORD keep, WORD add) {
    // MSKA is only read, and unused channels are not skipped. With keep 0xFFFF no bit is lost;
    // with add 0 none is gained.
    const int n = AcCount(scf);
    for (int i = 0; i < n; ++i) r.AC[i].MSKB = static_cast<WORD>((r.AC[i].MSKB & keep) | (r.AC[i].MSKA & add));
}

// Writes slots 3 and 8 to 11 only, so the caller's values in the other slots survive whether they
// are set before or after the call.
void HarmonicBlock(FDZ_AC_STRUCT& ac) {
    ac.fVal[3] = 30.0f;
    ac.fVal[8] = 30.0f;
    ac.fVal[9] = 30.0f;
    ac.fVal[10] = 0.0f;
    ac.fVal[11] = 0.0f;
}

}  // namespace

// ------------------------------------------------------------------------ defaults
void CQB3FDZFile::Default() {
    // The SYS values are not part of this sequence; they change only through DefaultSYS.
    if (!FDZFile()) return;
    DefaultCR();
    DefaultFQ();
    DefaultAC();
    DefaultDG();
    DefaultSQ();
    DefaultTrm_Id();
}

void CQB3FDZFile::DefaultSYS() {
    QB3_FDZ* r = FDZFile();
    if (!r) return;
    r->SYS[0] = 100.0f;
    r->SYS[1] = 5.0f;
    r->SYS[2] = 0.5f;
}

void CQB3FDZFile::DefaultCR() {
    QB3_FDZ* r = FDZFile();
    if (!r) return;
    const QB2FSCF_HEAD* h = m_scf.GetHead();
    // The counts follow the bound configuration's header and are not fixed defaults.
    r->nADSP = h->byADSP;
    r->nDDSP = h->byDDSP;
    // Memory form: CR_Para[3] is stored as 500, the sum with CR_Para[2].
    static constexpr DWORD kCr[7] = {180000, 10000, 100, 400, 1000, 5000, 1000};
    for (int i = 0; i < 7; ++i) r->CR_Para[i] = kCr[i];
    // Equals CR_Para[6] as set just above, so the two copies of the frequency agree after a reset.
    r->nContFreq = 1000;
}

void CQB3FDZFile::DefaultFQ() {
    QB3_FDZ* r = FDZFile();
    if (!r) return;
    // Bits 0 to 2 are switched on. The limits below are absolute numbers, not scaled from a
    // rating.
    r->FQ_MSKB = 7;
    r->FQ_Rate = 0.1f;
    r->FQ_High = 50.5f;
    r->FQ_Low = 49.5f;
}

void CQB3FDZFile::DefaultAC() {
    QB3_FDZ* r = FDZFile();
    if (!r) return;
    const int n = AcCount(m_scf);
    for (int i = 0; i < n; ++i) {
        const CHNL_STRUCT* c = m_scf.GetAChnl(i);
        // An absent or unused channel keeps its old mask and values.
        if (!c || !c->bUsed) continue;
        FDZ_AC_STRUCT& ac = r->AC[i];
        // Clears the whole mask, sequence bits included. The thresholds below are therefore filled
        // in but stay off until they are enabled.
        ac.MSKB = 0;
        const float rated = static_cast<float>(c->dRated);
        switch (c->byCode) {
        case 1: case 2: case 3: case 35:   // phase and line voltages
            // With a rated value of 100 the three slots become 5, 110 and 90.
            ac.fVal[0] = Of(rated, 0.05);
            ac.fVal[1] = Of(rated, 1.1);
            ac.fVal[2] = Of(rated, 0.9);
            HarmonicBlock(ac);
            break;
        case 4:                            // 3Uo
            // Both slots get the same 6 percent, 6 for a rated 100, and slot 2 keeps what it held.
            ac.fVal[0] = Of(rated, 0.06);
            ac.fVal[1] = Of(rated, 0.06);
            HarmonicBlock(ac);
            break;
        case 5: case 6: case 7: case 36:   // phase and line currents
            ac.fVal[0] = Of(rated, 0.1);
            ac.fVal[1] = Of(rated, 1.1);
            // A fixed 10, independent of the rated value, unlike slots 0 and 1.
            ac.fVal[4] = 10.0f;
            HarmonicBlock(ac);
            break;
        case 8:                            // 3Io
            ac.fVal[0] = Of(rated, 0.1);
            ac.fVal[1] = Of(rated, 0.1);
            ac.fVal[4] = 10.0f;
            HarmonicBlock(ac);
            break;
        case 16: case 24:                  // DC voltage and current
            ac.wAux = 0;
            ac.fVal[0] = Of(rated, 0.1);
            ac.fVal[1] = Of(rated, 1.1);
            ac.fVal[2] = Of(rated, 0.9);
            break;
        case 32:                           // high frequency
            ac.wAux = 0;
            ac.fVal[0] = 0.0f;
            ac.fVal[1] = 0.0f;
            break;
        default:
            // Other channel codes lose their mask but keep their stored values.
            break;
        }
    }
}

// A DG entry gets no threshold here, so its default state is simply everything off.
void CQB3FDZFile::DefaultDG() { EmptyDG(); }

void CQB3FDZFile::DefaultSQ() {
    QB3_FDZ* r = FDZFile();
    if (!r) return;
    const int n = AcCount(m_scf);
    for (int i = 0; i < n; ++i) {
        const CHNL_STRUCT* c = m_scf.GetAChnl(i);
        if (!c || !c->bUsed) continue;
        FDZ_AC_STRUCT& ac = r->AC[i];
        // Entries whose MSKA offers no sequence criterion are left alone.
        if (!(ac.MSKA & qb3fdz::kSqSectionBits)) continue;
        const float rated = static_cast<float>(c->dRated);
        if (c->byCode == 1) {          // Ua: the voltage group's sequence criteria
            ac.MSKB &= qb3fdz::kAcSectionBits;
            // For a rated 100 this gives 110, 90 and 3. Slot 7 is used by both groups, with factor
            // 0.03 here and 0.1 for the current.
            ac.fVal[5] = Of(rated, 1.1);
            ac.fVal[6] = Of(rated, 0.9);
            ac.fVal[7] = Of(rated, 0.03);
        } else if (c->byCode == 5) {   // Ia: the current group's
            ac.MSKB &= qb3fdz::kAcSectionBits;
            ac.fVal[7] = Of(rated, 0.1);
        }
    }
}

void CQB3FDZFile::DefaultTrm_Id() {
    QB3_FDZ* r = FDZFile();
    if (!r) return;
    for (QB3C_FDZ_TRM_Id& t : r->Trm_Id) {
        // Without bit 0 in MSKA the element is skipped and keeps its mask and start value.
        if (!(t.MSKA & 0x0001)) continue;
        // Unlike the AC defaults, this leaves the element switched on with whatever MSKA offers.
        t.MSKB = t.MSKA;
        // The start value follows the channel named by the first K entry: rated 5 gives 1.5. If
        // that channel is not found, fStart stays as it was.
        if (const CHNL_STRUCT* c = m_scf.GetAChnl(t.K[0].IA_Chnl))
            t.fStart = static_cast<float>(0.3 * c->dRated);
    }
}

// ------------------------------------------------------------------------ clearing
void CQB3FDZFile::Empty() {
    // Only the enabling masks are cleared, so the thresholds survive and a later Enable brings
    // them back into effect.
    if (!FDZFile()) return;
    EmptyFQ();
    EmptyAC();
    EmptyDG();
    EmptySQ();
    EmptyTrm_Id();
}

void CQB3FDZFile::EmptyFQ() {
    if (QB3_FDZ* r = FDZFile()) r->FQ_MSKB = 0;
}

void CQB3FDZFile::EmptyAC() {
    // Keeps the sequence bits and drops the rest of MSKB, since both sections share that one word.
    if (QB3_FDZ* r = FDZFile()) SetAcMasks(*r, m_scf, qb3fdz::kSqSectionBits, 0);
}

void CQB3FDZFile::EmptyDG() {
    QB3_FDZ* r = FDZFile();
    if (!r) return;
    const int n = DgCount(m_scf);
    for (int g = 0; g < n; ++g) {
        r->DG[g].MSKB = 0;
        r->DG[g].MSKC = 0;
    }
}

void CQB3FDZFile::EmptySQ() {
    if (QB3_FDZ* r = FDZFile()) SetAcMasks(*r, m_scf, qb3fdz::kAcSectionBits, 0);
}

void CQB3FDZFile::EmptyTrm_Id() {
    QB3_FDZ* r = FDZFile();
    if (!r) return;
    // Bit 15 copies a transformer property and survives.
    for (QB3C_FDZ_TRM_Id& t : r->Trm_Id) t.MSKB = t.MSKA & 0x8000;
}

// ------------------------------------------------------------------------ enabling
void CQB3FDZFile::Enable() {
    // Each step takes its bits from MSKA, so nothing is switched on that the record does not
    // offer.
    if (!FDZFile()) return;
    EnableFQ();
    EnableAC();
    EnableDG();
    EnableSQ();
    EnableTrm_Id();
}

void CQB3FDZFile::EnableFQ() {
    if (QB3_FDZ* r = FDZFile()) r->FQ_MSKB = r->FQ_MSKA;
}

void CQB3FDZFile::EnableAC() {
    // Adds to MSKB instead of replacing it, so sequence bits that are on stay on.
    if (QB3_FDZ* r = FDZFile()) SetAcMasks(*r, m_scf, 0xFFFF, qb3fdz::kAcSectionBits);
}

void CQB3FDZFile::EnableDG() {
    QB3_FDZ* r = FDZFile();
    if (!r) return;
    const int n = DgCount(m_scf);
    for (int g = 0; g < n; ++g) {
        // Both masks are overwritten, so a bit absent from MSKA is switched off here.
        r->DG[g].MSKB = r->DG[g].MSKA;
        r->DG[g].MSKC = r->DG[g].MSKA;
    }
}

void CQB3FDZFile::EnableSQ() {
    if (QB3_FDZ* r = FDZFile()) SetAcMasks(*r, m_scf, 0xFFFF, qb3fdz::kSqSectionBits);
}

void CQB3FDZFile::EnableTrm_Id() {
    QB3_FDZ* r = FDZFile();
    if (!r) return;
    for (QB3C_FDZ_TRM_Id& t : r->Trm_Id) t.MSKB = t.MSKA;
}
