// Default settings of the transformer differential start elements: channel selection from
// the map records, compensation matrices for the winding connections, balance coefficients
// against the reference branch (high-voltage branch 1), start settings and masks.
#include <qb3fdz/scffile.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "differential/trm_matrix.h"

// The branch entries are written into stored records byte for byte; fields that the shared
// layout checks leave implicit are pinned here.
static_assert(sizeof(QB3C_FDZ_TRM_Id::K) == 7 * 12 && sizeof(QB3C_FDZ_TRM_Idcw::K) == 5 * 8);

namespace qb3fdz {

// 1/sqrt(3) in single precision, computed once when the library is loaded.
const float kTrmInvSqrt3 = static_cast<float>(1.0 / std::sqrt(3.0));

const TrmMatrixRow TrmMatrix[8] = {
    {{1, 0, 0}, 1.0f},            // M0
    {{-1, 0, 0}, 1.0f},           // M1
    {{1, -1, 0}, kTrmInvSqrt3},   // M2
    {{-1, 1, 0}, kTrmInvSqrt3},   // M3
    {{1, 0, -1}, kTrmInvSqrt3},   // M4
    {{-1, 0, 1}, kTrmInvSqrt3},   // M5
    {{0, 1, 0}, 1.0f},            // M6
    {{0, -1, 0}, 1.0f},           // M7
};

namespace {

// Star-connected high-voltage side, three windings: [MV code - 110][LV code - 110] gives
// the matrices of the high-, medium- and low-voltage sides.
struct Cell { signed char h, m, l; };
constexpr Cell kThreeWinding[6][6] = {
    // LV:  Y12        Y6         D1         D5         D7         D11
    {{4, 4, 4}, {4, 4, 5}, {4, 4, 0}, {2, 2, 1}, {4, 4, 1}, {2, 2, 0}},  // MV Y12
    {{4, 5, 4}, {4, 5, 5}, {4, 5, 0}, {2, 3, 1}, {4, 5, 1}, {2, 3, 0}},  // MV Y6
    {{4, 0, 4}, {4, 0, 5}, {4, 0, 0}, {2, 7, 1}, {4, 0, 1}, {2, 7, 0}},  // MV D1
    {{2, 1, 2}, {2, 1, 3}, {2, 1, 7}, {2, 1, 1}, {2, 1, 6}, {2, 1, 0}},  // MV D5
    {{4, 1, 4}, {4, 1, 5}, {4, 1, 0}, {2, 6, 1}, {4, 1, 1}, {2, 6, 0}},  // MV D7
    {{2, 0, 2}, {2, 0, 3}, {2, 0, 7}, {2, 0, 1}, {2, 0, 6}, {2, 0, 0}},  // MV D11
};

// Star-connected high-voltage side, other winding codes: [LV code - 110] gives mH / mL.
constexpr signed char kTwoWinding[6][2] = {
    {4, 4},  // Y12
    {4, 5},  // Y6
    {4, 0},  // D1
    {2, 1},  // D5
    {4, 1},  // D7
    {2, 0},  // D11
};

// Delta-connected high-voltage side: a low- or medium-voltage code 130..135.
int DeltaSideMatrix(int code) {
    static constexpr signed char kMap[6] = {2, 5, 3, 4, 0, 1};
    return code >= 130 && code <= 135 ? kMap[code - 130] : kNoMatrix;
}

constexpr BYTE kPolarityReversed = 0xF0;
constexpr WORD kElementBit = 0x0001;
constexpr WORD kSelfCompBit = 0x8000;

bool Complete(BYTE flag) { return (flag & 7) == 7; }
int Sign(BYTE flag) { return (flag & kPolarityReversed) == kPolarityReversed ? -1 : 1; }

// A quantity that divides or scales a balance coefficient: zero, infinite or NaN values
// give no sound coefficient.
bool Usable(double v) { return std::isfinite(v) && v != 0.0; }

// A value that survives being stored as a float: finite, and for a coefficient not
// flushed to zero (a zero coefficient drops the branch from the differential current).
bool StoredFinite(double v) { return std::isfinite(static_cast<float>(v)); }
bool StoredCoefficient(double v) { return StoredFinite(v) && static_cast<float>(v) != 0.0f; }

// Slot of the longitudinal record for an application code of the branch's secondary unit.
int IdSlot(WORD code) {
    switch (code) {
    case 140: return 0;
    case 141: return 1;
    case 160: return 2;
    case 161: return 3;
    case 150: return 4;
    case 151: return 5;
    case 152: return 6;
    default: return -1;
    }
}

// Slot of the per-side and zero-sequence records.
int CwSlot(WORD code) {
    switch (code) {
    case 140: return 0;
    case 141: return 1;
    case 160: return 2;
    case 161: return 3;
    case 143: return 4;
    default: return -1;
    }
}

// Channel selection shared by the three records: the first map record of the transformer,
// kind and slot wins for each phase; a phase-A record with polarity byte 1 marks the branch
// as reversed. Records naming a channel outside the configuration are passed over: such an
// index cannot be held in a channel byte, nor read as a channel.
template <class Branch, class SlotOf>
void SelectChannels(const std::vector<U1U2CH_MAP>& map, DWORD unitId, WORD kind, WORD channelCount,
                    Branch* slots, int slotCount, SlotOf slotOf) {
    for (const U1U2CH_MAP& e : map) {
        if (e.dwUnit1 != unitId || e.wKind != kind) continue;
        const int s = slotOf(e.wCode);
        if (s < 0 || s >= slotCount) continue;
        if (e.byPhase < 5 || e.byPhase > 7) continue;
        if (e.wAChnl >= channelCount || e.wAChnl >= 255) continue;
        Branch& b = slots[s];
        BYTE* chans[3] = {&b.IA_Chnl, &b.IB_Chnl, &b.IC_Chnl};
        BYTE& ch = *chans[e.byPhase - 5];
        if (ch != 255) continue;
        ch = static_cast<BYTE>(e.wAChnl);
        if (e.byPhase == 5 && e.byPolarity == 1) b.Flag = kPolarityReversed;
    }
    for (int s = 0; s < slotCount; ++s) {
        Branch& b = slots[s];
        if (b.IA_Chnl != 255) b.Flag |= 1;
        if (b.IB_Chnl != 255) b.Flag |= 2;
        if (b.IC_Chnl != 255) b.Flag |= 4;
    }
}

}  // namespace

TrmMatrices SelectTrmMatrices(const DEV_TRM& trm) {
    TrmMatrices m;
    const int w = trm.byWinding;
    if (trm.HV.byConn == 101) {
        const int lv = trm.LV.byConn - 110;
        if (lv < 0 || lv > 5) return m;
        if (w == 3) {
            const int mv = trm.MV.byConn - 110;
            if (mv < 0 || mv > 5) return m;
            const Cell& c = kThreeWinding[mv][lv];
            m.h = c.h;
            m.m = c.m;
            m.l = c.l;
        } else {
            m.h = kTwoWinding[lv][0];
            m.l = kTwoWinding[lv][1];
            if (w == 1) m.m = m.h;
        }
        return m;
    }
    // Delta-connected high-voltage side. An autotransformer counts as three sides; winding
    // codes other than 1 to 3 leave only the high-voltage side with a matrix.
    m.h = 0;
    const int sides = w == 1 ? 3 : w;
    if (sides == 2 || sides == 3) m.l = DeltaSideMatrix(trm.LV.byConn);
    if (sides == 3) m.m = DeltaSideMatrix(trm.MV.byConn);
    return m;
}

}  // namespace qb3fdz

using qb3fdz::kNoMatrix;
using qb3fdz::TrmMatrix;

// ------------------------------------------------------------------------ blank records

void CSCFFile::BlankTrmId(QB3C_FDZ_TRM_Id* rec) {
    if (!rec) return;
    std::memset(rec, 0, sizeof *rec);
    for (TRM_BRANCH& b : rec->K) b.IA_Chnl = b.IB_Chnl = b.IC_Chnl = 255;
}

void CSCFFile::BlankTrmIdcw(QB3C_FDZ_TRM_Idcw* rec) {
    if (!rec) return;
    std::memset(rec, 0, sizeof *rec);
    for (TRM_BRANCH_CW& b : rec->K) b.IA_Chnl = b.IB_Chnl = b.IC_Chnl = 255;
}

// ------------------------------------------------------------ longitudinal differential

void CSCFFile::TrmFdzId_Init(DWORD id, QB3C_FDZ_TRM_Id* rec) {
    if (!rec) return;
    BlankTrmId(rec);
    UNIT1_STRUCT* unit = GetUnit1(id);
    if (!unit || unit->type1 != 3) return;
    QB3C_FDZ_TRM_Id fresh;
    TrmFdzId_InitChns(unit, &fresh);
    TrmFdzId_InitKs(unit, &fresh);
    std::memcpy(rec, &fresh, sizeof fresh);
}

void CSCFFile::TrmFdzId_InitChns(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Id* rec) {
    if (!rec) return;
    BlankTrmId(rec);
    if (!unit) return;
    rec->UID = unit->ID;
    if (unit->Trm.bTASelfComp != 0) rec->MSKA = rec->MSKB = qb3fdz::kSelfCompBit;
    qb3fdz::SelectChannels(m_map, unit->ID, 3, m_head.wAChnlCount, rec->K, 7, qb3fdz::IdSlot);
}

// The balance coefficients of the longitudinal element. All or nothing: when any branch
// that is to receive a coefficient cannot be computed soundly (its phase-A channel is not
// a channel of the configuration or has no secondary unit, or a capacity, voltage, CT ratio
// or range is zero or not finite, or the result does not fit a float), the record keeps
// its channels and stores no coefficient, no matrix and no start setting, and bit 0 stays
// clear: a differential element with one branch left unbalanced would start on load
// current, so it must not be offered.
void CSCFFile::TrmFdzId_InitKs(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Id* rec) {
    using namespace qb3fdz;
    if (!unit || !rec) return;
    const DEV_TRM& trm = unit->Trm;
    const int w = trm.byWinding;
    const auto complete = [&](int s) { return Complete(rec->K[s].Flag); };
    if (!complete(0)) return;
    if (w != 2 && !complete(2) && !complete(3)) return;
    if (!complete(4) && !complete(5) && !complete(6)) return;

    const TrmMatrices m = SelectTrmMatrices(trm);
    if (m.h == kNoMatrix) return;

    const double s = trm.dCapacity;
    // Base current of a complete branch, or NaN when it cannot be had soundly.
    const auto base = [&](const TRM_BRANCH& b, double u, const CHNL_STRUCT** chOut) -> double {
        // Every phase must name a channel of the configuration.
        if (b.IB_Chnl >= m_head.wAChnlCount || b.IC_Chnl >= m_head.wAChnlCount) return NAN;
        const CHNL_STRUCT* ch = GetAChnl(b.IA_Chnl);
        const UNIT2_STRUCT* ct = ch ? GetUnit2(ch) : nullptr;
        if (!ct) return NAN;
        if (chOut) *chOut = ch;
        const double n = ct->dRatio, r = ch->dRange;
        if (!Usable(s) || !Usable(n) || !Usable(u) || !Usable(r)) return NAN;
        const double i = s / (n * u) / r;
        return Usable(i) ? i : NAN;
    };

    const CHNL_STRUCT* refChannel = nullptr;
    const double iref = base(rec->K[0], trm.HV.dRatedU, &refChannel);
    if (!std::isfinite(iref) || !refChannel) return;

    QB3C_FDZ_TRM_Id out;
    std::memcpy(&out, rec, sizeof out);
    struct Side { int first, last, matrix; double u; bool on; };
    const Side sides[3] = {
        {0, 1, m.h, trm.HV.dRatedU, true},
        {2, 3, m.m, trm.MV.dRatedU, m.m != kNoMatrix && w != 2},
        {4, 6, m.l, trm.LV.dRatedU, m.l != kNoMatrix},
    };
    for (const Side& side : sides) {
        if (!side.on) continue;
        const TrmMatrixRow& mx = TrmMatrix[side.matrix];
        for (int k = side.first; k <= side.last; ++k) {
            TRM_BRANCH& b = out.K[k];
            if (!Complete(b.Flag)) continue;
            const double ii = base(b, side.u, nullptr);
            if (!std::isfinite(ii)) return;
            const double fk = Sign(b.Flag) * static_cast<double>(mx.k) * iref / ii;
            if (!StoredCoefficient(fk)) return;
            b.fK = static_cast<float>(fk);
            std::memcpy(b.Mtx, mx.abc, sizeof b.Mtx);
        }
    }
    const double start = 0.3 * refChannel->dRated;
    if (!StoredFinite(start)) return;
    out.fStart = static_cast<float>(start);
    out.MSKA |= kElementBit;
    out.MSKB |= kElementBit;
    std::memcpy(rec, &out, sizeof out);
}

// --------------------------------------------------- per-side and zero-sequence elements

namespace {

void InitCwChannels(const std::vector<U1U2CH_MAP>& map, WORD channelCount, UNIT1_STRUCT* unit,
                    QB3C_FDZ_TRM_Idcw* rec, WORD kind) {
    using namespace qb3fdz;
    CSCFFile::BlankTrmIdcw(rec);
    if (!unit) return;
    rec->UID = unit->ID;
    if (unit->Trm.bTASelfComp != 0) rec->MSKA = rec->MSKB = kSelfCompBit;
    SelectChannels(map, unit->ID, kind, channelCount, rec->K, 5, CwSlot);
}

}  // namespace

namespace {

// The per-side and zero-sequence elements exist for autotransformers only; initChns is
// the element's own channel selection, the coefficients are the same computation.
template <class Rec>
void InitAutotransformerElement(CSCFFile& scf, DWORD id, Rec* rec, void (CSCFFile::*initChns)(UNIT1_STRUCT*, Rec*)) {
    if (!rec) return;
    CSCFFile::BlankTrmIdcw(rec);
    UNIT1_STRUCT* unit = scf.GetUnit1(id);
    if (!unit || unit->type1 != 3 || unit->Trm.byWinding != 1) return;
    Rec fresh;
    (scf.*initChns)(unit, &fresh);
    scf.TrmFdzIdcw_InitKs(unit, &fresh);
    std::memcpy(rec, &fresh, sizeof fresh);
}

}  // namespace

void CSCFFile::TrmFdzIdcw_Init(DWORD id, QB3C_FDZ_TRM_Idcw* rec) {
    InitAutotransformerElement(*this, id, rec, &CSCFFile::TrmFdzIdcw_InitChns);
}

void CSCFFile::TrmFdzIdo_Init(DWORD id, QB3C_FDZ_TRM_Ido* rec) {
    InitAutotransformerElement(*this, id, rec, &CSCFFile::TrmFdzIdo_InitChns);
}

void CSCFFile::TrmFdzIdcw_InitChns(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Idcw* rec) {
    if (rec) InitCwChannels(m_map, m_head.wAChnlCount, unit, rec, 4);
}

void CSCFFile::TrmFdzIdo_InitChns(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Ido* rec) {
    if (rec) InitCwChannels(m_map, m_head.wAChnlCount, unit, rec, 5);
}

// Balance coefficients of the per-side and zero-sequence elements, against the reference
// base 1 / n / R; capacity and voltages take no part. All or nothing, as for the
// longitudinal element.
void CSCFFile::TrmFdzIdcw_InitKs(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Idcw* rec) {
    using namespace qb3fdz;
    if (!unit || !rec) return;
    if (!Complete(rec->K[0].Flag) || !Complete(rec->K[4].Flag)) return;
    if (!Complete(rec->K[2].Flag) && !Complete(rec->K[3].Flag)) return;

    const auto base = [&](const TRM_BRANCH_CW& b, const CHNL_STRUCT** chOut) -> double {
        if (b.IB_Chnl >= m_head.wAChnlCount || b.IC_Chnl >= m_head.wAChnlCount) return NAN;
        const CHNL_STRUCT* ch = GetAChnl(b.IA_Chnl);
        const UNIT2_STRUCT* ct = ch ? GetUnit2(ch) : nullptr;
        if (!ct) return NAN;
        if (chOut) *chOut = ch;
        const double n = ct->dRatio, r = ch->dRange;
        if (!Usable(n) || !Usable(r)) return NAN;
        const double i = 1.0 / n / r;
        return Usable(i) ? i : NAN;
    };

    const CHNL_STRUCT* refChannel = nullptr;
    const double iref = base(rec->K[0], &refChannel);
    if (!std::isfinite(iref) || !refChannel) return;

    QB3C_FDZ_TRM_Idcw out;
    std::memcpy(&out, rec, sizeof out);
    for (int k = 0; k < 5; ++k) {
        TRM_BRANCH_CW& b = out.K[k];
        if (!Complete(b.Flag)) continue;
        const double ii = base(b, nullptr);
        if (!std::isfinite(ii)) return;
        const double fk = Sign(b.Flag) * iref / ii;
        if (!StoredCoefficient(fk)) return;
        b.fK = static_cast<float>(fk);
    }
    const double start = 0.3 * refChannel->dRated;
    if (!StoredFinite(start)) return;
    out.fStart = static_cast<float>(start);
    out.MSKA |= kElementBit;
    out.MSKB |= kElementBit;
    std::memcpy(rec, &out, sizeof out);
}

void CSCFFile::TrmFdzIdo_InitKs(UNIT1_STRUCT* unit, QB3C_FDZ_TRM_Ido* rec) {
    TrmFdzIdcw_InitKs(unit, rec);
}

// ------------------------------------------------------- phase channels of a bus or line

int CSCFFile::FdzSq_InitChns(UNIT1_STRUCT* unit, BYTE channels[4]) {
    if (!channels) return 0;
    std::memset(channels, 255, 4);
    if (!unit) return 0;
    for (const U1U2CH_MAP& e : m_map) {
        if (e.dwUnit1 != unit->ID) continue;
        int slot = -1;
        if (unit->type1 == 1 && e.wKind == 1) {
            if (e.byPhase >= 1 && e.byPhase <= 3) slot = e.byPhase - 1;
            else if (e.byPhase == 4 || e.byPhase == 9) slot = 3;
        } else if (unit->type1 == 2 && e.wKind == 2) {
            if (e.byPhase >= 5 && e.byPhase <= 7) slot = e.byPhase - 5;
            else if (e.byPhase == 8 || e.byPhase == 10) slot = 3;
        }
        if (slot < 0 || channels[slot] != 255) continue;
        // An index that is no channel of the configuration is never handed out.
        if (e.wAChnl >= m_head.wAChnlCount || e.wAChnl >= 255) continue;
        channels[slot] = static_cast<BYTE>(e.wAChnl);
    }
    int mask = 0;
    for (int i = 0; i < 4; ++i)
        if (channels[i] != 255) mask |= 1 << i;
    return mask;
}
