// Settings as a table outside the window: a record's criteria exported as CSV or JSON, and
// such a table imported back, each row validated as the window validates its cell.
//
// A table has one row per criterion that the recorder offers, plus the control parameter,
// with the nine fields section, index, criterion, name, unit, available, on, value, minimum.
// An import matches rows by (section, index, criterion) and may change on and value; name,
// unit, available and minimum are informative. Texts of tables are UTF-8; the problems and
// differences below are GBK, as every text of the module.
#pragma once

#include <qb3fdz/export.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qb3fdz/criteria.h>

class CQB3FDZFile;

namespace qb3fdz {

enum class TableFormat { Csv, Json };
// "csv" or "json".
QB3FDZ_INTERNAL_EXPORT std::optional<TableFormat> TableFormatFromName(std::string_view name);

// The header row of the CSV form.
constexpr std::string_view kCsvHeader = "section,index,criterion,name,unit,available,on,value,minimum";

// The table of file's settings. CSV: UTF-8 with a byte-order mark, the header row, RFC 4180
// quoting, CRLF line ends. JSON: {"file": path, "station", "recorder", "criteria": [...]}.
// Values have the fewest digits that read back to the stored float. Empty when the file holds
// no settings.
QB3FDZ_INTERNAL_EXPORT std::string ExportSettings(CQB3FDZFile& file, TableFormat format, const std::string& path);

struct ImportProblem {
    int line = 0;          // 1-based line of the table; 0 for the record as a whole
    std::string reason;    // GBK
};

struct ImportOutcome {
    std::vector<ImportProblem> problems;         // every bad row, by line; empty when accepted
    int changed = 0;                             // criteria whose state the import changed
    std::vector<CriterionDifference> changes;    // with ImportChanges::List: a before, b after
    bool Accepted() const { return problems.empty(); }
};

enum class ImportChanges { Count, List };

// Reads a table (CSV or JSON, told from its first character) and applies its rows to file's
// record. A row whose on and value equal the record's changes nothing and is always accepted.
// When any row is bad, or the result would fail the load check of a settings file, the record
// is left exactly as it was and every problem is listed.
QB3FDZ_INTERNAL_EXPORT ImportOutcome ImportSettings(CQB3FDZFile& file, std::string_view table, ImportChanges detail = ImportChanges::Count);

// Appends text (a name or a unit, never a number) as one CSV field: as it is, or quoted
// (quotes doubled) when it holds a comma, a quote or a line end; a text beginning with =, +,
// -, @, a tab or a carriage return gets a leading apostrophe, so that no spreadsheet takes
// it for a formula. Import reads neither column, so the apostrophe never reaches a record.
QB3FDZ_INTERNAL_EXPORT void AppendCsvField(std::string& out, std::string_view text);

// Reads a table file of at most kMaxTableBytes; false with a reason (GBK) when it cannot.
constexpr std::size_t kMaxTableBytes = 16u << 20;
QB3FDZ_INTERNAL_EXPORT bool ReadTableFile(const std::string& path, std::string& table, std::string& reason);

}  // namespace qb3fdz
