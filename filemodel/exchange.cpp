#include "filemodel/exchange.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <utility>
#include <system_error>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "filemodel/json.h"
#include "filemodel/window_rules.h"
#include "platform/messages.h"

namespace qb3fdz {

// The match is exact and case-sensitive, so "CSV" gives no format.
std::optional<TableFormat> TableFormatFromName(std::string_view name) {
    if (name == "csv") return TableFormat::Csv;
    if (name == "json") return TableFormat::Json;
    return std::nullopt;
}

namespace {

// Written in front of an exported CSV and skipped again by ReadTable. Left in place, it would
// become part of the first header name and that column would not be found.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Criteria without a switch of their own: the control parameter and a group's transformer.
bool Switchless(const CriterionInfo& info) {
    // A negative bit within TRM marks the transformer of a group; the other TRM criteria have a
    // real bit in the mask.
    return info.section == Section::CR || (info.section == Section::TRM && info.bit < 0);
}
// Criteria whose value is a whole number rather than a stored float.
bool WholeValued(const CriterionInfo& info) { return Switchless(info); }

// Without a precision argument to_chars writes the shortest text that reads back to the same value
// of type T. The type matters: 0.1f gives "0.1", but the same value widened to double would give a
// long tail of digits.
template <class T> std::string ShortestText(T value) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// ------------------------------------------------------------------------------ export

struct ExportRow {
    const CriterionSetting* setting;
    std::string_view name;   // UTF-8
    std::string value;       // empty: none
    std::string minimum;     // empty: none
};

std::string ValueText(const CriterionSetting& s) {
    if (!s.state.value) return {};
    if (WholeValued(*s.info)) return ShortestText(static_cast<unsigned long long>(*s.state.value));
    const float f = static_cast<float>(*s.state.value);   // a widened float: exact
    // to_chars may add a sign or a payload to a NaN. One fixed spelling lets AppendJsonNumber
    // recognise it.
    if (std::isnan(f)) return "nan";
    return ShortestText(f);
}

// The lowest value the window's page check accepts for the criterion, where it has one.
std::optional<double> Minimum(const CriterionSetting& s, const QB3_FDZ& r, CSCFFile& cfg) {
    if (s.info->section == Section::AC && IsAnalogPageCriterion(s.info->bit)) {
        // Criterion indices count from 1, while channels and record entries count from 0. A
        // channel that is not found is treated as having a rated value of 0.
        const CHNL_STRUCT* ch = cfg.GetAChnl(s.index - 1);
        return AnalogMinimum(s.info->bit, r.AC[s.index - 1], ch ? ch->dRated : 0.0);
    }
    if (s.info->section == Section::TRM && s.info->bit == 0) return TrmStartMinimum(cfg, r.Trm_Id[s.index - 1]);
    return std::nullopt;
}

// The first position at or after pos of a byte for which stop() holds, or text.size().
// (A plain loop: find_first_of looks each byte up in the set with a call of its own.)
template <class Stop>
std::size_t FindFirst(std::string_view text, std::size_t pos, Stop stop) {
    while (pos < text.size() && !stop(text[pos])) ++pos;
    return pos;
}

bool CsvSpecial(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

}  // namespace

void AppendCsvField(std::string& out, std::string_view text) {
    // A text a spreadsheet would take as a formula ("=HYPERLINK(...)" as a channel name) gets
    // a leading apostrophe, which spreadsheets read as "text" and do not show.
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    const std::string prefixed = formula ? "'" + std::string(text) : std::string();
    if (formula) text = prefixed;
    if (FindFirst(text, 0, CsvSpecial) == text.size()) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

namespace {

std::string ExportCsv(const std::vector<ExportRow>& rows) {
    std::string out;
    // A rough size per row to limit reallocation; longer rows still fit.
    out.reserve(64 * (rows.size() + 1));
    out += kBom;
    out += kCsvHeader;
    out += "\r\n";
    for (const ExportRow& row : rows) {
        const CriterionSetting& s = *row.setting;
        // The order of the fields written here must agree with the column names in kCsvHeader,
        // because the reader finds columns by name.
        out += SectionCode(s.info->section);
        out += ',';
        out += std::to_string(s.index);
        out += ',';
        out += s.info->key;
        out += ',';
        AppendCsvField(out, row.name);
        out += ',';
        AppendCsvField(out, s.unit);
        out += s.state.available ? ",1" : ",0";
        // The literal also holds the separators around the field, so the value follows directly.
        // An empty value leaves two commas side by side, which the import reads as no value.
        out += s.state.on ? ",1," : ",0,";
        out += row.value;
        out += ',';
        out += row.minimum;
        out += "\r\n";
    }
    return out;
}

// A value in JSON: a number, null for none, a string for what JSON numbers cannot hold.
void AppendJsonNumber(std::string& out, const std::string& text) {
    // Finite numbers go in unquoted, since to_chars output such as 0.1 or 1e+20 is already valid
    // JSON.
    if (text.empty()) out += "null";
    else if (text == "nan" || text == "inf" || text == "-inf") out += json::Quote(text);
    else out += text;
}

std::string ExportJson(const std::vector<ExportRow>& rows, CSCFFile& cfg, const std::string& path) {
    const QB2FSCF_HEAD* head = cfg.GetHead();
    std::string out;
    out.reserve(192 * (rows.size() + 1));
    out += "{\n  \"file\": " + json::Quote(path);
    out += ",\n  \"station\": " + json::Quote(head ? GbkToUtf8(FieldText(head->szStation)) : "");
    out += ",\n  \"recorder\": " + json::Quote(head ? GbkToUtf8(FieldText(head->szRecorder)) : "");
    out += ",\n  \"criteria\": [";
    // The first row is preceded by a line break alone and later ones by a comma as well, so no
    // comma trails and an empty list still gives a valid array.
    const char* separator = "\n";
    for (const ExportRow& row : rows) {
        const CriterionSetting& s = *row.setting;
        out += separator;
        separator = ",\n";
        out += "    {\"section\": \"";
        out += SectionCode(s.info->section);
        out += "\", \"index\": ";
        out += std::to_string(s.index);
        out += ", \"criterion\": \"";
        out += s.info->key;
        out += "\", \"name\": ";
        out += json::Quote(row.name);
        out += ", \"unit\": ";
        out += json::Quote(s.unit);
        out += s.state.available ? ", \"available\": true" : ", \"available\": false";
        out += s.state.on ? ", \"on\": true, \"value\": " : ", \"on\": false, \"value\": ";
        AppendJsonNumber(out, row.value);
        out += ", \"minimum\": ";
        AppendJsonNumber(out, row.minimum);
        out += '}';
    }
    out += "\n  ]\n}\n";
    return out;
}

// ------------------------------------------------------------------------ reading tables

// One row of a table as read, before it is matched with the record.
struct TableRow {
    int line = 0;
    std::string section, criterion, index;   // index: decimal text
    std::optional<bool> on;
    std::optional<std::string> value;        // number text; none: empty (CSV) or null (JSON)
    std::string problem;                     // GBK: a field that cannot be read
};

struct Table {
    std::vector<TableRow> rows;
    std::vector<ImportProblem> problems;     // problems of the table itself (no row to blame)
};

std::string Trim(std::string_view text) {
    // Only spaces and tabs are removed. Line breaks from a quoted field stay, and text of blanks
    // alone becomes empty.
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const std::size_t e = text.find_last_not_of(" \t");
    return std::string(text.substr(b, e - b + 1));
}

std::optional<bool> OnFromText(const std::string& text) {
    if (text == "1") return true;
    if (text == "0") return false;
    std::string lower = text;
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which bytes of non-ASCII text can be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "true") return true;    // spreadsheets may turn 1/0 into TRUE/FALSE
    if (lower == "false") return false;
    return std::nullopt;
}

// Where the next comma, quote, carriage return and line feed of a text are, for a reader that
// only moves forward: each is searched for (memchr) once per occurrence, not byte by byte at
// every field.
class CsvStops {
public:
    explicit CsvStops(std::string_view text) : m_text(text) { m_next.fill(kUnknown); }
    // The first position at or after pos of a stop byte of a field without quotes, or the size.
    std::size_t OfPlain(std::size_t pos) {
        return std::min({Next(kComma, pos), Next(kQuote, pos), Next(kReturn, pos), Next(kFeed, pos)});
    }
    // The same within quotes, where only a quote and a line feed stop.
    std::size_t OfQuoted(std::size_t pos) { return std::min(Next(kQuote, pos), Next(kFeed, pos)); }

private:
    enum Stop { kComma, kQuote, kReturn, kFeed };
    static constexpr std::size_t kUnknown = std::string_view::npos;
    std::size_t Next(Stop s, std::size_t pos) {
        std::size_t& next = m_next[s];
        if (next == kUnknown || next < pos) {
            static constexpr char kBytes[] = {',', '"', '\r', '\n'};
            const void* hit = pos < m_text.size() ? std::memchr(m_text.data() + pos, kBytes[s], m_text.size() - pos) : nullptr;
            next = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - m_text.data()) : m_text.size();
        }
        return next;
    }
    std::string_view m_text;
    std::array<std::size_t, 4> m_next;
};

// RFC 4180 records: fields separated by commas, records by CRLF or LF; a quoted field may hold
// commas, line breaks and doubled quotes. Calls record(line, fields) for every record that is
// not blank, line being where it starts; the fields are valid during the call.
template <class Record>
bool SplitCsv(std::string_view text, Record&& record, ImportProblem& problem) {
    std::vector<std::string_view> fields;
    std::deque<std::string> unquoted;   // quoted fields with their doubled quotes undone
    CsvStops stops(text);
    std::size_t pos = 0;
    int line = 1;
    while (pos < text.size()) {
        const int first = line;
        fields.clear();
        unquoted.clear();
        for (;;) {
            if (pos < text.size() && text[pos] == '"') {
                const int quoteLine = line;
                std::string& field = unquoted.emplace_back();
                ++pos;
                for (;;) {
                    const std::size_t stop = stops.OfQuoted(pos);
                    if (stop == text.size()) {
                        problem = {quoteLine, TrOr("the quote is not closed", GBK("引号没有结束"))};
                        return false;
                    }
                    field.append(text.substr(pos, stop - pos));
                    pos = stop + 1;
                    if (text[stop] == '\n') {
                        ++line;
                        field += '\n';
                    } else if (pos < text.size() && text[pos] == '"') {
                        field += '"';
                        ++pos;
                    } else {
                        break;
                    }
                }
                if (pos < text.size() && text[pos] != ',' && text[pos] != '\r' && text[pos] != '\n') {
                    problem = {line, TrOr("characters follow the closing quote", GBK("引号结束后还有字符"))};
                    return false;
                }
                fields.push_back(field);
            } else {
                const std::size_t stop = stops.OfPlain(pos);
                if (stop < text.size() && text[stop] == '"') {
                    problem = {line, TrOr("a quote inside a field without quotes", GBK("不带引号的项中有引号"))};
                    return false;
                }
                fields.push_back(text.substr(pos, stop - pos));
                pos = stop;
            }
            if (pos >= text.size()) break;
            if (text[pos] == ',') {
                ++pos;
                continue;
            }
            if (text[pos] == '\r') ++pos;
            if (pos < text.size() && text[pos] == '\n') ++pos;
            ++line;
            break;
        }
        const bool blank = fields.size() == 1 && Trim(fields[0]).empty();
        if (!blank) record(first, fields);
    }
    return true;
}

Table ReadCsv(std::string_view text) {
    Table table;
    table.rows.reserve(text.size() / 48);
    bool header = true;
    std::size_t columns = 0, sectionAt = 0, indexAt = 0, criterionAt = 0, onAt = 0, valueAt = 0;
    ImportProblem problem;
    const bool split = SplitCsv(
        text,
        [&](int line, const std::vector<std::string_view>& fields) {
            if (header) {
                // Columns by their header names: a spreadsheet may have moved them.
                header = false;
                columns = fields.size();
                std::string missing;
                for (auto [name, at] : {std::pair{"section", &sectionAt}, std::pair{"index", &indexAt},
                                        std::pair{"criterion", &criterionAt}, std::pair{"on", &onAt},
                                        std::pair{"value", &valueAt}}) {
                    std::size_t i = 0;
                    while (i < fields.size() && Trim(fields[i]) != name) ++i;
                    if (i == fields.size()) missing += std::string(missing.empty() ? "" : ", ") + name;
                    *at = i;
                }
                if (!missing.empty()) {
                    table.problems.push_back({line, Format(TrOr("the header has no %s column", GBK("表头缺少 %s 列")).c_str(), missing.c_str())});
                    columns = 0;
                }
                return;
            }
            if (columns == 0) return;   // no usable header
            TableRow& row = table.rows.emplace_back();
            row.line = line;
            if (fields.size() != columns) {
                row.problem = Format(TrOr("%zu fields, the header has %zu", GBK("有 %zu 项，表头有 %zu 项")).c_str(), fields.size(), columns);
                return;
            }
            row.section = Trim(fields[sectionAt]);
            row.index = Trim(fields[indexAt]);
            row.criterion = Trim(fields[criterionAt]);
            const std::string on = Trim(fields[onAt]);
            row.on = OnFromText(on);
            if (!row.on) row.problem = Format(TrOr("on must be 1 or 0, not '%s'", GBK("on 应为 1 或 0，不是“%s”")).c_str(), Utf8ToGbk(on).c_str());
            std::string value = Trim(fields[valueAt]);
            if (!value.empty()) row.value = std::move(value);
        },
        problem);
    if (!split) {
        table.rows.clear();
        table.problems.push_back(problem);
    } else if (header) {
        table.problems.push_back({1, TrOr("the table is empty", GBK("表格是空的"))});
    }
    return table;
}

Table ReadJson(std::string_view text) {
    Table table;
    json::Value doc;
    json::ParseError error;
    if (!json::Parse(text, doc, error)) {
        table.problems.push_back({error.line, Format(TrOr("not valid JSON: %s", GBK("不是有效的 JSON：%s")).c_str(), error.reason.c_str())});
        return table;
    }
    const json::Value* criteria = doc.kind == json::Value::Kind::Object ? doc.Find("criteria") : nullptr;
    if (!criteria || criteria->kind != json::Value::Kind::Array) {
        table.problems.push_back({doc.line, TrOr("no criteria array", GBK("缺少 criteria 数组"))});
        return table;
    }
    table.rows.reserve(criteria->items.size());
    for (const json::Value& item : criteria->items) {
        TableRow row;
        row.line = item.line;
        if (item.kind != json::Value::Kind::Object) {
            row.problem = TrOr("every item of criteria must be an object", GBK("criteria 的每一项应为对象"));
            table.rows.push_back(std::move(row));
            continue;
        }
        auto text = [&](const char* name, std::string& out) {
            const json::Value* v = item.Find(name);
            if (v && v->kind == json::Value::Kind::String) out = v->text;
            else if (row.problem.empty()) row.problem = Format(TrOr("%s must be a text", GBK("%s 应为文字")).c_str(), name);
        };
        text("section", row.section);
        text("criterion", row.criterion);
        const json::Value* index = item.Find("index");
        if (index && index->kind == json::Value::Kind::Number) row.index = index->text;
        else if (row.problem.empty()) row.problem = TrOr("index must be a number", GBK("index 应为数"));
        const json::Value* on = item.Find("on");
        if (on && on->kind == json::Value::Kind::Bool) row.on = on->boolean;
        else if (row.problem.empty()) row.problem = TrOr("on must be true or false", GBK("on 应为 true 或 false"));
        const json::Value* value = item.Find("value");
        if (!value) {
            if (row.problem.empty()) row.problem = TrOr("no value", GBK("缺少 value"));
        } else if (value->kind == json::Value::Kind::Number) {
            row.value = value->text;
        } else if (value->kind == json::Value::Kind::String) {
            row.value = value->text;   // "nan", "inf": what the export writes for them
        } else if (value->kind != json::Value::Kind::Null && row.problem.empty()) {
            row.problem = TrOr("value must be a number or null", GBK("value 应为数或 null"));
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

Table ReadTable(std::string_view text) {
    std::string_view body = text;
    if (body.substr(0, kBom.size()) == kBom) body.remove_prefix(kBom.size());
    // The content decides the format, not a file name: a first non-blank character { means JSON,
    // and everything else, empty text included, goes to the CSV reader.
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && body[first] == '{') return ReadJson(text);
    Table table = ReadCsv(body);
    return table;
}

// ------------------------------------------------------------------------------- import

// A whole number written as an integer ("1000") or as a decimal whose value is whole ("1000.0",
// "1E3"), as a spreadsheet's number format may write it; none for anything else.
std::optional<unsigned long long> WholeNumber(const std::string& text) {
    const char* const end = text.data() + text.size();
    unsigned long long v = 0;
    if (const auto r = std::from_chars(text.data(), end, v); r.ec == std::errc() && r.ptr == end) return v;
    double d = 0;
    const auto r = std::from_chars(text.data(), end, d, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(d) || d < 0 || d > 4294967295.0 ||
        std::floor(d) != d)
        return std::nullopt;
    return static_cast<unsigned long long>(d);
}

bool ParseIndex(const std::string& text, int& index) {
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be a number of at least 1: "", "0", "-3" and "2x" fail and leave index
    // untouched.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < 1) return false;
    index = v;
    return true;
}

// A number as a table gives it: the text itself, read both as the float that is stored and
// as the double that the window compares with the minimum.
struct Number {
    float stored = 0;
    double compared = 0;
};

enum class NumberRead { Ok, NotANumber, OutOfRange };

NumberRead ParseNumber(std::string text, Number& out) {
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    const char* end = text.data() + text.size();
    const auto f = std::from_chars(text.data(), end, out.stored);
    // Trailing characters make the text no number, even if its start was out of range: 1e60 is out
    // of range, 1e60x is not a number. The words nan and inf are accepted here and judged in
    // ReadValue.
    if (f.ptr != end || (f.ec != std::errc() && f.ec != std::errc::result_out_of_range) || text.empty())
        return NumberRead::NotANumber;
    if (f.ec == std::errc::result_out_of_range) return NumberRead::OutOfRange;
    const auto d = std::from_chars(text.data(), end, out.compared);
    // If the text cannot be read as a double, the comparison falls back to the stored float.
    if (d.ec != std::errc()) out.compared = out.stored;
    return NumberRead::Ok;
}

bool SameFloat(float a, double stored) {
    const float b = static_cast<float>(stored);
    if (std::isnan(a) && std::isnan(b)) return true;
    // Comparing bits tells 0 from -0, which == would not; NaNs were already treated as equal
    // above.
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// A row matched with its criterion, ready to be applied.
struct Change {
    const TableRow* row;
    const CriterionInfo* info;
    int index;
    int position;            // in the listing of the record's criteria
    CriterionState state;    // what the row asks for
    double compared;         // the value as read, for the minimum
};

bool IsTransformer(const CriterionInfo& info) { return info.section == Section::TRM && info.bit < 0; }

class Importer {
public:
    // The record must be the one that file is bound to, because changes are written through file
    // but checked and restored through record. The copy in original_ is taken here, before any
    // change.
    Importer(CQB3FDZFile& file, QB3_FDZ& record, CSCFFile& cfg)
        : file_(file), record_(record), cfg_(cfg), original_(record), seen_(CriterionCount(cfg), 0) {}

    ImportOutcome Run(std::string_view text, ImportChanges detail) {
        Table table = ReadTable(text);
        outcome_.problems = std::move(table.problems);
        std::vector<Change> changes;
        for (const TableRow& row : table.rows) {
            if (auto change = Match(row)) changes.push_back(*change);
        }
        // A group's transformer first: the start setting's minimum follows the transformer.
        std::stable_partition(changes.begin(), changes.end(), [](const Change& c) { return IsTransformer(*c.info); });
        // Every row is validated, also after a bad one, so that all of them are reported; the
        // record is put back below when any was bad.
        for (const Change& c : changes) Apply(c);
        if (outcome_.problems.empty()) {
            const std::string problem = RecordProblem(record_);
            if (!problem.empty()) {
                int line = 0;
                for (const Change& c : changes)
                    if (c.info->section == Section::CR) line = c.row->line;
                Problem(line, Format(TrOr("the settings after the import cannot be written to a settings file: %s", GBK("导入后的定值不能写入定值文件：%s")).c_str(), problem.c_str()));
            }
        }
        if (!outcome_.problems.empty()) {
            record_ = original_;
            std::stable_sort(outcome_.problems.begin(), outcome_.problems.end(),
                             [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
            return std::move(outcome_);
        }
        outcome_.changed = CountChanged(changes);
        if (detail == ImportChanges::List && outcome_.changed > 0)
            outcome_.changes = CompareCriteria(original_, record_, cfg_);
        return std::move(outcome_);
    }

private:
    void Problem(int line, std::string reason) { outcome_.problems.push_back({line, std::move(reason)}); }

    // The criteria whose state differs from the original record: those the rows set, and the
    // start setting of a group whose transformer changed (its element was recomputed).
    int CountChanged(const std::vector<Change>& changes) {
        const CriterionInfo& start = *FindCriterion(Section::TRM, "start");
        std::vector<std::pair<const CriterionInfo*, int>> touched;
        for (const Change& c : changes) {
            touched.emplace_back(c.info, c.index);
            // The start setting is examined even when no row names it, because it can change along
            // with the transformer.
            if (IsTransformer(*c.info)) touched.emplace_back(&start, c.index);
        }
        // Indexed by listing position, so a start setting that has its own row and also follows a
        // changed transformer is counted once.
        std::vector<char> counted(seen_.size(), 0);
        int changed = 0;
        for (const auto& [info, index] : touched) {
            char& done = counted[CriterionPosition(cfg_, *info, index)];
            if (done) continue;
            done = 1;
            const auto before = GetCriterion(original_, cfg_, *info, index);
            const auto after = GetCriterion(record_, cfg_, *info, index);
            // States are compared before and after, so a row that leaves the state as it was adds
            // 0.
            changed += before && after && StatesDiffer(*before, *after);
        }
        return changed;
    }

    // Finds the row's criterion and reads its fields; a row equal to the record gives nothing.
    std::optional<Change> Match(const TableRow& row) {
        if (!row.problem.empty()) return Problem(row.line, row.problem), std::nullopt;
        const std::optional<Section> section = SectionFromCode(row.section);
        const CriterionInfo* info = section ? FindCriterion(*section, row.criterion) : nullptr;
        int index = 0;
        if (!info || !ParseIndex(row.index, index)) {
            Problem(row.line, Format(TrOr("there is no criterion %s %s %s", GBK("没有判据 %s %s %s")).c_str(), Utf8ToGbk(row.section).c_str(),
                                     Utf8ToGbk(row.index).c_str(), Utf8ToGbk(row.criterion).c_str()));
            return std::nullopt;
        }
        const int position = CriterionPosition(cfg_, *info, index);
        const std::optional<CriterionState> found =
            position < 0 ? std::nullopt : GetCriterion(original_, cfg_, *info, index);
        if (!found) {
            Problem(row.line, Format(TrOr("the settings file has no criterion %s %d %s", GBK("定值文件中没有判据 %s %d %s")).c_str(), SectionCode(info->section), index,
                                     info->key));
            return std::nullopt;
        }
        const CriterionState& current = *found;
        int& seen = seen_[position];
        if (seen) {
            Problem(row.line, Format(TrOr("the same criterion as line %d", GBK("与第 %d 行是同一判据")).c_str(), seen));
            return std::nullopt;
        }
        seen = row.line;

        Change change{&row, info, index, position, current, 0};
        change.state.on = Switchless(*info) ? current.on : *row.on;
        if (info->section == Section::DG) {
            if (row.value) return Problem(row.line, TrOr("a digital channel's change of state has no threshold: value must be empty", GBK("开关量的变位启动没有定值，value 应为空"))), std::nullopt;
        } else if (!row.value) {
            return Problem(row.line, TrOr("no threshold", GBK("缺少定值"))), std::nullopt;
        } else if (!ReadValue(row, *info, current, change)) {
            return std::nullopt;
        }
        const bool same = change.state.on == current.on &&
                          (info->section == Section::DG ||
                           (WholeValued(*info) ? change.state.value == current.value
                                               : SameFloat(static_cast<float>(*change.state.value), *current.value)));
        if (same) return std::nullopt;

        if (!current.available && !IsTransformer(*info)) {
            Problem(row.line, TrOr("the recorder does not offer this criterion", GBK("记录器不提供这个判据")));
            return std::nullopt;
        }
        if (IsTransformer(*info)) {
            const auto eligible = EligibleTransformers(cfg_);
            const DWORD id = static_cast<DWORD>(*change.state.value);
            if (std::none_of(eligible.begin(), eligible.end(), [&](const EligibleTransformer& t) { return t.id == id; })) {
                Problem(row.line, Format(TrOr("the unit with the ID %u is not an eligible transformer", GBK("ID 为 %u 的单元不是可选的主变")).c_str(), unsigned(id)));
                return std::nullopt;
            }
        }
        return change;
    }

    bool ReadValue(const TableRow& row, const CriterionInfo& info, const CriterionState& current, Change& change) {
        const std::string& text = *row.value;
        const std::string gbkText = Utf8ToGbk(text);
        if (WholeValued(info)) {
            std::optional<unsigned long long> whole = WholeNumber(text);
            if (!whole || *whole > 0xFFFFFFFFull) {
                Problem(row.line, Format(TrOr("the value '%s' is not a whole number of 0 to 4294967295", GBK("定值“%s”不是 0 到 4294967295 的整数")).c_str(), gbkText.c_str()));
                return false;
            }
            change.state.value = static_cast<double>(*whole);
            change.compared = static_cast<double>(*whole);
            return true;
        }
        Number n;
        switch (ParseNumber(text, n)) {
        case NumberRead::NotANumber:
            Problem(row.line, Format(TrOr("the value '%s' is not a number", NotANumberMessage()).c_str(), gbkText.c_str()));
            return false;
        case NumberRead::OutOfRange:
            Problem(row.line, Format(TrOr("the value '%s' is beyond the range of a float", GBK("定值“%s”超出单精度浮点数的范围")).c_str(), gbkText.c_str()));
            return false;
        case NumberRead::Ok: break;
        }
        // What the file holds may be carried over as it is; nothing else that is not finite.
        if (!std::isfinite(n.stored) && !(current.value && SameFloat(n.stored, *current.value))) {
            Problem(row.line, Format(TrOr("the value '%s' is not a finite number", GBK("定值“%s”不是有限的数")).c_str(), gbkText.c_str()));
            return false;
        }
        change.state.value = static_cast<double>(n.stored);
        change.compared = n.compared;
        return true;
    }

    // Validates a change against the record as it now stands, as the page validates the cell,
    // and writes it.
    void Apply(const Change& c) {
        const CriterionInfo& info = *c.info;
        const int index = c.index;
        if (c.state.on && !Switchless(info)) {
            std::string refusal;
            if (info.section == Section::AC && IsAnalogPageCriterion(info.bit)) {
                const CHNL_STRUCT* ch = cfg_.GetAChnl(index - 1);
                const double minimum = AnalogMinimum(info.bit, record_.AC[index - 1], ch ? ch->dRated : 0.0);
                if (BelowMinimum(c.compared, minimum))
                    refusal = Format(HasTranslator() ? AnalogMinimumImportMessage(info.bit).c_str()
                                                     : AnalogMinimumMessage(info.bit).c_str(),
                                     ch ? FieldText(ch->szName).c_str() : "", c.compared, minimum);
            } else if (info.section == Section::TRM && info.bit == 0) {
                const double minimum = TrmStartMinimum(cfg_, record_.Trm_Id[index - 1]);
                if (BelowMinimum(c.compared, minimum))
                    refusal = Format(TrOr("[transformer group %d, longitudinal differential] the threshold %.3f may not be below %.3f.",
                                          TrmStartMinimumMessage()).c_str(),
                                     index, c.compared, minimum);
            }
            if (!refusal.empty()) return Problem(c.row->line, refusal);
        }
        switch (SetCriterion(file_, info, index, c.state)) {
        case SetResult::Done: break;
        case SetResult::NotAvailable: return Problem(c.row->line, TrOr("the recorder does not offer this criterion", GBK("记录器不提供这个判据")));
        case SetResult::UnknownCriterion: return Problem(c.row->line, TrOr("the settings file has no such criterion", GBK("定值文件中没有这个判据")));
        case SetResult::InvalidValue: return Problem(c.row->line, TrOr("the value cannot be written to this criterion", GBK("定值不能写入这个判据")));
        }
#if QB3FDZ_EARLIER_EDITION
        // This edition keeps the frequency in CR_Para[6] as well, as its control page does.
        if (info.section == Section::CR) record_.CR_Para[6] = record_.nContFreq;
#endif
    }

    CQB3FDZFile& file_;
    QB3_FDZ& record_;
    CSCFFile& cfg_;
    // Serves both as the state that rows are compared with and as the copy to restore, hence
    // const.
    const QB3_FDZ original_;
    std::vector<int> seen_;   // per criterion of the listing: the line that named it, 0 for none
    ImportOutcome outcome_;
};

}  // namespace

std::string ExportSettings(CQB3FDZFile& file, TableFormat format, const std::string& path) {
    const QB3_FDZ* record = file.FDZFile();
    CSCFFile* cfg = file.SCFFile();
    // Without a record or its configuration the result is an empty string, which differs from an
    // export without rows, as that still has its header.
    if (!record || !cfg) return {};
    const std::vector<CriterionSetting> settings = ListCriteria(*record, *cfg);
    std::vector<ExportRow> rows;
    rows.reserve(settings.size());
    // The names go to UTF-8 in one conversion; a GBK text holds no NUL to separate them.
    std::string names;
    for (const CriterionSetting& s : settings) {
        // Unavailable criteria are left out before both the row and its name are added, which
        // keeps the two in step.
        if (!s.state.available) continue;
        const std::optional<double> minimum = Minimum(s, *record, *cfg);
        rows.push_back({&s, {}, ValueText(s), minimum ? ShortestText(*minimum) : std::string()});
        names += s.name;
        names += '\0';
    }
    // The rows hold views into this string, so it must live until the export text is built.
    const std::string utf8 = GbkToUtf8(names);
    std::size_t at = 0;
    for (ExportRow& row : rows) {
        // Cuts the names apart in row order. For "A", NUL, "BC", NUL the first row takes position
        // 0 to 1 and the second starts at 2.
        const std::size_t end = std::min(utf8.find('\0', at), utf8.size());
        row.name = std::string_view(utf8).substr(at, end - at);
        at = end + 1;
    }
    return format == TableFormat::Csv ? ExportCsv(rows) : ExportJson(rows, *cfg, path);
}

ImportOutcome ImportSettings(CQB3FDZFile& file, std::string_view table, ImportChanges detail) {
    QB3_FDZ* record = file.FDZFile();
    CSCFFile* cfg = file.SCFFile();
    if (!record || !cfg) {
        ImportOutcome refused;
        refused.problems.push_back({0, TrOr("the settings file holds no settings", GBK("定值文件没有定值"))});
        return refused;
    }
    return Importer(file, *record, *cfg).Run(table, detail);
}

namespace {
// A system error as the import's messages give it (GBK): Chinese, unless a program's translator
// speaks another language.
std::string ReasonText(int error) {
    return HasTranslator() ? Utf8ToGbk(platform::ErrorText(error)) : platform::ChineseErrorText(error);
}
}  // namespace

bool ReadTableFile(const std::string& path, std::string& table, std::string& reason) {
    CFile f;
    CFileException err;
    if (!f.Open(path, CFile::modeRead, &err)) {
        reason = Format(TrOr("cannot be opened: %s", GBK("不能打开：%s")).c_str(), ReasonText(err.m_lOsError ? err.m_lOsError : EIO).c_str());
        return false;
    }
    try {
        table.clear();
        char buffer[65536];
        while (const UINT n = f.Read(buffer, sizeof buffer)) {
            if (table.size() + n > kMaxTableBytes) {
                f.Abort();
                reason = Format(TrOr("more than %zu bytes: not a settings table", GBK("超过 %zu 字节，不是定值表")).c_str(), kMaxTableBytes);
                return false;
            }
            table.append(buffer, n);
        }
    } catch (const CFileException& e) {
        f.Abort();
        reason = Format(TrOr("cannot be read: %s", GBK("不能读取：%s")).c_str(), ReasonText(e.m_lOsError ? e.m_lOsError : EIO).c_str());
        return false;
    }
    f.Abort();
    return true;
}

}  // namespace qb3fdz
