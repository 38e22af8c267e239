// The sample station's settings record: what a recorder of that station offers, the
// default thresholds, and a few criteria switched on.
#include <cstring>

#include "sample.h"

namespace sample {
namespace {

// Criteria a recorder offers on a channel, by its measurement code.
WORD OfferedCriteria(BYTE code) {
    switch (code) {
    case 1: case 2: case 3: case 35: return 0x030F;   // change, high, low, 3rd, 2nd, 5th harmonic
    case 4: return 0x030B;                            // 3Uo: change, high, harmonics
    case 5: case 6: case 7: case 36: return 0x0F1B;   // change, high, harmonics, variation, aperiodic
    case 8: return 0x031B;                            // 3Io: change, high, harmonics, variation
    case 16: case 24: return 0x0007;                  // DC: change, high, low
    case 32: return 0x0003;                           // high frequency: change, high
    default: return 0;
    }
}

// Sequence criteria live on the phase-A channel of a three-phase group.
WORD OfferedSequence(BYTE code) {
    if (code == 1) return 0x00E0;   // positive-sequence high and low, negative sequence
    if (code == 5) return 0x0080;   // negative sequence
    return 0;
}

// Low nibble of Dim: 1 AC volts, 2 AC amperes, 3 DC volts, 4 DC amperes, 5 high frequency.
BYTE DimOf(BYTE code) {
    if ((code >= 1 && code <= 4) || code == 35 || code == 9) return 1;
    if ((code >= 5 && code <= 8) || code == 36 || code == 10) return 2;
    if (code == 16) return 3;
    if (code == 24) return 4;
    if (code == 32) return 5;
    return 0;
}

DWORD Clamp(DWORD v, DWORD low, DWORD high) { return v < low ? low : v > high ? high : v; }

}  // namespace

bool MakeSettings(CQB3FDZFile& file) {
    CSCFFile& cfg = *file.SCFFile();
    const QB2FSCF_HEAD* head = cfg.GetHead();

    // A record in stored form that passes the load check; Copy binds it.
    QB3_FDZ rec;
    std::memset(&rec, 0, sizeof rec);
    std::memcpy(rec.szMagic, "QB3XFDZFILE", 12);
    rec.wVersion = 5628;
    rec.nADSP = Clamp(head->byADSP, 1, 6);
    rec.nDDSP = Clamp(head->byDDSP, 1, 8);
    const DWORD cr[7] = {180000, 10000, 100, 500, 1000, 5000, 1000};
    std::memcpy(rec.CR_Para, cr, sizeof cr);
    rec.nContFreq = 1000;
    rec.nSampFreq = 10000;
    rec.FQ_MSKA = 0x0007;   // rate of change, over- and under-frequency

    const int analog = head->wAChnlCount < 96 ? head->wAChnlCount : 96;
    for (int i = 0; i < analog; ++i) {
        const CHNL_STRUCT* c = cfg.GetAChnl(i);
        if (!c || !c->bUsed) continue;
        FDZ_AC_STRUCT& ac = rec.AC[i];
        ac.Dim = DimOf(c->byCode);
        ac.byCode = c->byCode;
        ac.MSKA = OfferedCriteria(c->byCode) | OfferedSequence(c->byCode);
    }
    const int digitalDsps = head->byDDSP < 8 ? head->byDDSP : 8;
    for (int g = 0; g < digitalDsps; ++g) {
        DWORD mask = 0;
        for (int j = 0; j < 32; ++j) {
            const CHNL_STRUCT* c = cfg.GetDChnl(32 * g + j);
            if (c && c->bUsed) mask |= DWORD{1} << j;
        }
        rec.DG[g].MSKA = mask;
    }
    CSCFFile::BlankTrmId(&rec.Trm_Id[0]);
    CSCFFile::BlankTrmId(&rec.Trm_Id[1]);

    CData image;
    if (!image.Alloc(sizeof rec) || !image.PutData(&rec, sizeof rec, 0, 1)) return false;
    if (!file.Copy(&image)) return false;
    QB3_FDZ* r = file.FDZFile();
    if (!r) return false;

    // The first main transformer gets the computed differential element in slot 1.
    const int units = cfg.GetCount(1);
    auto* u1 = static_cast<UNIT1_STRUCT*>(cfg.GetUnit(1));
    for (int i = 0; u1 && i < units; ++i) {
        if (u1[i].type1 == 3 && u1[i].type2 == 0) {
            file.InitTrm_Id(0, u1[i].ID);
            break;
        }
    }

    file.DefaultSYS();
    file.Default();

    // A few criteria switched on: changes and limits of the phase quantities, the negative
    // sequence of the voltage groups, every contact of the first digital DSP.
    for (int i = 0; i < analog; ++i) {
        FDZ_AC_STRUCT& ac = r->AC[i];
        WORD on = 0;
        switch (ac.byCode) {
        case 1: on = 0x0005 | 0x0080; break;   // change, low limit, negative sequence
        case 2: case 3: on = 0x0005; break;
        case 5: case 6: case 7: on = 0x0003; break;   // change, high limit
        case 4: case 8: on = 0x0002; break;
        default: break;
        }
        ac.MSKB = on & ac.MSKA;
    }
    if (digitalDsps > 0) {
        r->DG[0].MSKB = r->DG[0].MSKA;
        r->DG[0].MSKC = r->DG[0].MSKA;
    }
    // The record must load as it will be written (a station without analog DSPs, say,
    // gives none that does).
    CQB3FDZFile check;
    return check.Copy(&file) != 0;
}

}  // namespace sample
