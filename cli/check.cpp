// fdz check / defaults / empty / enable: the settings file of a recorder, read with the
// configuration next to it.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/text.h>

#include "cli/commands.h"
#include "cli/load.h"
#include "filemodel/fdzcheck.h"

namespace fdz {
namespace {

using qb3fdz::FdzRule;

// Why the image fails its load check, as the rest of a line after "FILE: invalid: ".
std::string RuleText(const qb3fdz::FdzCheck& c, const QB3_FDZ& r, std::uint64_t length) {
    using qb3fdz::Format;
    switch (c.rule) {
    case FdzRule::Valid: return "valid";
    case FdzRule::Size:
        return Format("wrong size: %llu bytes, a settings file has %u", static_cast<unsigned long long>(length),
                      qb3fdz::kSettingsRecordSize);
    case FdzRule::NoData: return "no data";
    case FdzRule::Magic: return "wrong magic (not \"QB3XFDZFILE\")";
    case FdzRule::Version: return Format("version %u is below %u", unsigned{r.wVersion}, unsigned{qb3fdz::kMinFdzVersion});
    case FdzRule::AnalogDsps: return Format("analog DSP count nADSP %u is not 1 to 6", r.nADSP);
    case FdzRule::DigitalDsps:
#if QB3FDZ_EARLIER_EDITION
        return Format("digital DSP count nDDSP %u is not 1 to 8", r.nDDSP);
#else
        return Format("digital DSP count nDDSP %u is above 8", r.nDDSP);
#endif
    case FdzRule::ContFreq:
        return Format("sampling frequencies: nContFreq %u Hz is neither 0 nor 800 or more", r.nContFreq);
    case FdzRule::SampFreq:
        if (c.sampFreqRepaired)
            return Format("sampling frequencies: nSampFreq %u Hz (outside 800 to 20000, taken as %u) "
                          "is not a multiple of nContFreq %u Hz",
                          r.nSampFreq, qb3fdz::kRepairedSampFreq, r.nContFreq);
        return Format("sampling frequencies: nSampFreq %u Hz is not a multiple of nContFreq %u Hz", r.nSampFreq,
                      r.nContFreq);
    case FdzRule::CrPara: {
        const qb3fdz::FdzLimit l = qb3fdz::EarlierEditionLimit(c.crIndex);
        if (c.crIndex == 7)
            return Format("sampling frequencies: nContFreq %u is not %u to %u in steps of %u", r.nContFreq, l.low,
                          l.high, l.step);
        return Format("control parameter CR_Para[%d] %u%s is not %u to %u in steps of %u", c.crIndex,
                      r.CR_Para[c.crIndex], c.crIndex == 3 ? " (stored form)" : "", l.low, l.high, l.step);
    }
    }
    return "invalid";
}

}  // namespace

bool Load(const std::string& path, CQB3FDZFile& file, std::string& line) {
    const std::string cfgPath = qb3fdz::ConfigPathFor(path);
    if (!file.ReadSCF(cfgPath)) {
        line = cfgPath + ": invalid: the configuration cannot be read (needed by " + path + ")";
        return false;
    }

    // The rule is found on the stored bytes, read no further than one record.
    CFile f;
    CFileException err;
    if (!f.Open(path, CFile::modeRead, &err)) {
        line = path + ": invalid: cannot be opened (" + std::strerror(err.m_lOsError ? err.m_lOsError : EIO) + ")";
        return false;
    }
    std::array<BYTE, qb3fdz::kSettingsRecordSize> bytes{};
    std::uint64_t length = 0;
    try {
        length = f.GetLength();
        if (length == qb3fdz::kSettingsRecordSize) length = f.Read(bytes.data(), qb3fdz::kSettingsRecordSize);
    } catch (const CFileException& e) {
        line = path + ": invalid: cannot be read (" + std::strerror(e.m_lOsError ? e.m_lOsError : EIO) + ")";
        return false;
    }
    f.Abort();
    const DWORD imageLength = length == qb3fdz::kSettingsRecordSize ? qb3fdz::kSettingsRecordSize : 0;
    const qb3fdz::FdzCheck c = qb3fdz::CheckFdzImage(bytes.data(), imageLength);
    QB3_FDZ rec;
    std::memcpy(&rec, bytes.data(), sizeof rec);
    if (c.rule != FdzRule::Valid) {
        line = path + ": invalid: " + RuleText(c, rec, length);
        return false;
    }
    if (!file.ReadFile(path) || !file.FDZFile()) {
        line = path + ": invalid: cannot be read";   // changed between the two reads
        return false;
    }
    line = path + ": valid settings file";
    if (c.sampFreqRepaired)
        line += qb3fdz::Format(" (nSampFreq %u Hz is outside 800 to 20000 and is taken as %u)", rec.nSampFreq,
                               qb3fdz::kRepairedSampFreq);
    return true;
}

namespace {

bool OnePath(const Args& args, const char* command) {
    if (args.size() == 1 && !args[0].empty() && args[0][0] != '-') return true;
    std::fprintf(stderr, "usage: fdz %s FILE.fdz\n", command);
    return false;
}

// Applies op to the loaded settings and writes the file back.
int Apply(const Args& args, const char* command, void (CQB3FDZFile::*op)(), const char* done) {
    if (!OnePath(args, command)) return 2;
    const std::string& path = args[0];
    CQB3FDZFile file;
    std::string line;
    if (!Load(path, file, line)) {
        std::printf("%s\n", line.c_str());
        return 1;
    }
    (file.*op)();
    // The defaults take nothing from nSampFreq and the DSP counts from the configuration, so
    // the result may be a record that its own load check refuses; such a record must not
    // replace a file that loads.
    QB3_FDZ stored;
    std::memcpy(&stored, file.FDZFile(), sizeof stored);
    stored.CR_Para[3] += stored.CR_Para[2];
    const qb3fdz::FdzCheck after = qb3fdz::CheckFdzImage(reinterpret_cast<const BYTE*>(&stored), sizeof stored);
    if (after.rule != FdzRule::Valid) {
        std::printf("%s: not written, the result would not load: %s; the file is unchanged\n", path.c_str(),
                    RuleText(after, stored, sizeof stored).c_str());
        return 1;
    }
    if (!file.WriteFile(path)) {
        std::printf("%s: cannot be written; the file is unchanged\n", path.c_str());
        return 1;
    }
    std::printf("%s: %s and written\n", path.c_str(), done);
    return 0;
}

}  // namespace

int CmdCheck(const Args& args) {
    const auto notAPath = [](const std::string& a) { return a.empty() || a[0] == '-'; };
    if (args.empty() || std::any_of(args.begin(), args.end(), notAPath)) {
        std::fprintf(stderr, "usage: fdz check FILE.fdz...\n");
        return 2;
    }
    bool allValid = true;
    for (const std::string& path : args) {
        CQB3FDZFile file;
        std::string line;
        allValid = Load(path, file, line) && allValid;
        std::printf("%s\n", line.c_str());
    }
    return allValid ? 0 : 1;
}

int CmdDefaults(const Args& args) {
    return Apply(args, "defaults", &CQB3FDZFile::Default, "defaults restored");
}

int CmdEmpty(const Args& args) { return Apply(args, "empty", &CQB3FDZFile::Empty, "every criterion switched off"); }

int CmdEnable(const Args& args) {
    return Apply(args, "enable", &CQB3FDZFile::Enable, "every available criterion switched on");
}

}  // namespace fdz
