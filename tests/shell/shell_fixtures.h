// Small stations and settings objects for the window tests.
#pragma once

#include <QTemporaryDir>
#include <string>

#include <qb3fdz/qb3fdz.h>

#include "pages/FVAnalog.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "shell/ModuleState.h"
#include "support/gui_support.h"
#include "support/station_builder.h"

namespace shelltest {

// The question of "设置定值到前置机" (UTF-8).
inline const char* const kApplyQuestion = "您确认使当前设置的定值生效吗？";

// Channel of the small station's phase-A current (rated 5 A); its row in the analog page.
constexpr int kIaChannel = 4;
constexpr int kIaRow = kIaChannel + 1;

// One bus with a PT and Ua Ub Uc 3Uo (channels 0..3, 57.74 V), one line with a CT and
// Ia Ib Ic 3Io (channels 4..7, 5 A), no transformer.
inline void SmallStation(CSCFFile& cfg, const char* station = "1#电站", const char* recorder = "1#录波器") {
    qb3fdz::test::StationBuilder b(cfg);
    b.Dsps(1, 1);
    b.Station(station, recorder);
    const DWORD bus = b.Bus("Ⅰ母", 220);
    const DWORD pt = b.Pt(bus, "Ⅰ母PT", 220000, 100);
    b.Phases(0, pt, {1, 2, 3, 4}, 57.74, 120);
    const DWORD line = b.Line("甲线", bus, 600);
    const DWORD ct = b.Ct(line, "甲线CT", 600, 5);
    b.Phases(kIaChannel, ct, {5, 6, 7, 8}, 5, 100);
    cfg.Update();
}

// Binds a settings object to the small station with the given offered criteria.
inline bool SmallSettings(CQB3FDZFile& file, WORD offered = 0x0F0F) {
    CSCFFile cfg;
    SmallStation(cfg);
    return qb3fdz::test::BindSettings(file, cfg, qb3fdz::test::MakeRecord(cfg, offered));
}

// The settings object of the sample station, with every AC entry's MSKA replaced by
// mska (the sample's transformer stays).
inline bool SampleWithMska(CQB3FDZFile& file, WORD mska) {
    CQB3FDZFile sample;
    if (!qb3fdz::test::LoadSample(sample)) return false;
    QB3_FDZ rec = *sample.FDZFile();
    rec.CR_Para[3] += rec.CR_Para[2];   // back to the stored form
    for (auto& ac : rec.AC) ac.MSKA = mska;
    return qb3fdz::test::BindSettings(file, *sample.SCFFile(), rec);
}

// Writes the object's configuration and settings as <dir>/<base>.scff and .fdz and reads
// them back into file, so that the object has a file name to be applied to.
inline bool SaveAndReload(CQB3FDZFile& file, const QTemporaryDir& dir, const std::string& base = "r1") {
    const std::string stem = dir.path().toStdString() + "/" + base;
    if (!file.SCFFile()->Save(stem + ".scff") || !file.WriteFile(stem + ".fdz")) return false;
    return file.ReadSCF(stem + ".scff") && file.ReadFile(stem + ".fdz");
}

// Small settings saved in a folder of their own and read back, as the host hands a file to the
// window: what the tests that apply, record or execute start from.
struct SavedSettings {
    QTemporaryDir dir;
    CQB3FDZFile host;
    std::string path;
    bool Save() {
        if (!dir.isValid() || !SmallSettings(host) || !SaveAndReload(host, dir)) return false;
        path = host.GetFileName();
        return true;
    }
};

inline std::string Utf8(const std::string& gbk) { return qb3fdz::GbkToUtf8(gbk); }

}  // namespace shelltest
