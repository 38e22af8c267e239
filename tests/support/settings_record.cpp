/*
 * Builds settings records in memory and loads them into a settings object. ValidSettings gives the
 * base that LargestSettings extends, and a caller may change single fields before SettingsBytes or
 * BindSettings takes the record as raw bytes. The records are in stored form throughout, so no
 * conversion happens here.
 */
#include "settings_record.h"

#include <cstring>

#include <qb3fdz/scffile.h>

namespace qb3fdz::test {

QB3_FDZ ValidSettings(BYTE analogDsps, BYTE digitalDsps) {
    QB3_FDZ rec;
    std::memset(&rec, 0, sizeof rec);
    std::memcpy(rec.szMagic, "QB3XFDZFILE", 12);
    rec.wVersion = 5628;
    rec.SYS[0] = 100.0f;
    rec.SYS[1] = 5.0f;
    rec.SYS[2] = 0.5f;
    rec.nADSP = analogDsps < 1 ? 1 : analogDsps > 6 ? 6 : analogDsps;
    rec.nDDSP = digitalDsps < 1 ? 1 : digitalDsps > 8 ? 8 : digitalDsps;
    const DWORD cr[7] = {180000, 10000, 100, 500, 1000, 5000, 1000};
    std::memcpy(rec.CR_Para, cr, sizeof cr);
    rec.nContFreq = 1000;
    rec.nSampFreq = 10000;
    CSCFFile::BlankTrmId(&rec.Trm_Id[0]);
    CSCFFile::BlankTrmId(&rec.Trm_Id[1]);
    return rec;
}

std::string SettingsBytes(const QB3_FDZ& storedForm) {
    return std::string(reinterpret_cast<const char*>(&storedForm), sizeof storedForm);
}

bool BindSettings(CQB3FDZFile& file, const QB3_FDZ& storedForm) {
    CData block;
    if (!block.Alloc(sizeof storedForm) || !block.PutData(&storedForm, sizeof storedForm, 0, 1)) return false;
    return file.Copy(&block) && file.FDZFile() != nullptr;
}

void FillUninterpreted(QB3_FDZ& rec, BYTE seed) {
    BYTE v = seed;
    // v is captured by reference, so the sequence runs on from one area to the next and the order
    // of the calls decides the bytes. Seed 0 gives 7, 224, 39, each value being the last times 31
    // plus 7, modulo 256.
    auto fill = [&v](BYTE* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) p[i] = v = static_cast<BYTE>(v * 31 + 7);
    };
    fill(rec.reserved1, sizeof rec.reserved1);
    fill(rec.reserved2, sizeof rec.reserved2);
    fill(rec.reserved3, sizeof rec.reserved3);
    fill(rec.reserved4, sizeof rec.reserved4);
}

QB3_FDZ LargestSettings(CSCFFile& cfg, float value) {
    QB3_FDZ r = ValidSettings(6, 8);
    r.FQ_MSKA = r.FQ_MSKB = 0x7;
    for (FDZ_AC_STRUCT& ac : r.AC) {
        ac.Dim = 1;
        ac.MSKA = ac.MSKB = 0x0FFF;
        for (float& v : ac.fVal) v = value;
    }
    for (FDZ_DG_STRUCT& dg : r.DG) dg = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (int g = 0; g < 2; ++g) {
        CSCFFile::BlankTrmId(&r.Trm_Id[g]);
        // The ID is read from the head now, so cfg must be completely built before this call;
        // units added later would not be reflected.
        r.Trm_Id[g].UID = cfg.GetHead()->dwLastID;
        r.Trm_Id[g].MSKA = r.Trm_Id[g].MSKB = 1;
        r.Trm_Id[g].fStart = value;
    }
    return r;
}

}  // namespace qb3fdz::test
