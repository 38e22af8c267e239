// The output of a comparison of two settings records, in the formats of fdz compare; fdz
// order show gives an order's differences in the same forms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <qb3fdz/criteria.h>

namespace fdz {

enum class Output { Text, Csv, Json };
std::optional<Output> OutputFromName(const std::string& name);   // "text", "csv", "json"

// Text: the name differences, one line per differing criterion, then the count. CSV: the
// header row and a row per difference (name differences on the error stream). JSON: the object
// {"a", "b", "names", "differences"}. a and b name the two sides.
void PutComparison(Output output, const std::string& a, const std::string& b,
                   const std::vector<qb3fdz::NameDifference>& names,
                   const std::vector<qb3fdz::CriterionDifference>& diffs);

}  // namespace fdz
