#include "filemodel/exchange.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <system_error>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "filemodel/json.h"
#include "filemodel/window_rules.h"

namespace qb3fdz {

std::optional<TableFormat> TableFormatFromName(std::string_view name) {
    if (name == "csv") return TableFormat::Csv;
    if (name == "json") return TableFormat::Json;
    return std::nullopt;
}

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Criteria without a switch of their own: the control parameter and a group's transformer.
bool Switchless(const CriterionInfo& info) {
    return info.section == Section::CR || (info.section == Section::TRM && info.bit < 0);
}
// Criteria whose value is a whole number rather than a stored float.
bool WholeValued(const CriterionInfo& info) { return Switchless(info); }

template <class T> std::string ShortestText(T value) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// ------------------------------------------------------------------------------ export

struct ExportRow {
    const CriterionSetting* setting;
    std::string value;     // empty: none
    std::string minimum;   // empty: none
};

std::string ValueText(const CriterionSetting& s) {
    if (!s.state.value) return {};
    if (WholeValued(*s.info)) return ShortestText(static_cast<unsigned long long>(*s.state.value));
    const float f = static_cast<float>(*s.state.value);   // a widened float: exact
    if (std::isnan(f)) return "nan";
    return ShortestText(f);
}

// The lowest value the window's page check accepts for the criterion, where it has one.
std::optional<double> Minimum(const CriterionSetting& s, const QB3_FDZ& r, CSCFFile& cfg) {
    if (s.info->section == Section::AC && IsAnalogPageCriterion(s.info->bit)) {
        const CHNL_STRUCT* ch = cfg.GetAChnl(s.index - 1);
        return AnalogMinimum(s.info->bit, r.AC[s.index - 1], ch ? ch->dRated : 0.0);
    }
    if (s.info->section == Section::TRM && s.info->bit == 0) return TrmStartMinimum(cfg, r.Trm_Id[s.index - 1]);
    return std::nullopt;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string ExportCsv(const std::vector<ExportRow>& rows) {
    std::string out(kBom);
    out += kCsvHeader;
    out += "\r\n";
    for (const ExportRow& row : rows) {
        const CriterionSetting& s = *row.setting;
        out += SectionCode(s.info->section);
        out += ',' + std::to_string(s.index) + ',' + s.info->key + ',' + CsvField(GbkToUtf8(s.name)) + ',' +
               CsvField(s.unit) + ',' + (s.state.available ? '1' : '0') + ',' + (s.state.on ? '1' : '0') + ',' +
               CsvField(row.value) + ',' + row.minimum + "\r\n";
    }
    return out;
}

// A value in JSON: a number, null for none, a string for what JSON numbers cannot hold.
std::string JsonNumber(const std::string& text) {
    if (text.empty()) return "null";
    if (text == "nan" || text == "inf" || text == "-inf") return json::Quote(text);
    return text;
}

std::string ExportJson(const std::vector<ExportRow>& rows, CSCFFile& cfg, const std::string& path) {
    const QB2FSCF_HEAD* head = cfg.GetHead();
    std::string out = "{\n  \"file\": " + json::Quote(path);
    out += ",\n  \"station\": " + json::Quote(head ? GbkToUtf8(FieldText(head->szStation)) : "");
    out += ",\n  \"recorder\": " + json::Quote(head ? GbkToUtf8(FieldText(head->szRecorder)) : "");
    out += ",\n  \"criteria\": [";
    const char* separator = "\n";
    for (const ExportRow& row : rows) {
        const CriterionSetting& s = *row.setting;
        out += separator;
        separator = ",\n";
        out += "    {\"section\": \"";
        out += SectionCode(s.info->section);
        out += "\", \"index\": " + std::to_string(s.index) + ", \"criterion\": \"" + s.info->key +
               "\", \"name\": " + json::Quote(GbkToUtf8(s.name)) + ", \"unit\": " + json::Quote(s.unit) +
               ", \"available\": " + (s.state.available ? "true" : "false") +
               ", \"on\": " + (s.state.on ? "true" : "false") + ", \"value\": " + JsonNumber(row.value) +
               ", \"minimum\": " + JsonNumber(row.minimum) + "}";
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
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const std::size_t e = text.find_last_not_of(" \t");
    return std::string(text.substr(b, e - b + 1));
}

std::optional<bool> OnFromText(const std::string& text) {
    if (text == "1") return true;
    if (text == "0") return false;
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "true") return true;    // spreadsheets may turn 1/0 into TRUE/FALSE
    if (lower == "false") return false;
    return std::nullopt;
}

// RFC 4180 records: fields separated by commas, records by CRLF or LF; a quoted field may hold
// commas, line breaks and doubled quotes. Each record remembers the line it starts on.
struct CsvRecord {
    int line;
    std::vector<std::string> fields;
};

bool SplitCsv(std::string_view text, std::vector<CsvRecord>& records, ImportProblem& problem) {
    std::size_t pos = 0;
    int line = 1;
    while (pos < text.size()) {
        CsvRecord rec{line, {}};
        std::string field;
        bool endOfRecord = false;
        while (!endOfRecord) {
            if (pos < text.size() && text[pos] == '"') {
                const int quoteLine = line;
                ++pos;
                for (;;) {
                    if (pos >= text.size()) {
                        problem = {quoteLine, GBK("引号没有结束")};
                        return false;
                    }
                    const char c = text[pos++];
                    if (c == '"') {
                        if (pos < text.size() && text[pos] == '"') {
                            field += '"';
                            ++pos;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') ++line;
                    field += c;
                }
                if (pos < text.size() && text[pos] != ',' && text[pos] != '\r' && text[pos] != '\n') {
                    problem = {line, GBK("引号结束后还有字符")};
                    return false;
                }
            } else {
                while (pos < text.size() && text[pos] != ',' && text[pos] != '\r' && text[pos] != '\n') {
                    if (text[pos] == '"') {
                        problem = {line, GBK("不带引号的项中有引号")};
                        return false;
                    }
                    field += text[pos++];
                }
            }
            rec.fields.push_back(std::move(field));
            field.clear();
            if (pos >= text.size()) {
                endOfRecord = true;
            } else if (text[pos] == ',') {
                ++pos;
            } else {
                if (text[pos] == '\r') ++pos;
                if (pos < text.size() && text[pos] == '\n') ++pos;
                ++line;
                endOfRecord = true;
            }
        }
        const bool blank = rec.fields.size() == 1 && Trim(rec.fields[0]).empty();
        if (!blank) records.push_back(std::move(rec));
    }
    return true;
}

Table ReadCsv(std::string_view text) {
    Table table;
    std::vector<CsvRecord> records;
    ImportProblem problem;
    if (!SplitCsv(text, records, problem)) {
        table.problems.push_back(problem);
        return table;
    }
    if (records.empty()) {
        table.problems.push_back({1, GBK("表格是空的")});
        return table;
    }
    // Columns by their header names: a spreadsheet may have moved them.
    const CsvRecord& header = records.front();
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < header.fields.size(); ++i) column.emplace(Trim(header.fields[i]), i);
    std::string missing;
    for (const char* name : {"section", "index", "criterion", "on", "value"})
        if (!column.count(name)) missing += std::string(missing.empty() ? "" : ", ") + name;
    if (!missing.empty()) {
        table.problems.push_back({header.line, Format(GBK("表头缺少 %s 列").c_str(), missing.c_str())});
        return table;
    }
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& rec = records[r];
        TableRow row;
        row.line = rec.line;
        if (rec.fields.size() != header.fields.size()) {
            row.problem = Format(GBK("有 %zu 项，表头有 %zu 项").c_str(), rec.fields.size(), header.fields.size());
            table.rows.push_back(std::move(row));
            continue;
        }
        auto field = [&](const char* name) { return Trim(rec.fields[column.at(name)]); };
        row.section = field("section");
        row.index = field("index");
        row.criterion = field("criterion");
        const std::string on = field("on");
        row.on = OnFromText(on);
        if (!row.on) row.problem = Format(GBK("on 应为 1 或 0，不是“%s”").c_str(), Utf8ToGbk(on).c_str());
        const std::string value = field("value");
        if (!value.empty()) row.value = value;
        table.rows.push_back(std::move(row));
    }
    return table;
}

Table ReadJson(std::string_view text) {
    Table table;
    json::Value doc;
    json::ParseError error;
    if (!json::Parse(text, doc, error)) {
        table.problems.push_back({error.line, Format(GBK("不是有效的 JSON：%s").c_str(), error.reason.c_str())});
        return table;
    }
    const json::Value* criteria = doc.kind == json::Value::Kind::Object ? doc.Find("criteria") : nullptr;
    if (!criteria || criteria->kind != json::Value::Kind::Array) {
        table.problems.push_back({doc.line, GBK("缺少 criteria 数组")});
        return table;
    }
    for (const json::Value& item : criteria->items) {
        TableRow row;
        row.line = item.line;
        if (item.kind != json::Value::Kind::Object) {
            row.problem = GBK("criteria 的每一项应为对象");
            table.rows.push_back(std::move(row));
            continue;
        }
        auto text = [&](const char* name, std::string& out) {
            const json::Value* v = item.Find(name);
            if (v && v->kind == json::Value::Kind::String) out = v->text;
            else if (row.problem.empty()) row.problem = Format(GBK("%s 应为文字").c_str(), name);
        };
        text("section", row.section);
        text("criterion", row.criterion);
        const json::Value* index = item.Find("index");
        if (index && index->kind == json::Value::Kind::Number) row.index = index->text;
        else if (row.problem.empty()) row.problem = GBK("index 应为数");
        const json::Value* on = item.Find("on");
        if (on && on->kind == json::Value::Kind::Bool) row.on = on->boolean;
        else if (row.problem.empty()) row.problem = GBK("on 应为 true 或 false");
        const json::Value* value = item.Find("value");
        if (!value) {
            if (row.problem.empty()) row.problem = GBK("缺少 value");
        } else if (value->kind == json::Value::Kind::Number) {
            row.value = value->text;
        } else if (value->kind == json::Value::Kind::String) {
            row.value = value->text;   // "nan", "inf": what the export writes for them
        } else if (value->kind != json::Value::Kind::Null && row.problem.empty()) {
            row.problem = GBK("value 应为数或 null");
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

Table ReadTable(std::string_view text) {
    std::string_view body = text;
    if (body.substr(0, kBom.size()) == kBom) body.remove_prefix(kBom.size());
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && body[first] == '{') return ReadJson(text);
    Table table = ReadCsv(body);
    return table;
}

// ------------------------------------------------------------------------------- import

bool ParseIndex(const std::string& text, int& index) {
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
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
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    const char* end = text.data() + text.size();
    const auto f = std::from_chars(text.data(), end, out.stored);
    if (f.ptr != end || (f.ec != std::errc() && f.ec != std::errc::result_out_of_range) || text.empty())
        return NumberRead::NotANumber;
    if (f.ec == std::errc::result_out_of_range) return NumberRead::OutOfRange;
    const auto d = std::from_chars(text.data(), end, out.compared);
    if (d.ec != std::errc()) out.compared = out.stored;
    return NumberRead::Ok;
}

bool SameFloat(float a, double stored) {
    const float b = static_cast<float>(stored);
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// A row matched with its criterion, ready to be applied.
struct Change {
    const TableRow* row;
    const CriterionSetting* current;
    CriterionState state;
    double compared;        // the value as read, for the minimum
};

class Importer {
public:
    Importer(CQB3FDZFile& file, QB3_FDZ& record, CSCFFile& cfg)
        : file_(file), record_(record), cfg_(cfg), before_(ListCriteria(record, cfg)) {
        for (const CriterionSetting& s : before_) byKey_.emplace(Key(s.info, s.index), &s);
    }

    ImportOutcome Run(std::string_view text) {
        const QB3_FDZ original = record_;
        Table table = ReadTable(text);
        outcome_.problems = std::move(table.problems);
        std::vector<Change> changes;
        std::map<std::pair<const CriterionInfo*, int>, int> seen;   // criterion -> line
        for (const TableRow& row : table.rows) {
            if (auto change = Match(row, seen)) changes.push_back(*change);
        }
        // A group's transformer first: the start setting's minimum follows the transformer.
        std::stable_partition(changes.begin(), changes.end(), [](const Change& c) {
            return c.current->info->section == Section::TRM && c.current->info->bit < 0;
        });
        // Every row is validated, also after a bad one, so that all of them are reported; the
        // record is put back below when any was bad.
        for (const Change& c : changes) Apply(c);
        if (outcome_.problems.empty()) {
            const std::string problem = RecordProblem(record_);
            if (!problem.empty()) {
                int line = 0;
                for (const Change& c : changes)
                    if (c.current->info->section == Section::CR) line = c.row->line;
                Problem(line, Format(GBK("导入后的定值不能写入定值文件：%s").c_str(), problem.c_str()));
            }
        }
        if (!outcome_.problems.empty()) {
            record_ = original;
            std::stable_sort(outcome_.problems.begin(), outcome_.problems.end(),
                             [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
            return std::move(outcome_);
        }
        outcome_.changes = CompareCriteria(before_, ListCriteria(record_, cfg_));
        return std::move(outcome_);
    }

private:
    static std::pair<const CriterionInfo*, int> Key(const CriterionInfo* info, int index) { return {info, index}; }

    void Problem(int line, std::string reason) { outcome_.problems.push_back({line, std::move(reason)}); }

    // Finds the row's criterion and reads its fields; a row equal to the record gives nothing.
    std::optional<Change> Match(const TableRow& row, std::map<std::pair<const CriterionInfo*, int>, int>& seen) {
        if (!row.problem.empty()) return Problem(row.line, row.problem), std::nullopt;
        const std::optional<Section> section = SectionFromCode(row.section);
        const CriterionInfo* info = section ? FindCriterion(*section, row.criterion) : nullptr;
        int index = 0;
        if (!info || !ParseIndex(row.index, index)) {
            Problem(row.line, Format(GBK("没有判据 %s %s %s").c_str(), Utf8ToGbk(row.section).c_str(),
                                     Utf8ToGbk(row.index).c_str(), Utf8ToGbk(row.criterion).c_str()));
            return std::nullopt;
        }
        const auto found = byKey_.find(Key(info, index));
        if (found == byKey_.end()) {
            Problem(row.line, Format(GBK("定值文件中没有判据 %s %d %s").c_str(), SectionCode(info->section), index,
                                     info->key));
            return std::nullopt;
        }
        const CriterionSetting& current = *found->second;
        if (const auto earlier = seen.find(Key(info, index)); earlier != seen.end()) {
            Problem(row.line, Format(GBK("与第 %d 行是同一判据").c_str(), earlier->second));
            return std::nullopt;
        }
        seen.emplace(Key(info, index), row.line);

        Change change{&row, &current, current.state, 0};
        change.state.on = Switchless(*info) ? current.state.on : *row.on;
        if (info->section == Section::DG) {
            if (row.value) return Problem(row.line, GBK("开关量的变位启动没有定值，value 应为空")), std::nullopt;
        } else if (!row.value) {
            return Problem(row.line, GBK("缺少定值")), std::nullopt;
        } else if (!ReadValue(row, *info, current, change)) {
            return std::nullopt;
        }
        const bool same = change.state.on == current.state.on &&
                          (info->section == Section::DG ||
                           (WholeValued(*info) ? change.state.value == current.state.value
                                               : SameFloat(static_cast<float>(*change.state.value),
                                                           *current.state.value)));
        if (same) return std::nullopt;

        if (!current.state.available && !(info->section == Section::TRM && info->bit < 0)) {
            Problem(row.line, GBK("记录器不提供这个判据"));
            return std::nullopt;
        }
        if (info->section == Section::TRM && info->bit < 0) {
            const auto eligible = EligibleTransformers(cfg_);
            const DWORD id = static_cast<DWORD>(*change.state.value);
            if (std::none_of(eligible.begin(), eligible.end(), [&](const EligibleTransformer& t) { return t.id == id; })) {
                Problem(row.line, Format(GBK("ID 为 %u 的单元不是可选的主变").c_str(), unsigned(id)));
                return std::nullopt;
            }
        }
        return change;
    }

    bool ReadValue(const TableRow& row, const CriterionInfo& info, const CriterionSetting& current, Change& change) {
        const std::string& text = *row.value;
        const std::string gbkText = Utf8ToGbk(text);
        if (WholeValued(info)) {
            unsigned long long v = 0;
            const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v > 0xFFFFFFFFull) {
                Problem(row.line, Format(GBK("定值“%s”不是 0 到 4294967295 的整数").c_str(), gbkText.c_str()));
                return false;
            }
            change.state.value = static_cast<double>(v);
            change.compared = static_cast<double>(v);
            return true;
        }
        Number n;
        switch (ParseNumber(text, n)) {
        case NumberRead::NotANumber:
            Problem(row.line, Format(GBK("定值“%s”不是数").c_str(), gbkText.c_str()));
            return false;
        case NumberRead::OutOfRange:
            Problem(row.line, Format(GBK("定值“%s”超出单精度浮点数的范围").c_str(), gbkText.c_str()));
            return false;
        case NumberRead::Ok: break;
        }
        // What the file holds may be carried over as it is; nothing else that is not finite.
        if (!std::isfinite(n.stored) && !(current.state.value && SameFloat(n.stored, *current.state.value))) {
            Problem(row.line, Format(GBK("定值“%s”不是有限的数").c_str(), gbkText.c_str()));
            return false;
        }
        change.state.value = static_cast<double>(n.stored);
        change.compared = n.compared;
        return true;
    }

    // Validates a change against the record as it now stands, as the page validates the cell,
    // and writes it.
    void Apply(const Change& c) {
        const CriterionInfo& info = *c.current->info;
        const int index = c.current->index;
        if (c.state.on && !Switchless(info)) {
            std::string refusal;
            if (info.section == Section::AC && IsAnalogPageCriterion(info.bit)) {
                const CHNL_STRUCT* ch = cfg_.GetAChnl(index - 1);
                const double minimum = AnalogMinimum(info.bit, record_.AC[index - 1], ch ? ch->dRated : 0.0);
                if (!(c.compared >= minimum))
                    refusal = Format(AnalogMinimumMessage(info.bit).c_str(),
                                     ch ? FieldText(ch->szName).c_str() : "", c.compared, minimum);
            } else if (info.section == Section::TRM && info.bit == 0) {
                const double minimum = TrmStartMinimum(cfg_, record_.Trm_Id[index - 1]);
                if (!(c.compared >= minimum))
                    refusal = Format(TrmStartMinimumMessage().c_str(), index, c.compared, minimum);
            }
            if (!refusal.empty()) return Problem(c.row->line, refusal);
        }
        switch (SetCriterion(file_, info, index, c.state)) {
        case SetResult::Done: break;
        case SetResult::NotAvailable: return Problem(c.row->line, GBK("记录器不提供这个判据"));
        case SetResult::UnknownCriterion: return Problem(c.row->line, GBK("定值文件中没有这个判据"));
        case SetResult::BadValue: return Problem(c.row->line, GBK("定值不能写入这个判据"));
        }
#if QB3FDZ_EARLIER_EDITION
        // This edition keeps the frequency in CR_Para[6] as well, as its control page does.
        if (info.section == Section::CR) record_.CR_Para[6] = record_.nContFreq;
#endif
    }

    CQB3FDZFile& file_;
    QB3_FDZ& record_;
    CSCFFile& cfg_;
    const std::vector<CriterionSetting> before_;
    std::map<std::pair<const CriterionInfo*, int>, const CriterionSetting*> byKey_;
    ImportOutcome outcome_;
};

}  // namespace

std::string ExportSettings(CQB3FDZFile& file, TableFormat format, const std::string& path) {
    const QB3_FDZ* record = file.FDZFile();
    CSCFFile* cfg = file.SCFFile();
    if (!record || !cfg) return {};
    const std::vector<CriterionSetting> settings = ListCriteria(*record, *cfg);
    std::vector<ExportRow> rows;
    rows.reserve(settings.size());
    for (const CriterionSetting& s : settings) {
        if (!s.state.available) continue;
        const std::optional<double> minimum = Minimum(s, *record, *cfg);
        rows.push_back({&s, ValueText(s), minimum ? ShortestText(*minimum) : std::string()});
    }
    return format == TableFormat::Csv ? ExportCsv(rows) : ExportJson(rows, *cfg, path);
}

ImportOutcome ImportSettings(CQB3FDZFile& file, std::string_view table) {
    QB3_FDZ* record = file.FDZFile();
    CSCFFile* cfg = file.SCFFile();
    if (!record || !cfg) return {{{0, GBK("定值文件没有定值")}}, {}};
    return Importer(file, *record, *cfg).Run(table);
}

bool ReadTableFile(const std::string& path, std::string& table, std::string& reason) {
    CFile f;
    CFileException err;
    if (!f.Open(path, CFile::modeRead, &err)) {
        reason = Format(GBK("不能打开：%s").c_str(), std::strerror(err.m_lOsError ? err.m_lOsError : EIO));
        return false;
    }
    try {
        table.clear();
        char buffer[65536];
        while (const UINT n = f.Read(buffer, sizeof buffer)) {
            if (table.size() + n > kMaxTableBytes) {
                f.Abort();
                reason = Format(GBK("超过 %zu 字节，不是定值表").c_str(), kMaxTableBytes);
                return false;
            }
            table.append(buffer, n);
        }
    } catch (const CFileException& e) {
        f.Abort();
        reason = Format(GBK("不能读取：%s").c_str(), std::strerror(e.m_lOsError ? e.m_lOsError : EIO));
        return false;
    }
    f.Abort();
    return true;
}

}  // namespace qb3fdz
