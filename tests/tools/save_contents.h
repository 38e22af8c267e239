// The versions that the crash-safety test's save loop writes, one settings record and one
// configuration per number, shared by the loop (qb3fdz-save-loop) and the test that checks
// what is on disk after each kill. No two versions have the same bytes, and the
// configurations differ in length, so that a file mixed from two versions, cut short or
// empty matches none of them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/scffile.h>

#include "support/settings_record.h"
#include "support/station_builder.h"

namespace save_loop {

// Version n of the settings record, in stored form (it passes the load check).
inline QB3_FDZ SettingsVersion(unsigned n) {
    QB3_FDZ rec = qb3fdz::test::ValidSettings(2, 1);
    qb3fdz::test::FillUninterpreted(rec, static_cast<BYTE>(n));
    std::memcpy(rec.reserved4, &n, sizeof n);
    for (int i = 0; i < 96; ++i) {
        rec.AC[i].MSKA = 0x0F0F;
        rec.AC[i].MSKB = static_cast<WORD>((n + i) & 0x0F0F);
        for (int k = 0; k < 12; ++k) rec.AC[i].fVal[k] = static_cast<float>(n % 1000) + 0.25f * k;
    }
    return rec;
}

inline std::string SettingsBytes(unsigned n) { return qb3fdz::test::SettingsBytes(SettingsVersion(n)); }

// Version n of the configuration: a small station whose name and extra data depend on n;
// the extra data is 0 to 24 KB long.
inline void ConfigVersion(CSCFFile& cfg, unsigned n) {
    qb3fdz::test::StationBuilder b(cfg);
    b.Dsps(1, 1).Station("试验站 " + std::to_string(n), "1#录波器");
    const DWORD bus = b.Bus("Ⅰ母", 110);
    const DWORD pt = b.Pt(bus, "Ⅰ母PT", 110000, 100);
    const DWORD line = b.Line("一线", bus, 600);
    const DWORD ct = b.Ct(line, "一线CT", 600, 5);
    b.Phases(0, pt, {1, 2, 3, 4}, 57.74, 120);
    b.Phases(4, ct, {5, 6, 7, 8}, 5, 100);
    b.DChnl(0, ct, 41);
    cfg.Update();
    std::vector<BYTE> ex((n * 7919u) % 24000u);
    for (std::size_t i = 0; i < ex.size(); ++i) ex[i] = static_cast<BYTE>(i * 31u + n);
    cfg.SetExData(ex.empty() ? nullptr : ex.data(), static_cast<DWORD>(ex.size()));
}

inline std::string ConfigBytes(unsigned n) {
    CSCFFile cfg;
    ConfigVersion(cfg, n);
    CSharedFile f;
    if (!cfg.Save(&f)) return {};
    return std::string(f.Bytes().begin(), f.Bytes().end());
}

}  // namespace save_loop
