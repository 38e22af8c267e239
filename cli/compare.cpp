// fdz compare A.fdz B.fdz [--format text|csv|json] [--tolerance X]: the criteria whose
// settings differ between two settings files. Exit 0 alike, 1 different, 2 a file cannot be
// read or the call is wrong.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/text.h>

#include "cli/commands.h"
#include "cli/compare.h"
#include "platform/messages.h"
#include "cli/load.h"
#include "cli/output.h"
#include "filemodel/exchange.h"
#include "filemodel/json.h"

namespace fdz {
namespace {

using qb3fdz::CriterionDifference;
using qb3fdz::CriterionSetting;
using qb3fdz::GbkToUtf8;
using qb3fdz::NameDifference;
using qb3fdz::Tr;

// Whether nothing at all is at path (a configuration that is there but unreadable is not missing).
bool Missing(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string ValueNumber(const CriterionSetting& s) {
    return s.state.value ? qb3fdz::ExactValueText(*s.info, *s.state.value) : std::string();
}

// ------------------------------------------------------------------------------- CSV

void PutCsv(const std::vector<CriterionDifference>& diffs) {
    Put("section,index,criterion,name,unit,a_available,a_on,a_value,b_available,b_on,b_value\n");
    for (const CriterionDifference& d : diffs) {
        std::string row = std::string(qb3fdz::SectionCode(d.info->section)) + "," + std::to_string(d.index) + "," +
                          d.info->key + ",";
        qb3fdz::AppendCsvField(row, GbkToUtf8(d.name));
        row += ",";
        qb3fdz::AppendCsvField(row, d.unit);
        for (const CriterionSetting* s : {&d.a, &d.b})
            row += std::string(",") + (s->state.available ? "1" : "0") + "," + (s->state.on ? "1" : "0") + "," +
                   ValueNumber(*s);
        Put(row + "\n");
    }
}

// ------------------------------------------------------------------------------ JSON

std::string JsonSide(const CriterionSetting& s) {
    // JSON has no NaN or infinity: such a stored value is written as null.
    const bool number = s.state.value && std::isfinite(*s.state.value);
    return std::string("{\"available\": ") + (s.state.available ? "true" : "false") +
           ", \"on\": " + (s.state.on ? "true" : "false") + ", \"value\": " + (number ? ValueNumber(s) : "null") + "}";
}

void PutJson(const std::string& a, const std::string& b, const std::vector<NameDifference>& names,
             const std::vector<CriterionDifference>& diffs) {
    Put("{\"a\": " + qb3fdz::json::Quote(a) + ", \"b\": " + qb3fdz::json::Quote(b) + ",\n \"names\": [");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const NameDifference& n = names[i];
        Put(std::string(i ? ",\n  " : "\n  ") + "{\"section\": \"" + qb3fdz::SectionCode(n.section) +
            "\", \"index\": " + std::to_string(n.index) +
            ", \"a\": " + (n.a ? qb3fdz::json::Quote(GbkToUtf8(*n.a)) : "null") +
            ", \"b\": " + (n.b ? qb3fdz::json::Quote(GbkToUtf8(*n.b)) : "null") + "}");
    }
    Put("],\n \"differences\": [");
    for (std::size_t i = 0; i < diffs.size(); ++i) {
        const CriterionDifference& d = diffs[i];
        Put(std::string(i ? ",\n  " : "\n  ") + "{\"section\": \"" + qb3fdz::SectionCode(d.info->section) +
            "\", \"index\": " + std::to_string(d.index) + ", \"criterion\": \"" + d.info->key +
            "\", \"name\": " + qb3fdz::json::Quote(GbkToUtf8(d.name)) + ", \"unit\": " + qb3fdz::json::Quote(d.unit) +
            ", \"a\": " + JsonSide(d.a) + ", \"b\": " + JsonSide(d.b) + "}");
    }
    Put("]}\n");
}

}  // namespace

std::optional<Output> OutputFromName(const std::string& name) {
    if (name.empty() || name == "text") return Output::Text;
    if (name == "csv") return Output::Csv;
    if (name == "json") return Output::Json;
    return std::nullopt;
}

void PutComparison(Output output, const std::string& a, const std::string& b,
                   const std::vector<NameDifference>& names, const std::vector<CriterionDifference>& diffs) {
    switch (output) {
    case Output::Text:
        for (const NameDifference& n : names) Put(GbkToUtf8(qb3fdz::FormatNameDifference(n)) + "\n");
        for (const CriterionDifference& d : diffs) Put(GbkToUtf8(qb3fdz::FormatDifference(d)) + "\n");
        Put(GbkToUtf8(qb3fdz::Format(GBK("共 %zu 项不同").c_str(), diffs.size())) + "\n");
        break;
    case Output::Csv:
        // The table stays one table: different channel names go to the error stream.
        for (const NameDifference& n : names)
            std::fprintf(stderr, "%s\n", GbkToUtf8(qb3fdz::FormatNameDifference(n)).c_str());
        PutCsv(diffs);
        break;
    case Output::Json: PutJson(a, b, names, diffs); break;
    }
}

int CmdCompare(const Call& call) {
    const Args& paths = call.Operands();
    const std::string& format = call.Value("--format");
    const Output output = OutputFromName(format).value_or(Output::Text);   // the parser checked the word
    double tolerance = 0.0;
    if (call.Has("--tolerance")) {
        const std::string& value = call.Value("--tolerance");
        char* end = nullptr;
        tolerance = std::strtod(value.c_str(), &end);
        if (*end != '\0' || !std::isfinite(tolerance) || tolerance < 0)
            return call.Usage(qb3fdz::Format(Tr("the tolerance '%s' is not a number of 0 or more"), value.c_str()));
    }
    if (output != Output::Text) KeepOutputUtf8();   // CSV and JSON are UTF-8 files

    // Without --config each file is read with the configuration next to it; where only one of
    // them has one (a copy of the settings file made for the comparison), both are read with it.
    std::string configA = ConfigOf(call, paths[0]), configB = ConfigOf(call, paths[1]);
    if (!call.Has("--config")) {
        const bool hasA = !Missing(configA), hasB = !Missing(configB);
        if (hasA != hasB) {
            const std::string& missing = hasA ? configB : configA;
            const std::string& used = hasA ? configA : configB;
            std::fprintf(stderr, Tr("fdz compare: %s does not exist; %s is read with %s\n"), missing.c_str(),
                         (hasA ? paths[1] : paths[0]).c_str(), used.c_str());
            (hasA ? configB : configA) = used;
        }
    }
    CQB3FDZFile a, b;
    std::vector<std::string> lines;
    if (!Load(paths[0], configA, a, lines) || !Load(paths[1], configB, b, lines)) {
        for (const std::string& line : lines) std::fprintf(stderr, Tr("fdz compare: %s\n"), line.c_str());
        return 2;
    }
    const std::vector<NameDifference> names = qb3fdz::CompareChannelNames(*a.SCFFile(), *b.SCFFile());
    const std::vector<CriterionDifference> diffs = qb3fdz::CompareCriteria(a, b, tolerance);

    PutComparison(output, paths[0], paths[1], names, diffs);
    return names.empty() && diffs.empty() ? 0 : 1;   // the output is checked where it is written
}

}  // namespace fdz
