// Export of the settings as CSV and JSON tables and their import, on the sample station: the
// table's form, round trips that change nothing, the forms a spreadsheet may give back, and
// each kind of bad row.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/text.h>

#include "filemodel/exchange.h"
#include "differential/trm_station.h"
#include "filemodel/window_rules.h"
#include "support/settings_record.h"

namespace {

using qb3fdz::ExportSettings;
using qb3fdz::ImportOutcome;
using qb3fdz::ImportSettings;
using qb3fdz::TableFormat;

class Exchange : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Load(file)); }

    // Static and with its own parameter so that a test can load a second, independent object. The
    // configuration is read before the settings, and the last term makes sure a record is really
    // bound.
    static bool Load(CQB3FDZFile& f) {
        const std::string dir = QB3FDZ_SAMPLE_DIR;
        return f.ReadSCF(dir + "/station.scff") && f.ReadFile(dir + "/station.fdz") && f.FDZFile();
    }
    // The record in its memory form, padding included, so two results are equal only when no byte
    // differs.
    std::string Bytes() { return std::string(reinterpret_cast<const char*>(file.FDZFile()), sizeof(QB3_FDZ)); }
    std::string Csv() { return ExportSettings(file, TableFormat::Csv, "station.fdz"); }
    std::string Json() { return ExportSettings(file, TableFormat::Json, "station.fdz"); }

    // A table of the file's own settings: accepted, and the record stays as it was.
    void ExpectImportChangesNothing(const std::string& table) {
        const std::string before = Bytes();
        const ImportOutcome o = ImportSettings(file, table);
        EXPECT_TRUE(o.Accepted()) << qb3fdz::GbkToUtf8(o.problems.empty() ? "" : o.problems[0].reason);
        EXPECT_EQ(o.changed, 0);
        EXPECT_TRUE(Bytes() == before);
    }

    // The reasons of an import that must fail, and the record must stay as it was.
    std::vector<std::pair<int, std::string>> Refusals(const std::string& table) {
        const std::string before = Bytes();
        const ImportOutcome o = ImportSettings(file, table);
        EXPECT_FALSE(o.Accepted());
        EXPECT_TRUE(Bytes() == before) << "a refused import changed the record";
        std::vector<std::pair<int, std::string>> out;
        for (const auto& p : o.problems) out.emplace_back(p.line, qb3fdz::GbkToUtf8(p.reason));
        return out;
    }

    CQB3FDZFile file;
};

// The CSV lines without the byte-order mark, split at CRLF.
std::vector<std::string> Lines(const std::string& csv) {
    std::vector<std::string> out;
    std::size_t pos = csv.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (pos < csv.size()) {
        const std::size_t end = csv.find("\r\n", pos);
        // When no CRLF is left, end is npos and substr cuts the oversized count to the rest of the
        // text.
        out.push_back(csv.substr(pos, end - pos));
        // A text that ends in CRLF sets pos to its size here, so no empty last line is added and
        // entry i stays file line i + 1.
        pos = end == std::string::npos ? csv.size() : end + 2;
    }
    return out;
}

// Splits at commas without regard to quotes, so it fits only rows whose fields hold neither commas
// nor quotes, as in the unedited sample.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, ',')) out.push_back(f);
    // getline yields nothing after a final comma. A digital row ending in 1,, would give eight
    // fields; the empty one added here makes the nine.
    if (!line.empty() && line.back() == ',') out.emplace_back();
    return out;
}

// The table with field column of the row that starts with prefix set to value.
std::string SetField(const std::string& csv, const std::string& prefix, int column, const std::string& value) {
    // Needs the CRLF in front, so the header cannot match and a prefix is not found in the middle
    // of a row. The callers' prefixes end in a comma, which keeps DG,3, from matching a channel
    // 30.
    const std::size_t at = csv.find("\r\n" + prefix);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no row " << prefix;
        return csv;
    }
    const std::size_t start = at + 2, end = csv.find("\r\n", start);
    std::vector<std::string> f = Fields(csv.substr(start, end - start));
    f.at(column) = value;
    std::string line;
    // The fields are joined raw, without quoting. A value such as 3,5x therefore becomes two
    // fields and the row ten long, which one of the refusal cases relies on.
    for (std::size_t i = 0; i < f.size(); ++i) line += (i ? "," : "") + f[i];
    return csv.substr(0, start) + line + csv.substr(end);
}

// The line number of the row that starts with prefix (the header is line 1).
int LineOf(const std::string& csv, const std::string& prefix) {
    const std::vector<std::string> lines = Lines(csv);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i + 1);
    // 0 means no such row. Callers that index with the result minus one need the row to exist.
    return 0;
}

// The next search starts behind the inserted text, so that text is not searched again and the loop
// ends even if to contains from. from must not be empty: an empty one matches at every step and
// the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Columns counted from 0 in the header order, so on is the seventh field and value the eighth.
constexpr int kOn = 6, kValue = 7;

TEST_F(Exchange, CsvHasTheHeaderAndOneRowPerOfferedCriterion) {
    const std::string csv = Csv();
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF" "section,index,criterion,name,unit,available,on,value,minimum\r\n", 0), 0u);
    const std::vector<std::string> lines = Lines(csv);
    std::size_t offered = 0;
    for (const qb3fdz::CriterionSetting& s : qb3fdz::ListCriteria(file)) offered += s.state.available;
    EXPECT_EQ(lines.size(), 1 + offered);
    EXPECT_EQ(lines[1].rfind("CR,1,cont_freq,", 0), 0u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(Fields(lines[i]).size(), 9u) << lines[i];
        EXPECT_EQ(Fields(lines[i])[5], "1") << lines[i];
    }

    // Channel 1's change threshold: the fewest digits that read back to the stored float.
    const std::vector<std::string> change = Fields(lines[LineOf(csv, "AC,1,change,") - 1]);
    const float stored = file.FDZFile()->AC[0].fVal[0];
    // Bit patterns are compared, so reading the text back must give the identical float, not
    // merely a near one.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(change[kValue].c_str(), nullptr)),
              std::bit_cast<std::uint32_t>(stored));
    EXPECT_EQ(change[kValue], "2.887");
    EXPECT_EQ(change[4], "V");
    // Its minimum is the page's, exactly.
    CSCFFile& cfg = *file.SCFFile();
    // Read as a double and compared without tolerance. Index 0 is channel 1, as the tables count
    // channels from 1.
    EXPECT_EQ(std::strtod(change[8].c_str(), nullptr),
              qb3fdz::AnalogMinimum(0, file.FDZFile()->AC[0], cfg.GetAChnl(0)->dRated));
    // Digital channels have no value and no minimum; the sequence criteria no minimum.
    const std::vector<std::string> dg = Fields(lines[LineOf(csv, "DG,1,") - 1]);
    EXPECT_EQ(dg[kValue], "");
    EXPECT_EQ(dg[8], "");
}

TEST_F(Exchange, QuotedFieldsAndJsonTextsCarryAnyName) {
    // A channel name with a comma, quotes and a line break.
    qb3fdz::SetFieldText(file.SCFFile()->GetAChnl(0)->szName, qb3fdz::Utf8ToGbk("Ⅰ母,\"Ua\"\n"));
    const std::string csv = Csv();
    EXPECT_NE(csv.find("\r\nAC,1,change,\"Ⅰ母,\"\"Ua\"\"\n  突变量\",V,"), std::string::npos);
    EXPECT_NE(Json().find("\"name\": \"Ⅰ母,\\\"Ua\\\"\\n  突变量\""), std::string::npos);
    for (const std::string& table : {csv, Json()}) ExpectImportChangesNothing(table);
}

// A name a spreadsheet would evaluate is exported as text: a leading apostrophe in the CSV
// (JSON keeps it as it is); number columns are never prefixed, and the table imports back
// without a change.
TEST_F(Exchange, ANameThatLooksLikeAFormulaIsExportedAsText) {
    const struct {
        const char* name;
        const char* cell;   // the CSV field of AC,1,change
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")  突变量\""},
        {"+1+1", "'+1+1  突变量"},
        {"-2+3", "'-2+3  突变量"},
        {"@SUM(A1)", "'@SUM(A1)  突变量"},
        {"\tUa", "'\tUa  突变量"},
        {"\rUa", "\"'\rUa  突变量\""},
        {"Ua=1", "Ua=1  突变量"},   // only the first character counts
    };
    {
        QB3_FDZ* rec = file.FDZFile();
        const float kept = rec->AC[0].fVal[0];
        rec->AC[0].fVal[0] = -1.5f;   // a negative number stays a number
        EXPECT_NE(Csv().find("\r\nAC,1,change,Ⅰ母Ua  突变量,V,1,1,-1.5,"), std::string::npos) << Csv().substr(0, 300);
        rec->AC[0].fVal[0] = kept;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qb3fdz::SetFieldText(file.SCFFile()->GetAChnl(0)->szName, qb3fdz::Utf8ToGbk(c.name));
        const std::string csv = Csv();
        EXPECT_NE(csv.find("\r\nAC,1,change," + std::string(c.cell) + ",V,"), std::string::npos) << csv.substr(0, 400);
        EXPECT_EQ(Json().find("\"name\": \"'"), std::string::npos);
        for (const std::string& table : {csv, Json()}) ExpectImportChangesNothing(table);
    }
}

TEST_F(Exchange, AFilesOwnTableChangesNothingInEveryFormASpreadsheetGivesBack) {
    const std::string csv = Csv();
    const std::string lf = Replace(csv, "\r\n", "\n");
    const std::string quoted = Replace(csv, ",V,", ",\"V\",");
    const std::string noBom = csv.substr(3);
    // Columns moved, 1/0 as TRUE/FALSE, spaces around the fields, a blank line at the end.
    std::string moved;
    for (const std::string& line : Lines(csv)) {
        std::vector<std::string> f = Fields(line);
        // The header's own entry here is the word on, so it passes both tests unchanged.
        if (f[kOn] == "1") f[kOn] = "TRUE";
        if (f[kOn] == "0") f[kOn] = "FALSE";
        // Value comes first, and the name, unit, available and minimum columns are dropped, so the
        // import must find columns by their header names and do without those four.
        moved += f[7] + " , " + f[0] + "," + f[1] + "," + f[2] + "," + f[6] + "\r\n";
    }
    moved += "\r\n";
    for (const std::string& table : {csv, lf, quoted, noBom, moved, Json()}) {
        const std::string before = Bytes();
        const ImportOutcome o = ImportSettings(file, table);
        ASSERT_TRUE(o.Accepted()) << o.problems[0].line << ": " << qb3fdz::GbkToUtf8(o.problems[0].reason);
        EXPECT_EQ(o.changed, 0);
        EXPECT_TRUE(Bytes() == before);
    }
}

TEST_F(Exchange, CsvAndJsonGiveTheSameRecord) {
    std::string csv = Csv();
    csv = SetField(csv, "AC,1,change,", kValue, "3.5");
    // Flips the switch from whatever the sample holds, so this edit counts as a change in either
    // state.
    csv = SetField(csv, "AC,2,rms_high,", kOn, Fields(Lines(csv)[LineOf(csv, "AC,2,rms_high,") - 1])[kOn] == "1" ? "0" : "1");
    csv = SetField(csv, "DG,3,", kOn, "0");
    csv = SetField(csv, "TRM,1,start,", kValue, "0.75");

    std::string json = Json();
    // Replaces the first from that follows the row's opening text. from must be what this row
    // really holds, or a later row would be edited instead. The ASSERTs leave only the lambda, not
    // the test.
    auto edit = [&](const std::string& row, const std::string& from, const std::string& to) {
        const std::size_t at = json.find(row);
        ASSERT_NE(at, std::string::npos) << row;
        const std::size_t field = json.find(from, at);
        ASSERT_NE(field, std::string::npos) << row << from;
        json.replace(field, from.size(), to);
    };
    edit("\"AC\", \"index\": 1, \"criterion\": \"change\"", "\"value\": 2.887", "\"value\": 3.5");
    // AC[1] is channel 2, and bit value 2 of MSKB is the switch of rms_high. Its state selects the
    // text to look for.
    const bool on = file.FDZFile()->AC[1].MSKB & 2;
    edit("\"AC\", \"index\": 2, \"criterion\": \"rms_high\"", on ? "\"on\": true" : "\"on\": false",
         on ? "\"on\": false" : "\"on\": true");
    edit("\"DG\", \"index\": 3,", "\"on\": true", "\"on\": false");
    // Built from the stored float by ExactValueText, so the text matches the exported one without
    // a number written here.
    const std::string start = "\"value\": " + qb3fdz::ExactValueText(*qb3fdz::FindCriterion(qb3fdz::Section::TRM, "start"),
                                                                      file.FDZFile()->Trm_Id[0].fStart);
    edit("\"TRM\", \"index\": 1, \"criterion\": \"start\"", start, "\"value\": 0.75");

    CQB3FDZFile other;
    ASSERT_TRUE(Load(other));
    const ImportOutcome fromCsv = ImportSettings(file, csv, qb3fdz::ImportChanges::List);
    const ImportOutcome fromJson = ImportSettings(other, json);
    ASSERT_TRUE(fromCsv.Accepted()) << qb3fdz::GbkToUtf8(fromCsv.problems[0].reason);
    ASSERT_TRUE(fromJson.Accepted()) << qb3fdz::GbkToUtf8(fromJson.problems[0].reason);
    EXPECT_EQ(fromCsv.changed, 4);
    EXPECT_EQ(fromCsv.changes.size(), 4u);
    EXPECT_EQ(fromJson.changed, 4);
    EXPECT_EQ(std::memcmp(file.FDZFile(), other.FDZFile(), sizeof(QB3_FDZ)), 0);
    EXPECT_EQ(file.FDZFile()->AC[0].fVal[0], 3.5f);
    // Digital channel 3 is bit 2, so its mask is 1 << 2 = 4.
    EXPECT_EQ(file.FDZFile()->DG[0].MSKB & 4, 0u);
    EXPECT_EQ(file.FDZFile()->DG[0].MSKC, file.FDZFile()->DG[0].MSKB);   // the two masks stay equal
    EXPECT_EQ(file.FDZFile()->Trm_Id[0].fStart, 0.75f);
}

TEST_F(Exchange, EveryBadRowIsNamedWithItsLineAndNothingChanges) {
    const std::string csv = Csv();
    // A criterion the recorder does not offer on channel 1.
    std::string unavailable;
    for (const qb3fdz::CriterionSetting& s : qb3fdz::ListCriteria(file))
        if (s.info->section == qb3fdz::Section::AC && s.index == 1 && !s.state.available) unavailable = s.info->key;
    ASSERT_FALSE(unavailable.empty());
    const int channels = file.SCFFile()->GetHead()->wAChnlCount;
    const std::string cutJson = Json().substr(0, 400);
    const std::string add = "AC," + std::to_string(channels + 1) + ",change,x,V,1,1,1,\r\n";

    const struct {
        const char* what;
        std::string table;
        int line;
        std::string reason;
    } cases[] = {
        {"below the page's minimum", SetField(csv, "AC,1,change,", kValue, "-1"), LineOf(csv, "AC,1,change,"),
         "Ⅰ母Ua 的 突变量 定值 -1.0000 不能小于 0.5774。"},
        {"harmonic below its minimum", SetField(SetField(csv, "AC,1,h3,", kOn, "1"), "AC,1,h3,", kValue, "0.05"),
         LineOf(csv, "AC,1,h3,"),
         "不能小于 0.100%"},
        {"not a number", SetField(csv, "AC,1,change,", kValue, "3,5x"), LineOf(csv, "AC,1,change,"), "有 10 项"},
        {"text for a number", SetField(csv, "AC,1,change,", kValue, "abc"), LineOf(csv, "AC,1,change,"), "不是数"},
        {"beyond a float", SetField(csv, "AC,1,change,", kValue, "1e39"), LineOf(csv, "AC,1,change,"),
         "超出单精度浮点数的范围"},
        {"infinite", SetField(csv, "AC,1,change,", kValue, "inf"), LineOf(csv, "AC,1,change,"), "不是有限的数"},
        {"no value", SetField(csv, "AC,1,change,", kValue, ""), LineOf(csv, "AC,1,change,"), "缺少定值"},
        {"on neither 1 nor 0", SetField(csv, "AC,1,change,", kOn, "yes"), LineOf(csv, "AC,1,change,"), "on 应为 1 或 0"},
        {"a value for a digital channel", SetField(csv, "DG,1,", kValue, "1"), LineOf(csv, "DG,1,"), "value 应为空"},
        {"unknown criterion", SetField(csv, "AC,1,change,", 2, "chnage"), LineOf(csv, "AC,1,change,"),
         "没有判据 AC 1 chnage"},
        {"a channel the file does not have", csv + add, static_cast<int>(Lines(csv).size()) + 1,
         "定值文件中没有判据 AC " + std::to_string(channels + 1) + " change"},
        {"not offered", csv + "AC,1," + unavailable + ",x,V,1,1,1,\r\n", static_cast<int>(Lines(csv).size()) + 1,
         "记录器不提供这个判据"},
        {"twice", csv + Lines(csv)[5] + "\r\n", static_cast<int>(Lines(csv).size()) + 1, "与第 6 行是同一判据"},
        {"transformer start below its minimum", SetField(csv, "TRM,1,start,", kValue, "0.001"),
         LineOf(csv, "TRM,1,start,"), "【第1组主变纵向电流差动】定值 0.001 不能小于"},
        {"a unit that is no eligible transformer", SetField(csv, "TRM,1,transformer,", kValue, "999999"),
         LineOf(csv, "TRM,1,transformer,"), "ID 为 999999 的单元不是可选的主变"},
        {"a frequency the record cannot load", SetField(csv, "CR,1,", kValue, "700"), LineOf(csv, "CR,1,"),
         "导入后的定值不能写入定值文件"},
        {"a fractional frequency", SetField(csv, "CR,1,", kValue, "1000.5"), LineOf(csv, "CR,1,"), "整数"},
        {"an open quote", csv + "AC,1,change,\"x,V,1,1,1,\r\n", static_cast<int>(Lines(csv).size()) + 1,
         "引号没有结束"},
        {"a header without the value column", Replace(csv, "on,value,minimum", "on,val,minimum"), 1,
         "表头缺少 value 列"},
        {"JSON that is cut off", cutJson, 1 + static_cast<int>(std::count(cutJson.begin(), cutJson.end(), '\n')),
         "不是有效的 JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto refusals = Refusals(c.table);
        ASSERT_EQ(refusals.size(), 1u) << (refusals.size() > 1 ? refusals[1].second : "");
        EXPECT_EQ(refusals[0].first, c.line);
        EXPECT_NE(refusals[0].second.find(c.reason), std::string::npos) << refusals[0].second;
    }

    // Several bad rows: every one is reported, in line order.
    std::string many = SetField(csv, "AC,2,change,", kValue, "-2");
    many = SetField(many, "AC,1,change,", kValue, "-1");
    many = SetField(many, "AC,3,rms_high,", kOn, "2");
    const auto refusals = Refusals(many);
    // The three refusals are of different kinds: two thresholds below the minimum and a switch
    // that is neither 1 nor 0. They still come out in the order of the table.
    ASSERT_EQ(refusals.size(), 3u);
    EXPECT_EQ(refusals[0].first, LineOf(csv, "AC,1,change,"));
    EXPECT_EQ(refusals[1].first, LineOf(csv, "AC,2,change,"));
    EXPECT_EQ(refusals[2].first, LineOf(csv, "AC,3,rms_high,"));
}

TEST_F(Exchange, ASwitchedOffCriterionIsNotHeldToItsMinimum) {
    std::string csv = SetField(Csv(), "AC,1,change,", kOn, "0");
    // With the switch at 1 the same -1 is refused; here it is stored as given.
    csv = SetField(csv, "AC,1,change,", kValue, "-1");
    const ImportOutcome o = ImportSettings(file, csv, qb3fdz::ImportChanges::List);
    ASSERT_TRUE(o.Accepted());
    // Switch and value both change, yet they belong to one criterion and count once.
    EXPECT_EQ(o.changed, 1);
    ASSERT_EQ(o.changes.size(), 1u);
    EXPECT_EQ(file.FDZFile()->AC[0].fVal[0], -1.0f);
    EXPECT_EQ(file.FDZFile()->AC[0].MSKB & 1, 0);
    EXPECT_EQ(qb3fdz::GbkToUtf8(qb3fdz::FormatDifference(o.changes[0])), "Ⅰ母Ua  突变量  2.887(V) 投入 → -1.000(V) 退出");
}

}  // namespace

namespace {

TEST_F(Exchange, TheContinuousRecordingFrequencyIsImportedAsTheControlPageStoresIt) {
    // A spreadsheet's number format may write a whole number as a decimal.
    for (const char* text : {"2000", "2000.0", "2E3", "2.000e+03", "20000e-1"}) {
        SCOPED_TRACE(text);
        CQB3FDZFile copy;
        ASSERT_TRUE(copy.Copy(&file));
        const ImportOutcome o = ImportSettings(copy, SetField(Csv(), "CR,1,", kValue, text));
        ASSERT_TRUE(o.Accepted()) << qb3fdz::GbkToUtf8(o.problems[0].reason);
        EXPECT_EQ(o.changed, 1);
        EXPECT_EQ(copy.FDZFile()->nContFreq, 2000u);
#if QB3FDZ_EARLIER_EDITION
        EXPECT_EQ(copy.FDZFile()->CR_Para[6], 2000u);   // this edition keeps it there as well
#endif
    }
    // What is not a whole number of 0 to 4294967295 stays refused, however it is written.
    for (const char* text : {"2000.5", "2.0005E3", "-1E3", "1E10", "4294967296", "nan", "inf", "1e", "0x7d0", "2 000"}) {
        const ImportOutcome o = ImportSettings(file, SetField(Csv(), "CR,1,", kValue, text));
        ASSERT_EQ(o.problems.size(), 1u) << text;
        EXPECT_NE(qb3fdz::GbkToUtf8(o.problems[0].reason).find("不是 0 到 4294967295 的整数"), std::string::npos)
            << text << ": " << qb3fdz::GbkToUtf8(o.problems[0].reason);
    }
}

// A threshold at its minimum as the window takes it (compared as the floats the record holds)
// goes out in a table and comes back in unchanged: on a channel rated 35 V the r.m.s. high
// limit's minimum is 0.35000000000000003, and the window's 0.35 is written out as "0.35".
TEST_F(Exchange, AThresholdAtItsMinimumGoesOutAndComesBackIn) {
    CHNL_STRUCT* ch = file.SCFFile()->GetAChnl(0);
    ASSERT_NE(ch, nullptr);
    ch->dRated = 35;
    QB3_FDZ& r = *file.FDZFile();
    ASSERT_TRUE(r.AC[0].MSKA & 0x0002);
    const double minimum = qb3fdz::AnalogMinimum(1, r.AC[0], ch->dRated);
    ASSERT_LT(0.35, minimum);
    r.AC[0].fVal[1] = 0.35f;
    r.AC[0].MSKB |= 0x0002;
    ASSERT_FALSE(qb3fdz::BelowMinimum(r.AC[0].fVal[1], minimum)) << "the window takes it";
    const std::string csv = Csv();
    ASSERT_NE(csv.find(",0.35,"), std::string::npos);
    ExpectImportChangesNothing(csv);
    // into a file that holds another value (as a proposal is checked against the current file)
    for (const std::string& table : {csv, Json()}) {
        r.AC[0].fVal[1] = 1.0f;
        const ImportOutcome o = ImportSettings(file, table);
        EXPECT_TRUE(o.Accepted()) << qb3fdz::GbkToUtf8(o.problems.empty() ? "" : o.problems[0].reason);
        EXPECT_EQ(o.changed, 1);
        EXPECT_EQ(file.FDZFile()->AC[0].fVal[1], 0.35f);
    }
    // and what is below the minimum as a float is still refused
    EXPECT_EQ(Refusals(SetField(csv, "AC,1,rms_high,", kValue, "0.3499")).size(), 1u);
}

}  // namespace

namespace {

// Two eligible transformers whose reference channels are rated 5 A and 1 A: the start
// setting's minimum follows the group's transformer, which an import may change.
TEST(ExchangeTransformer, AGroupTakesAnotherEligibleTransformerAndItsMinimum) {
    trmtest::Station s(2);
    const DWORD five = s.AddTransformer(2, {1, 220}, {}, {11, 10.5}, 100, 0, "五安主变");
    s.AddBranch(five, 140, 120, 10, 5);
    s.AddBranch(five, 150, 1200, 10, 5);
    const DWORD one = s.AddTransformer(2, {1, 220}, {}, {11, 10.5}, 100, 0, "一安主变");
    s.AddBranch(one, 140, 120, 10, 1);
    s.AddBranch(one, 150, 1200, 10, 1);
    s.scf.Update();
    ASSERT_EQ(qb3fdz::EligibleTransformers(s.scf).size(), 2u);

    CQB3FDZFile file;
    ASSERT_TRUE(file.SCFFile()->Copy(&s.scf));
    QB3_FDZ rec = qb3fdz::test::ValidSettings(2, 1);
    // Group 1 starts on the 5 A transformer and the second slot is blanked, so the table's TRM
    // rows come from a known state.
    rec.Trm_Id[0] = s.Id(five);
    CSCFFile::BlankTrmId(&rec.Trm_Id[1]);
    ASSERT_TRUE(qb3fdz::test::BindSettings(file, rec));
    const std::string csv = ExportSettings(file, TableFormat::Csv, "t.fdz");
    ASSERT_NE(csv.find("\r\nTRM,1,start,"), std::string::npos) << csv;
    const std::string toOne = SetField(csv, "TRM,1,transformer,", kValue, std::to_string(one));

    // 0.03 A is below the 5 A transformer's minimum (0.05) but not the 1 A one's (0.01).
    const ImportOutcome moved = ImportSettings(file, SetField(toOne, "TRM,1,start,", kValue, "0.03"));
    ASSERT_TRUE(moved.Accepted()) << qb3fdz::GbkToUtf8(moved.problems[0].reason);
    // The transformer row and the start row count as one change each, and the start is judged by
    // the transformer the same table brings in, not by the one stored before.
    EXPECT_EQ(moved.changed, 2);
    EXPECT_EQ(file.FDZFile()->Trm_Id[0].UID, one);
    EXPECT_EQ(file.FDZFile()->Trm_Id[0].fStart, 0.03f);

    // Puts the record back to the 5 A transformer after the accepted import.
    ASSERT_TRUE(qb3fdz::test::BindSettings(file, rec));
    const ImportOutcome low = ImportSettings(file, SetField(toOne, "TRM,1,start,", kValue, "0.005"));
    ASSERT_EQ(low.problems.size(), 1u);
    EXPECT_EQ(qb3fdz::GbkToUtf8(low.problems[0].reason), "【第1组主变纵向电流差动】定值 0.005 不能小于 0.010。");
    // The new transformer was valid by itself, but one bad row holds back the whole table.
    EXPECT_EQ(file.FDZFile()->Trm_Id[0].UID, five);
}

}  // namespace
