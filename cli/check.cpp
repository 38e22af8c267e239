// fdz check / defaults / empty / enable: the settings file of a recorder, read with the
// configuration next to it.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "cli/commands.h"
#include "history/stores.h"
#include "cli/load.h"
#include "config/reason.h"
#include "platform/messages.h"
#include "filemodel/fdzcheck.h"

namespace fdz {
namespace {

using qb3fdz::FdzRule;
using qb3fdz::Tr;

// "PATH: invalid: REASON", the verdict on a file that does not load.
std::string Invalid(const std::string& path, const std::string& reason) {
    return qb3fdz::Format(Tr("%s: invalid: %s"), path.c_str(), reason.c_str());
}

// Why the image fails its load check, as the rest of a line after "FILE: invalid: ".
std::string RuleText(const qb3fdz::FdzCheck& c, const QB3_FDZ& r, std::uint64_t length) {
    using qb3fdz::Format;
    // The offending values are taken from r; length is used for the size rule alone, since a
    // record of the wrong size has no fields worth quoting.
    switch (c.rule) {
    case FdzRule::Valid: return Tr("valid");
    case FdzRule::Size:
        return Format(Tr("wrong size: %llu bytes, a settings file has %u"), static_cast<unsigned long long>(length),
                      qb3fdz::kSettingsRecordSize);
    case FdzRule::NoData: return Tr("no data");
    case FdzRule::Magic: return Tr("wrong magic (not \"QB3XFDZFILE\")");
    case FdzRule::Version: return Format(Tr("version %u is below %u"), unsigned{r.wVersion}, unsigned{qb3fdz::kMinFdzVersion});
    case FdzRule::AnalogDsps: return Format(Tr("analog DSP count nADSP %u is not 1 to 6"), r.nADSP);
    case FdzRule::DigitalDsps:
#if QB3FDZ_EARLIER_EDITION
        return Format(Tr("digital DSP count nDDSP %u is not 1 to 8"), r.nDDSP);
#else
        return Format(Tr("digital DSP count nDDSP %u is above 8"), r.nDDSP);
#endif
    case FdzRule::ContFreq:
        return Format(Tr("sampling frequencies: nContFreq %u Hz is neither 0 nor 800 or more"), r.nContFreq);
    case FdzRule::SampFreq:
        // After a repair the multiple was tested with the replacement, so the message gives both
        // the stored frequency and the one taken for it.
        if (c.sampFreqRepaired)
            return Format(Tr("sampling frequencies: nSampFreq %u Hz (outside 800 to 20000, taken as %u) is not a multiple of nContFreq %u Hz"),
                          r.nSampFreq, qb3fdz::kRepairedSampFreq, r.nContFreq);
        return Format(Tr("sampling frequencies: nSampFreq %u Hz is not a multiple of nContFreq %u Hz"), r.nSampFreq,
                      r.nContFreq);
    case FdzRule::CrPara: {
        const qb3fdz::FdzLimit l = qb3fdz::EarlierEditionLimit(c.crIndex);
        // Index 7 is reported as the sampling frequency nContFreq, with that field's value, and
        // not as a control parameter.
        if (c.crIndex == 7)
            return Format(Tr("sampling frequencies: nContFreq %u is not %u to %u in steps of %u"), r.nContFreq, l.low,
                          l.high, l.step);
        // CR_Para[3] is quoted as it stands in the file, where it includes CR_Para[2]; the label
        // warns that the loaded record shows another number.
        return Format(Tr("control parameter CR_Para[%d] %u%s is not %u to %u in steps of %u"), c.crIndex,
                      r.CR_Para[c.crIndex], c.crIndex == 3 ? Tr(" (stored form)") : "", l.low, l.high, l.step);
    }
    }
    return Tr("invalid");
}

// The non-finite thresholds of a record, one line each after "FILE: invalid: ".
std::vector<std::string> NonFiniteLines(CQB3FDZFile& file, const QB3_FDZ& rec) {
    std::vector<std::string> lines;
    for (const qb3fdz::NonFiniteThreshold& t : qb3fdz::NonFiniteThresholds(rec)) {
        using qb3fdz::Format;
        // NaN is asked for first: it compares false with 0 and would otherwise be called
        // -infinity.
        const char* value = std::isnan(t.value) ? "NaN" : t.value > 0 ? "+infinity" : "-infinity";
        switch (t.section) {
        case qb3fdz::NonFiniteThreshold::Frequency: {
            // The criterion indexes this table directly, so it has to be 0, 1 or 2 for a frequency
            // threshold.
            const char* const kNames[3] = {Tr("rate of change"), Tr("over-frequency"), Tr("under-frequency")};
            lines.push_back(Format(Tr("frequency criterion %d (%s): the threshold is %s"), t.criterion,
                                   kNames[t.criterion], value));
            break;
        }
        case qb3fdz::NonFiniteThreshold::Analog: {
            const CHNL_STRUCT* c = file.SCFFile()->GetAChnl(t.index);
            // A missing channel or a blank name gives an empty string, and the brackets are then
            // left out: "analog channel 5, criterion 2" instead of "analog channel 5 (name),
            // criterion 2".
            const std::string name = c ? qb3fdz::GbkToUtf8(qb3fdz::FieldText(c->szName)) : std::string();
            lines.push_back(Format(Tr("analog channel %d%s%s%s, criterion %d: the threshold fVal[%d] is %s"), t.index,
                                   name.empty() ? "" : " (", name.c_str(), name.empty() ? "" : ")", t.criterion,
                                   t.criterion, value));
            break;
        }
        case qb3fdz::NonFiniteThreshold::Transformer:
            // The index counts from 0 and the message from 1, so index 0 is printed as group 1;
            // analog channels are printed with their index unchanged.
            lines.push_back(Format(Tr("transformer group %d: the start setting fStart is %s"), t.index + 1, value));
            break;
        }
    }
    return lines;
}

}  // namespace

std::string ConfigOf(const Call& call, const std::string& settingsPath) {
    return call.Has("--config") ? call.Value("--config") : qb3fdz::ConfigPathFor(settingsPath);
}

bool Load(const std::string& path, const std::string& cfgPath, CQB3FDZFile& file, std::vector<std::string>& lines) {
    // One read of the whole file, under the lock that saves respect; the rule is found on
    // the stored bytes, and the same bytes are bound.
    return Load(path, cfgPath, qb3fdz::platform::ReadWholeFile(path, kLoadLimit), file, lines);
}

// The other overloads end here. The configuration is read into file first, then the bytes are
// checked, then bound, and the first failure ends the call. On either result lines holds exactly
// one line, the verdict. After a failure file may already hold the configuration, so a caller must
// go by the return value.
bool Load(const std::string& path, const std::string& cfgPath, const qb3fdz::platform::WholeFile& whole,
          CQB3FDZFile& file, std::vector<std::string>& lines) {
    lines.clear();
    // ReadSCF, with the reader's reason.
    if (const qb3fdz::config::Reason why = qb3fdz::config::ReadPath(*file.SCFFile(), cfgPath); !why.ok()) {
        lines.push_back(qb3fdz::Format(Tr("%s: invalid: the configuration cannot be read (%s; needed by %s)"), cfgPath.c_str(),
                                       qb3fdz::config::Describe(why).c_str(), path.c_str()));
        return false;
    }

    const std::uint64_t limit = kLoadLimit;
    // A file beyond the limit gets a verdict on its size instead of a read error; its exact length
    // is not at hand, hence "more than".
    if (whole.error == EFBIG) {
        lines.push_back(qb3fdz::Format(Tr("%s: invalid: wrong size: more than %llu bytes, a settings file has %u"),
                                       path.c_str(), static_cast<unsigned long long>(limit),
                                       qb3fdz::kSettingsRecordSize));
        return false;
    }
    if (whole.error) {
        lines.push_back(qb3fdz::Format(Tr("%s: invalid: cannot be read (%s)"), path.c_str(), whole.reason.c_str()));
        return false;
    }
    const std::uint64_t length = whole.bytes.size();
    std::array<BYTE, qb3fdz::kSettingsRecordSize> bytes{};
    // Bytes are copied only when the length fits exactly, so neither a short nor a long file can
    // overrun a buffer. A file of 10 bytes copies nothing and is checked with length 0, while the
    // true 10 still goes to RuleText for the message.
    if (length == qb3fdz::kSettingsRecordSize) std::memcpy(bytes.data(), whole.bytes.data(), length);
    const DWORD imageLength = length == qb3fdz::kSettingsRecordSize ? qb3fdz::kSettingsRecordSize : 0;
    const qb3fdz::FdzCheck c = qb3fdz::CheckFdzImage(bytes.data(), imageLength);
    QB3_FDZ rec;
    std::memcpy(&rec, bytes.data(), sizeof rec);
    if (c.rule != FdzRule::Valid) {
        lines.push_back(Invalid(path, RuleText(c, rec, length)));
        return false;
    }
    CSharedFile image;
    image.SetBytes(whole.bytes);
    // An image in memory has no file time of its own, so the time seen at the read is handed over
    // with the bytes.
    image.SetModified(whole.identity.ModifiedSeconds());
    file.SetFileName(path);
    // The record pointer is tested as well, because callers dereference FDZFile() without a test
    // once Load has returned true.
    if (!file.ReadFile(&image, imageLength) || !file.FDZFile()) {
        lines.push_back(qb3fdz::Format(Tr("%s: invalid: cannot be read"), path.c_str()));
        return false;
    }
    std::string line = qb3fdz::Format(Tr("%s: valid settings file"), path.c_str());
    // A repaired frequency does not make the file invalid; the remark tells the user that the
    // value in use is not the stored one.
    if (c.sampFreqRepaired)
        line += qb3fdz::Format(Tr(" (nSampFreq %u Hz is outside 800 to 20000 and is taken as %u)"), rec.nSampFreq,
                               qb3fdz::kRepairedSampFreq);
    lines.push_back(line);
    return true;
}

// Joins the verdict into one string with line breaks between the lines and none at the end, for
// callers that show a single message.
bool Load(const std::string& path, const std::string& configPath, const qb3fdz::platform::WholeFile& whole,
          CQB3FDZFile& file, std::string& line) {
    std::vector<std::string> lines;
    const bool loaded = Load(path, configPath, whole, file, lines);
    line.clear();
    for (const std::string& l : lines) line += (line.empty() ? "" : "\n") + l;
    return loaded;
}

bool Load(const std::string& path, const std::string& configPath, CQB3FDZFile& file, std::string& line) {
    return Load(path, configPath, qb3fdz::platform::ReadWholeFile(path, kLoadLimit), file, line);
}

// Tells two failures apart: when replaced is set the path already holds the new settings and only
// their durability is in doubt; otherwise the old file still stands.
void SayNotWritten(std::FILE* out, const std::string& path, const qb3fdz::platform::ReplaceOutcome& failed) {
    if (failed.replaced)
        std::fprintf(out,
                     Tr("%s: written, but not yet safely on the disk (%s): the file holds the new settings, and a "
                        "power failure may still undo them\n"),
                     path.c_str(), qb3fdz::platform::FailureText(failed).c_str());
    else
        std::fprintf(out, Tr("%s: cannot be written (%s); the file is unchanged\n"), path.c_str(),
                     qb3fdz::platform::FailureText(failed).c_str());
}

namespace {

void PrintLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

// Applies op to the loaded settings and writes the file back, under the file's lock from the
// read to the recording.
int Apply(const Call& call, void (CQB3FDZFile::*op)(), const char* done) {
    // Only the first operand is used, and at least one must be there.
    const std::string& path = call.Operands()[0];
    const char* const command = call.Command().name;
    CQB3FDZFile file;
    std::vector<std::string> lines;
    // Lives until the function returns, so every exit below, the recording included, falls within
    // the edit. Load gets the bytes read here and does not read the path a second time.
    const qb3fdz::platform::FileEdit edit(path, kLoadLimit);
    if (!Load(path, ConfigOf(call, path), edit.Read(), file, lines)) {
        PrintLines(lines);
        return 1;
    }
    (file.*op)();
    // The defaults take nothing from nSampFreq and the DSP counts from the configuration, so
    // the result may be a record that its own load check refuses; such a record must not
    // replace a file that loads.
    QB3_FDZ stored;
    // A copy, because the next step changes the record into its stored form and the loaded one
    // must stay as it is for the write.
    std::memcpy(&stored, file.FDZFile(), sizeof stored);
    // The loaded CR_Para[3] is counted from CR_Para[2], while the load check expects the stored
    // sum: with 10 in [2] and 5 in [3] the image carries 15. Without this step the check would
    // judge a number that the file will not hold.
    stored.CR_Para[3] += stored.CR_Para[2];
    const qb3fdz::FdzCheck after = qb3fdz::CheckFdzImage(reinterpret_cast<const BYTE*>(&stored), sizeof stored);
    if (after.rule != FdzRule::Valid) {
        std::printf(Tr("%s: not written, the result would not load: %s; the file is unchanged\n"), path.c_str(),
                    RuleText(after, stored, sizeof stored).c_str());
        return 1;
    }
    // Nor may a record with a threshold no recorder can use replace it.
    const std::vector<std::string> nonFinite = NonFiniteLines(file, *file.FDZFile());
    for (const std::string& fault : nonFinite)
        std::printf(Tr("%s: not written, the result would be invalid: %s; the file is unchanged\n"), path.c_str(),
                    fault.c_str());
    // Returns after the loop, not inside it, so that every bad threshold is named before the
    // command gives up.
    if (!nonFinite.empty()) return 1;
    // Made from the bytes read before the change; once WriteFile has run, the path no longer holds
    // the earlier version.
    const qb3fdz::history::Prior before = qb3fdz::history::Prior::From(edit.Read());
    if (!file.WriteFile(path)) {
        // Fetched directly after the failed write, since it describes the latest replacement.
        const qb3fdz::platform::ReplaceOutcome failed = qb3fdz::platform::LastReplace();
        SayNotWritten(stdout, path, failed);
        // With the old file still in place there is no new version to record. If the replacement
        // did happen, the version is recorded although the command still ends with 1, so the
        // history matches what the path now holds.
        if (!failed.replaced) return 1;
        ReportRecorded(path, qb3fdz::history::RecordChosen(path, before, file, std::string("fdz ") + command));
        return 1;
    }
    std::printf(Tr("%s: %s and written\n"), path.c_str(), Tr(done));
    // The recording's result is reported but leaves the exit status alone: the settings are
    // written by now, so the command returns 0.
    ReportRecorded(path, qb3fdz::history::RecordChosen(path, before, file, std::string("fdz ") + command));
    return 0;
}

}  // namespace

// Goes through all operands even after an invalid one, each with a fresh file object, so nothing
// carries over between recorders.
int CmdCheck(const Call& call) {
    bool allValid = true;
    for (const std::string& path : call.Operands()) {
        CQB3FDZFile file;
        std::vector<std::string> lines;
        bool valid = Load(path, ConfigOf(call, path), file, lines);
        if (valid) {
            const std::vector<std::string> nonFinite = NonFiniteLines(file, *file.FDZFile());
            if (!nonFinite.empty()) {
                // Drops the "valid settings file" line, which the load check had earned, and puts
                // one invalid line per threshold in its place.
                lines.clear();
                for (const std::string& fault : nonFinite) lines.push_back(Invalid(path, fault));
                valid = false;
            }
        }
        PrintLines(lines);
        // One invalid file decides the status: valid, invalid, valid gives 1.
        allValid = valid && allValid;
    }
    return allValid ? 0 : 1;
}

// N_ marks the text for translation and passes it on unchanged; Apply translates it with Tr when
// it prints.
int CmdDefaults(const Call& call) { return Apply(call, &CQB3FDZFile::Default, qb3fdz::N_("defaults restored")); }

int CmdEmpty(const Call& call) { return Apply(call, &CQB3FDZFile::Empty, qb3fdz::N_("every criterion switched off")); }

int CmdEnable(const Call& call) { return Apply(call, &CQB3FDZFile::Enable, qb3fdz::N_("every available criterion switched on")); }

}  // namespace fdz
