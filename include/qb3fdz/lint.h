// Settings that cannot work: thresholds checked against the station's own configuration
// (each channel's measuring range, the recorder's full-scale code, the phases of a
// three-phase group). Findings are warnings for the engineer; nothing is refused or changed.
//
//   for (const qb3fdz::LintFinding& f : qb3fdz::LintSettings(file))
//       puts(qb3fdz::GbkToUtf8(f.message).c_str());
//
// Texts (name, message) are GBK like every text of the module; rule keys are ASCII.
#pragma once

#include <qb3fdz/export.h>

#include <string>
#include <vector>

#include <qb3fdz/criteria.h>

namespace qb3fdz {

struct LintRule {
    const char* key;           // "above_range", "below_resolution", "low_above_high",
                               // "phase_mismatch", "non_finite"
    std::string description;   // GBK: what the rule finds, in a line
};
// Every rule, in the order its findings are listed within a criterion.
QB3FDZ_EXPORT const std::vector<LintRule>& LintRules();

struct LintFinding {
    const char* rule = nullptr;            // a LintRule key
    const CriterionInfo* info = nullptr;   // the criterion (an entry of Criteria())
    int index = 0;                         // 1-based, as the window shows it
    std::string name;                      // GBK: channel name + criterion text, as the comparison names it
    std::string message;                   // GBK: names the channel, the criterion and the numbers
};

// Findings over a record and its configuration, in listing order of the criteria (section,
// index, criterion) and then of the rules. The record may be the one a window is editing.
QB3FDZ_EXPORT std::vector<LintFinding> LintSettings(const QB3_FDZ& record, CSCFFile& config);
// The same over a file's bound record and configuration; empty when it has none.
QB3FDZ_EXPORT std::vector<LintFinding> LintSettings(CQB3FDZFile& file);

}  // namespace qb3fdz
