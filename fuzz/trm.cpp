// The transformer differential defaults over a fuzzed configuration (read from memory, any
// format): the three elements of every unit, the channel selection and the coefficients on
// their own, the phase channels of buses and lines, and the debug dumps, also of a record
// taken raw from the input as a settings file would hold it.
#include <cmath>
#include <cstring>
#include <sstream>

#include "fuzz/fuzz_support.h"

using namespace qb3fdz::fuzz;

namespace {

template <class Branch> void CheckBranch(const Branch& b, int channels) {
    const BYTE ch[3] = {b.IA_Chnl, b.IB_Chnl, b.IC_Chnl};
    for (int p = 0; p < 3; ++p) {
        QB3FDZ_FUZZ_CHECK(ch[p] == 255 || ch[p] < channels, "a branch names no channel of the configuration");
        QB3FDZ_FUZZ_CHECK(((b.Flag >> p) & 1) == (ch[p] != 255 ? 1 : 0), "a branch flag disagrees with its channel");
    }
    QB3FDZ_FUZZ_CHECK((b.Flag & 0x08) == 0 && ((b.Flag & 0xF0) == 0 || (b.Flag & 0xF0) == 0xF0));
    QB3FDZ_FUZZ_CHECK(std::isfinite(b.fK), "a balance coefficient is not finite");
}

template <class Rec> void CheckMasks(const Rec& r, DWORD id) {
    QB3FDZ_FUZZ_CHECK(r.UID == 0 || r.UID == id);
    QB3FDZ_FUZZ_CHECK((r.MSKA & ~0x8001u) == 0 && r.MSKA == r.MSKB, "masks beyond the element and self-compensation bits");
    QB3FDZ_FUZZ_CHECK(std::isfinite(r.fStart), "a start setting is not finite");
    if (r.MSKA & 1) QB3FDZ_FUZZ_CHECK((r.K[0].Flag & 7) == 7, "an element available without its reference branch");
    if (!(r.MSKA & 1)) QB3FDZ_FUZZ_CHECK(r.fStart == 0.0f, "a start setting without an available element");
}

void CheckId(const QB3C_FDZ_TRM_Id& r, DWORD id, int channels) {
    CheckMasks(r, id);
    for (const TRM_BRANCH& b : r.K) {
        CheckBranch(b, channels);
        QB3FDZ_FUZZ_CHECK(b.reserved == 0);
        for (signed char m : b.Mtx) QB3FDZ_FUZZ_CHECK(m >= -1 && m <= 1, "a matrix entry beyond -1..1");
        if (!(r.MSKA & 1)) QB3FDZ_FUZZ_CHECK(b.fK == 0.0f && !b.Mtx[0] && !b.Mtx[1] && !b.Mtx[2]);
    }
}

void CheckCw(const QB3C_FDZ_TRM_Idcw& r, DWORD id, int channels) {
    CheckMasks(r, id);
    for (const TRM_BRANCH_CW& b : r.K) {
        CheckBranch(b, channels);
        if (!(r.MSKA & 1)) QB3FDZ_FUZZ_CHECK(b.fK == 0.0f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CSCFFile cfg;
    (void)ReadFromMemory(cfg, data, size);   // a failed read leaves a configuration to work on too
    const int channels = cfg.GetCount(3);

    std::vector<DWORD> ids = {0, 1, 0xFFFFFFFF};
    std::vector<UNIT1_STRUCT> units;
    if (const auto* u = static_cast<const UNIT1_STRUCT*>(cfg.GetUnit(1))) {
        units.assign(u, u + cfg.GetCount(1));
        for (const UNIT1_STRUCT& x : units) ids.push_back(x.ID);
    }

    std::ostringstream dump;
    for (DWORD id : ids) {
        QB3C_FDZ_TRM_Id rec;
        std::memset(&rec, 0xA5, sizeof rec);   // every byte must be written
        cfg.TrmFdzId_Init(id, &rec);
        CheckId(rec, id, channels);
        cfg.TrmFdzId_DebugInfo(dump, &rec);

        QB3C_FDZ_TRM_Idcw cw;
        std::memset(&cw, 0xA5, sizeof cw);
        cfg.TrmFdzIdcw_Init(id, &cw);
        CheckCw(cw, id, channels);
        cfg.TrmFdzIdcw_DebugInfo(dump, &cw);

        QB3C_FDZ_TRM_Ido o;
        std::memset(&o, 0xA5, sizeof o);
        cfg.TrmFdzIdo_Init(id, &o);
        CheckCw(o, id, channels);
        cfg.TrmFdzIdo_DebugInfo(dump, &o);
    }

    // The steps on their own, on units of every kind (a host may pass any unit).
    for (UNIT1_STRUCT& u : units) {
        QB3C_FDZ_TRM_Id rec;
        cfg.TrmFdzId_InitChns(&u, &rec);
        CheckId(rec, u.ID, channels);
        cfg.TrmFdzId_InitKs(&u, &rec);
        CheckId(rec, u.ID, channels);
        QB3C_FDZ_TRM_Idcw cw;
        cfg.TrmFdzIdcw_InitChns(&u, &cw);
        cfg.TrmFdzIdcw_InitKs(&u, &cw);
        CheckCw(cw, u.ID, channels);
        QB3C_FDZ_TRM_Ido o;
        cfg.TrmFdzIdo_InitChns(&u, &o);
        cfg.TrmFdzIdo_InitKs(&u, &o);
        CheckCw(o, u.ID, channels);

        BYTE sq[4];
        const int mask = cfg.FdzSq_InitChns(&u, sq);
        for (int i = 0; i < 4; ++i) {
            QB3FDZ_FUZZ_CHECK(sq[i] == 255 || sq[i] < channels, "a phase channel beyond the configuration");
            QB3FDZ_FUZZ_CHECK(((mask >> i) & 1) == (sq[i] != 255 ? 1 : 0));
        }
        QB3FDZ_FUZZ_CHECK((mask & ~15) == 0);
    }

    // Records as a settings file holds them: any bytes at all.
    if (size >= sizeof(QB3C_FDZ_TRM_Id)) {
        QB3C_FDZ_TRM_Id raw;
        std::memcpy(&raw, data + size - sizeof raw, sizeof raw);
        cfg.TrmFdzId_DebugInfo(dump, &raw);
        QB3C_FDZ_TRM_Idcw rawCw;
        std::memcpy(&rawCw, data + size - sizeof rawCw, sizeof rawCw);
        cfg.TrmFdzIdcw_DebugInfo(dump, &rawCw);
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup();
    return 0;
}
