// The start criteria of a settings record, named once: the table of every criterion, the
// list of a record's criteria with their configuration (and writing one back), and the
// comparison of two settings files with its text form.
//
// Encodings: criterion keys, section codes and unit symbols are ASCII. Every other text
// (criterion texts, names, formatted lines) is GBK, as records and files are; convert with
// GbkToUtf8 (qb3fdz/text.h) at the edge of the program.
//
//   CQB3FDZFile a, b;   // both read (configuration first, then the settings file)
//   for (const qb3fdz::CriterionDifference& d : qb3fdz::CompareCriteria(a, b))
//       puts(qb3fdz::GbkToUtf8(qb3fdz::FormatDifference(d)).c_str());
#pragma once

#include <qb3fdz/export.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qb3fdz/records.h>

class CQB3FDZFile;
class CSCFFile;

namespace qb3fdz {

// ----------------------------------------------------------------- the criterion table

enum class Section : BYTE {
    CR,    // control parameter: index 1 only
    FQ,    // frequency criteria: index 1 only
    AC,    // analog-channel criteria (SQ and variation included): index = channel number
    DG,    // change-of-state start: index = digital channel number
    TRM,   // transformer longitudinal differential: index = group 1 or 2
};
QB3FDZ_EXPORT const char* SectionCode(Section section);                 // "CR", "FQ", "AC", "DG", "TRM"
QB3FDZ_EXPORT std::optional<Section> SectionFromCode(std::string_view code);

enum class UnitKind : BYTE {
    Unitless,
    VoltOrAmpere,      // from the channel's Dim: low nibble 1/3/5 "V", 2/4 "A", else none
    Ampere,
    Percent,
    Second,
    Hertz,
    HertzPerSecond,
};

struct CriterionInfo {
    Section section;
    const char* key;          // ASCII, unique within the section: "change", "rms_high", ...
    int bit;                  // bit of the section's masks (AC: also the fVal index); -1: none
    UnitKind unit;
    std::string pageText;     // GBK: the criterion's text on the pages and in their messages
    std::string headerText;   // GBK: the page's column header ("２次谐波越限(%)"); = pageText
                              // where the header adds nothing
    std::string listText;     // GBK: the item name of the settings list; empty when not listed
};

// Every criterion, in listing order: CR, FQ (bits 0-2), AC (bits 0-11), DG, TRM
// (transformer, start). The table lives for the whole program.
QB3FDZ_EXPORT const std::vector<CriterionInfo>& Criteria();
// The entry of a section's key, or null.
QB3FDZ_EXPORT const CriterionInfo* FindCriterion(Section section, std::string_view key);
// The AC entry of criterion bit 0..11, or null.
QB3FDZ_EXPORT const CriterionInfo* AcCriterion(int bit);
// The FQ entry of criterion bit 0..2 (rate, high, low), or null.
QB3FDZ_EXPORT const CriterionInfo* FqCriterion(int bit);

// The unit symbol of a criterion, ASCII: "V", "A", "%", "s", "Hz", "Hz/s" or "".
// dim is the channel's Dim (AC only).
QB3FDZ_EXPORT std::string UnitSymbol(UnitKind kind, BYTE dim = 0);
// The unit as the pages and the settings list show it after a value: "(V)", "(A)",
// "(Hz)", "(Hz/s)", "(s)", "%" or "".
QB3FDZ_EXPORT std::string UnitSuffix(const std::string& unitSymbol);
// The criterion's text for one channel: the variation criterion (AC bit 4) reads
// "零序电流变差" on a zero-sequence current channel (code 8) and "相电流变差" elsewhere;
// every other criterion has its pageText. GBK.
QB3FDZ_EXPORT const std::string& CriterionText(const CriterionInfo& info, BYTE measCode = 0);

// ------------------------------------------------- a record's criteria, both directions

// One side of a criterion.
struct CriterionState {
    bool available = false;          // the MSKA bit (CR: always; TRM transformer: a unit is named)
    bool on = false;                 // the MSKB bit (DG: MSKB or MSKC; CR, TRM transformer: = available)
    std::optional<double> value;     // exactly what is stored (a float widened, nContFreq, or the
                                     // TRM transformer's unit ID); none for DG and for an absent side
};

struct CriterionSetting {
    const CriterionInfo* info = nullptr;
    int index = 0;                   // 1-based, as the window shows it
    std::string objectName;          // GBK: channel name, transformer name, "频率", "控制参数"
    std::string name;                // GBK: objectName + "  " + the criterion's text
    std::string unit;                // ASCII unit symbol
    CriterionState state;
    std::string valueText;           // GBK: the value as the pages show it; for the TRM
                                     // transformer its name; empty without a value
    DWORD transformerId = 0;         // TRM: the group's unit ID (0 = none); 0 elsewhere
};

// Every criterion of the file, in table order and by index: CR, FQ, each analog channel of
// the configuration (its 12 criteria), each digital channel of the configuration's digital
// DSPs, both TRM groups. Unavailable criteria are listed too (available false). Empty when the
// file has no bound record.
QB3FDZ_EXPORT std::vector<CriterionSetting> ListCriteria(CQB3FDZFile& file);
// The same over a record in memory form and a configuration.
QB3FDZ_EXPORT std::vector<CriterionSetting> ListCriteria(const QB3_FDZ& record, CSCFFile& config);

// One criterion of the record as ListCriteria lists it, without listing the rest; none when
// the index lies outside the section in this configuration. info is an entry of Criteria().
QB3FDZ_EXPORT std::optional<CriterionSetting> DescribeCriterion(const QB3_FDZ& record, CSCFFile& config, const CriterionInfo& info,
                                                 int index);

enum class SetResult {
    Done,
    UnknownCriterion,   // no such section, key or index in this file's configuration
    NotAvailable,       // switching on a criterion whose MSKA bit is clear
    InvalidValue,       // missing, not finite, or out of range (CR: not a whole number of Hz;
                        // TRM transformer: no transformer unit of that ID)
};
// Writes one criterion back into the file's record: on (DG: MSKB and MSKC alike) and value.
// Availability comes with the file and is never written. A TRM transformer that differs from
// the group's recomputes the whole element for the new unit (as choosing it on the page
// does); set the start afterwards. Only state.on and state.value of the setting are read.
QB3FDZ_EXPORT SetResult SetCriterion(CQB3FDZFile& file, const CriterionInfo& info, int index, const CriterionState& state);

// The place of a criterion in ListCriteria's listing of a record of this configuration
// (0-based), or -1 when the configuration has no such criterion; CriterionCount is the
// length of the listing.
QB3FDZ_EXPORT int CriterionPosition(CSCFFile& config, const CriterionInfo& info, int index);
QB3FDZ_EXPORT int CriterionCount(CSCFFile& config);
// One criterion's state in a record (memory form), as ListCriteria gives it but without its
// texts; none when the configuration has no such criterion.
QB3FDZ_EXPORT std::optional<CriterionState> GetCriterion(const QB3_FDZ& record, CSCFFile& config, const CriterionInfo& info,
                                           int index);

// ---------------------------------------------------------------------- the comparison

// Whether two sides differ: availability, on, or value; values compare exactly (same stored
// bits) when tolerance is 0, else when they lie further apart than tolerance. A criterion
// that neither side offers (both unavailable) never differs.
QB3FDZ_EXPORT bool StatesDiffer(const CriterionState& a, const CriterionState& b, double tolerance = 0.0);

struct CriterionDifference {
    const CriterionInfo* info = nullptr;
    int index = 0;                   // 1-based
    std::string objectName;          // GBK, side a's (side b's where a lacks the criterion)
    std::string name;                // GBK, as in CriterionSetting
    std::string unit;                // ASCII, side a's (b's where a lacks it)
    CriterionSetting a, b;           // a side missing from its file's configuration is
                                     // unavailable, off and without a value
};

// The criteria whose sides differ, matched by section, index and key, in listing order.
QB3FDZ_EXPORT std::vector<CriterionDifference> CompareCriteria(CQB3FDZFile& a, CQB3FDZFile& b, double tolerance = 0.0);
QB3FDZ_EXPORT std::vector<CriterionDifference> CompareCriteria(const std::vector<CriterionSetting>& a,
                                                 const std::vector<CriterionSetting>& b, double tolerance = 0.0);
// The same over two records (memory form) of one configuration: the states are compared first
// and texts are built only for the criteria that differ.
QB3FDZ_EXPORT std::vector<CriterionDifference> CompareCriteria(const QB3_FDZ& a, const QB3_FDZ& b, CSCFFile& config,
                                                 double tolerance = 0.0);
// How many criteria CompareCriteria(a, b, config, tolerance) would give, building no text.
QB3FDZ_EXPORT int CountDifferences(const QB3_FDZ& a, const QB3_FDZ& b, CSCFFile& config, double tolerance = 0.0);

// A channel whose name (or existence) differs between two configurations. Names are GBK;
// an empty optional means the configuration has no such channel.
struct NameDifference {
    Section section;                 // AC or DG
    int index;                       // 1-based
    std::optional<std::string> a, b;
};
QB3FDZ_EXPORT std::vector<NameDifference> CompareChannelNames(CSCFFile& a, CSCFFile& b);

// One side in words, GBK: "3.500(V) 投入", "2.000% 退出", "投入" (DG), "主变 投入"
// (TRM transformer), "×" (not available).
QB3FDZ_EXPORT std::string FormatState(const CriterionSetting& side);
// One difference as a line of text, GBK, showing only what differs:
//   "Ⅰ母Ua  突变量  2.887(V) → 3.500(V)", "江南一线Ia  高越限  投入 → 退出".
// Values that show alike on both sides but differ are written exactly.
QB3FDZ_EXPORT std::string FormatDifference(const CriterionDifference& d);
// One name difference, GBK: "模拟量通道 3 名称不同：Ⅰ母Ua → Ⅱ母Ua" (〈无〉 for a missing channel).
QB3FDZ_EXPORT std::string FormatNameDifference(const NameDifference& d);
// The shortest decimal text that reads back as the same stored value, ASCII ("3.5",
// "2.8870001"); whole numbers for CR and the TRM transformer.
QB3FDZ_EXPORT std::string ExactValueText(const CriterionInfo& info, double value);

}  // namespace qb3fdz
