// What the settings window accepts for a criterion: the lowest value of a switched-on
// criterion with the message for a value below it, and the transformers a differential group
// may belong to. The pages and the import of settings from a table both use these, so a file
// can only receive what the window itself would accept.
#pragma once

#include <qb3fdz/export.h>

#include <optional>
#include <string>
#include <vector>

#include <qb3fdz/records.h>

class CSCFFile;

namespace qb3fdz {

// The factor of the channel's rated value in the change criterion's minimum, by the entry's
// measurement code byCode.
QB3FDZ_INTERNAL_EXPORT double StepChangeFactor(int code);

// Whether bit (0 to 15) of an AC entry is a criterion that the analog-channel page shows and
// validates (the bits 0x0F0F).
bool IsAnalogPageCriterion(int bit);

// The minimum of criterion bit of an AC entry whose channel has the rated value rated.
// Only for the bits of IsAnalogPageCriterion.
QB3FDZ_INTERNAL_EXPORT double AnalogMinimum(int bit, const FDZ_AC_STRUCT& entry, double rated);

// Whether a threshold is below its minimum as the record holds both: a float. A threshold
// stored at its minimum (0.01 A as the float 0.0099999998) is not below it; NaN always is.
inline bool BelowMinimum(double value, double minimum) {
    return !(static_cast<float>(value) >= static_cast<float>(minimum));
}

// The refusal of a value below AnalogMinimum, in GBK: a format with the channel's name
// (%s), the value and the minimum (two doubles).
QB3FDZ_INTERNAL_EXPORT const std::string& AnalogMinimumMessage(int bit);
// The same refusal as an import gives it in a program with a translator (fdz): the message in
// the user's language, the criterion's own text kept.
QB3FDZ_INTERNAL_EXPORT std::string AnalogMinimumImportMessage(int bit);

// The minimum of a transformer group's start setting: 0.01 × the rated value of its reference
// channel (the A phase of its first branch); 0 when the record names no such channel.
QB3FDZ_INTERNAL_EXPORT double TrmStartMinimum(CSCFFile& cfg, const QB3C_FDZ_TRM_Id& rec);

// The refusal of a start setting below TrmStartMinimum, in GBK: a format with the group
// number (%d, 1 or 2), the value and the minimum (two doubles).
QB3FDZ_INTERNAL_EXPORT const std::string& TrmStartMinimumMessage();

// A transformer that a differential group may belong to: a transformer unit (type1 3) whose
// computed element is available (bit 0 of MSKA). defaults is that computed element.
struct EligibleTransformer {
    DWORD id;
    std::string name;   // GBK
    QB3C_FDZ_TRM_Id defaults;
};
// The eligible transformers of a configuration, in configuration order.
QB3FDZ_INTERNAL_EXPORT std::vector<EligibleTransformer> EligibleTransformers(CSCFFile& cfg);

// The number a typed threshold (GBK) stands for, when the text is wholly one decimal number:
// an optional sign, digits with at most one point, an optional exponent. Full-width digits,
// point, plus and minus (as an input method gives them) read as their ASCII forms, and spaces
// around the number are ignored. Anything else ("3,5", "2.5V", "1.2.3", "abc", "nan", an empty
// text) is no number: nullopt. A number too large for a double is an infinity of its sign.
QB3FDZ_INTERNAL_EXPORT std::optional<double> ReadTypedNumber(const std::string& gbk);

// The refusal of a text that is not a number, in GBK, the same words wherever a value is
// typed or imported: a format with the text (%s).
QB3FDZ_INTERNAL_EXPORT const std::string& NotANumberMessage();

// Why a record in memory form would be refused by the load check of a settings file or holds
// a threshold that is not a number, in GBK ("采样频率 3000 Hz 不是连续记录采样频率 1600 Hz 的
// 整数倍"), or empty when it is sound. The window applies, and an import writes, only a record
// that the module itself can read back and a recorder can use.
QB3FDZ_INTERNAL_EXPORT std::string RecordProblem(const QB3_FDZ& record);

}  // namespace qb3fdz
