// Code tables of the configuration. Rows are UTF-8 here and GBK once converted.
#include <qb3fdz/codes.h>

#include <array>
#include <map>
#include <vector>

#include <qb3fdz/text.h>

namespace qb3fdz {
namespace {

using Rows = std::vector<const char*>;   // index = code; nullptr or "" = empty row

// Returns one table's rows, built on the first call and kept until exit. A row's place in its list
// is its code, so new rows belong at the end: inserting one in the middle would shift the meaning
// of each later code.
const Rows& Utf8Rows(CodeTable table) {
    static const Rows kUnitKind = {"其他设备", "电压", "线路", "变压器", "发电机", "励磁机"};
    static const Rows kSecondaryKind = {"其他设备", "交流电压", "交流电流", "直流电压", "直流电流"};
    static const Rows kTrmKind = {"主变", "厂用变", "励磁变", "自藕变", "两卷变", "三卷变", ""};
    static const Rows kTrmSide = {"高压侧", "低压侧", "中压侧"};
    static const Rows kConnType = {"Ｙ 型", "Ｙg 型", "△-1 型", "△-11 型"};
    static const Rows kExciterKind = {"主励磁机", "副励磁机"};
    static const Rows kLineKind = {"线路", "旁路", "母联", "电铁线路(AB)", "电铁线路(BC)",
                                   "电铁线路(CA)", "两相线路(AB)", "两相线路(BC)", "两相线路(CA)"};
    static const Rows kGeneratorPos = {"机端", "中性点1分支", "中性点2分支", "中性点3分支", "中性点连线", "励磁"};
    static const Rows kTrmPos = {"高压侧", "低压侧", "中压侧", "中性点", "输出", "励磁"};
    static const Rows kLinePos = {"母线侧", "线路侧"};
    static const Rows kCompMode = {"0°补偿", "-30°补偿", "+30°补偿"};
    static const Rows kChnlType = {"空通道", "交流电压", "交流电流", "直流电压", "直流电流", "高频", "开关量"};
    static const Rows kMeasCode = [] {
        // These codes have gaps, so the rows are placed by number in 64 null slots, 0 to 63. Code
        // 11, for example, stays null and ends up as an empty name.
        Rows rows(64, nullptr);
        const std::pair<int, const char*> named[] = {
            {1, "Ua"}, {2, "Ub"}, {3, "Uc"}, {4, "3Uo"}, {5, "Ia"}, {6, "Ib"}, {7, "Ic"}, {8, "3Io"},
            {9, "中性点Un"}, {10, "中性点In"}, {16, "直流电压"}, {24, "直流电流"}, {32, "高频"},
            {33, "角度"}, {34, "频率"}, {35, "线电压"}, {36, "线电流"}, {40, "开关量"},
            {41, "A跳"}, {42, "B跳"}, {43, "C跳"}, {44, "三跳"}, {45, "重合闸"}, {46, "永跳"},
            {47, "相间"}, {48, "加速"}, {49, "接地"}, {50, "零序"}, {51, "收信"}, {52, "发信"},
            {53, "母差"}, {54, "I段"}, {55, "II段"}, {56, "III段"}, {57, "方向"}, {58, "单相跳"},
            {59, "差动"}, {60, "高压侧后备"}, {61, "中压侧后备"}, {62, "低压侧后备"}, {63, "其他"},
        };
        // The index is not checked: a named code above 63 needs a larger rows vector first.
        for (const auto& [code, name] : named) rows[code] = name;
        return rows;
    }();
    switch (table) {
    case CodeTable::UnitKind: return kUnitKind;
    case CodeTable::SecondaryKind: return kSecondaryKind;
    case CodeTable::TrmKind: return kTrmKind;
    case CodeTable::TrmSide: return kTrmSide;
    case CodeTable::ConnType: return kConnType;
    case CodeTable::ExciterKind: return kExciterKind;
    case CodeTable::LineKind: return kLineKind;
    case CodeTable::GeneratorPos: return kGeneratorPos;
    case CodeTable::TrmPos: return kTrmPos;
    case CodeTable::LinePos: return kLinePos;
    case CodeTable::CompMode: return kCompMode;
    case CodeTable::ChnlType: return kChnlType;
    case CodeTable::MeasCode: return kMeasCode;
    }
    // A value that matches no case gets a table without rows.
    static const Rows kNone;
    return kNone;
}

// Holds only while MeasCode is the last enumerator and the values run from 0 without gaps. A table
// added after it would fall outside the array that GbkRows builds and indexes.
constexpr int kTableCount = static_cast<int>(CodeTable::MeasCode) + 1;

// Each row as GBK, cut to the 16-byte row of the stored tables.
const std::vector<std::string>& GbkRows(CodeTable table) {
    // All tables are converted together on the first lookup. The array is const afterwards, so
    // references into it stay valid, and initialisation of a function-local static is thread-safe.
    static const std::array<std::vector<std::string>, kTableCount> kTables = [] {
        std::array<std::vector<std::string>, kTableCount> tables;
        for (int t = 0; t < kTableCount; ++t) {
            for (const char* row : Utf8Rows(static_cast<CodeTable>(t))) {
                // Declared inside the loop so that each row starts from zeros. A null row leaves
                // it that way but is still pushed, which keeps position and code equal.
                char field[16] = {};
                // Conversion comes before the cut because the 16 bytes count GBK text: "电铁线路(AB)"
                // takes 12 bytes in GBK, but 16 in UTF-8.
                if (row) SetFieldText(field, Utf8ToGbk(row));
                tables[t].push_back(FieldText(field));
            }
        }
        return tables;
    }();
    // Not range-checked, so table must be one of the enumerators.
    return kTables[static_cast<int>(table)];
}

}  // namespace

// The name comes back in GBK, so a caller that prints UTF-8 has to convert it. The reference is to
// static storage and may be kept.
const std::string& CodeName(CodeTable table, int code) {
    static const std::string kEmpty;
    const auto& rows = GbkRows(table);
    // TrmSide has three rows, so codes 0 to 2 give a name, while 3 or -1 gives the empty string.
    // An empty row gives the same result, so callers cannot tell an unnamed code from one out of
    // range.
    if (code < 0 || code >= static_cast<int>(rows.size())) return kEmpty;
    return rows[code];
}

// A switch rather than a row table, as the codes are sparse and do not follow the numbers in the
// names: 134 is D12 and 135 is D6. The names are ASCII, identical in GBK and UTF-8, so they skip
// the conversion. The result is a string literal, never null; an unknown code gives "".
const char* TrmConnName(int code) {
    switch (code) {
    case 101: return "Y";
    case 102: return "D";
    case 110: return "Y12";
    case 111: return "Y6";
    case 112: return "D1";
    case 113: return "D5";
    case 114: return "D7";
    case 115: return "D11";
    case 130: return "Y1";
    case 131: return "Y5";
    case 132: return "Y7";
    case 133: return "Y11";
    case 134: return "D12";
    case 135: return "D6";
    default: return "";
    }
}

}  // namespace qb3fdz
