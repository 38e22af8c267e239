/*
 * Computes the lowest threshold the settings accept, builds the texts that refuse a lower one,
 * lists the transformer units a group may use, and explains why a whole record is unacceptable.
 * For an analog criterion, one bit number selects both the minimum and its message, so the two
 * switch on the same numbering. The message functions return printf formats that the caller still
 * has to fill in. RecordProblem stands apart from the minimums: it runs the image check first and
 * looks for non-finite thresholds only when that passes, reporting one problem at a time.
 */
#include "filemodel/window_rules.h"

#include <cmath>
#include <cstring>

#include <qb3fdz/criteria.h>
#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "platform/messages.h"

#include "filemodel/fdzcheck.h"

namespace qb3fdz {

// A factor of 0 gives the change criterion a minimum of 0. A code without a case counts the full
// rated value, the strictest factor here.
double StepChangeFactor(int code) {
    switch (code) {
    case 0: case 16: case 24: case 32: return 0.0;
    case 1: case 2: case 3: case 35: return 0.05;
    case 4: return 0.06;
    case 5: case 6: case 7: case 8: case 36: return 0.1;
    default: return 1.0;
    }
}

// The range test has to come before the shift, which is undefined for a negative or too large
// count. The mask admits bits 0 to 3 and 8 to 11.
bool IsAnalogPageCriterion(int bit) { return bit >= 0 && bit < 16 && ((0x0F0Fu >> bit) & 1u); }

// With a rated value of 5 and byCode 5, bit 0 gives 5 × 0.1 × 0.2 = 0.1 and bits 1 and 2 give
// 0.05. fabs keeps a negative rated value from producing a negative minimum.
double AnalogMinimum(int bit, const FDZ_AC_STRUCT& entry, double rated) {
    switch (bit) {
    case 0: return std::fabs(rated * StepChangeFactor(entry.byCode) * 0.2);
    case 1: case 2: return std::fabs(rated * 0.01);
    case 3: case 8: case 9: return 0.1;
    default: return 0.0;
    }
}

// The table is built on the first call and kept, so the returned reference stays valid.
const std::string& AnalogMinimumMessage(int bit) {
    static const std::vector<std::string> formats = [] {
        std::vector<std::string> f(16);
        for (int k = 0; k < 16; ++k) {
            const CriterionInfo* info = IsAnalogPageCriterion(k) ? AcCriterion(k) : nullptr;
            if (!info) continue;
            // The three limits of the channel's own quantity show four decimals.
            std::string number = k < 3 ? "%.4f" : "%.3f";
            // Doubled because the text is itself a format: the caller's formatting turns it into
            // one percent sign.
            if (info->unit == UnitKind::Percent) number += "%%";
            f[k] = GBK("%s 的 ") + info->pageText + GBK(" 定值 ") + number + GBK(" 不能小于 ") + number + GBK("。");
        }
        return f;
    }();
    // Slots off the page stay empty, so such a bit borrows the text of bit 11.
    return formats[IsAnalogPageCriterion(bit) ? bit : 11];
}

// Formatting happens twice. This pass turns %%s into %s for the channel name and inserts the
// number formats untouched, so bit 0 leaves one %s and two %.4f for the caller.
std::string AnalogMinimumImportMessage(int bit) {
    const int k = IsAnalogPageCriterion(bit) ? bit : 11;
    const CriterionInfo* info = AcCriterion(k);
    std::string number = k < 3 ? "%.4f" : "%.3f";
    if (info && info->unit == UnitKind::Percent) number += "%%";
    std::string text;   // the criterion's text, its '%' doubled for the format
    for (const char c : info ? info->pageText : std::string()) text.append(c == '%' ? 2 : 1, c);
    return Format(Utf8ToGbk(Tr("%%s: the %s threshold %s may not be below %s.")).c_str(), text.c_str(),
                  number.c_str(), number.c_str());
}

double TrmStartMinimum(CSCFFile& cfg, const QB3C_FDZ_TRM_Id& rec) {
    // 255 marks an unset channel and must not be looked up.
    const CHNL_STRUCT* ch = rec.K[0].IA_Chnl == 255 ? nullptr : cfg.GetAChnl(rec.K[0].IA_Chnl);
    return 0.01 * (ch ? ch->dRated : 0.0);
}

const std::string& TrmStartMinimumMessage() { return GBK("【第%d组主变纵向电流差动】定值 %.3f 不能小于 %.3f。"); }

std::vector<EligibleTransformer> EligibleTransformers(CSCFFile& cfg) {
    std::vector<EligibleTransformer> out;
    const int units = cfg.GetCount(1);
    const auto* unit = static_cast<const UNIT1_STRUCT*>(cfg.GetUnit(1));
    for (int u = 0; unit && u < units; ++u) {
        if (unit[u].type1 != 3) continue;
        EligibleTransformer t{unit[u].ID, FieldText(unit[u].szName), {}};
        // The element has to be computed before its MSKA can be tested.
        cfg.TrmFdzId_Init(unit[u].ID, &t.defaults);
        if (t.defaults.MSKA & 1) out.push_back(std::move(t));
    }
    return out;
}

// Works on a copy, since the image check expects the stored form: CR_Para[2] = 100 and CR_Para[3]
// = 50 in memory become 100 and 150.
std::string RecordProblem(const QB3_FDZ& record) {
    QB3_FDZ stored;
    std::memcpy(&stored, &record, sizeof stored);
    stored.CR_Para[3] += stored.CR_Para[2];   // the stored form carries the sum
    const FdzCheck c = CheckFdzImage(reinterpret_cast<const BYTE*>(&stored), sizeof stored);
    switch (c.rule) {
    case FdzRule::Valid: break;
    case FdzRule::AnalogDsps:
        return Format(TrOr("the analog DSP count %u is not 1 to 6", GBK("模拟量DSP数 %u 不在 1 到 6 之间")).c_str(), unsigned(stored.nADSP));
    case FdzRule::DigitalDsps:
#ifdef QB3FDZ_EARLIER_EDITION
        return Format(TrOr("the digital DSP count %u is not 1 to 8", GBK("开关量DSP数 %u 不在 1 到 8 之间")).c_str(), unsigned(stored.nDDSP));
#else
        return Format(TrOr("the digital DSP count %u is above 8", GBK("开关量DSP数 %u 超过 8")).c_str(), unsigned(stored.nDDSP));
#endif
    case FdzRule::ContFreq:
        return Format(TrOr("the continuous recording frequency %u Hz must be 0 or at least 800 Hz", GBK("连续记录采样频率 %u Hz 应为 0 或不低于 800 Hz")).c_str(), unsigned(stored.nContFreq));
    case FdzRule::SampFreq:
        // When the check reports a repaired sampling frequency, the message quotes that
        // replacement, not the record's own value.
        return Format(TrOr("the sampling frequency %u Hz is not a multiple of the continuous recording frequency %u Hz", GBK("采样频率 %u Hz 不是连续记录采样频率 %u Hz 的整数倍")).c_str(),
                      unsigned(c.sampFreqRepaired ? kRepairedSampFreq : stored.nSampFreq),
                      unsigned(stored.nContFreq));
    case FdzRule::CrPara: {
        const FdzLimit lim = EarlierEditionLimit(c.crIndex);
        const std::string name = c.crIndex == 7 ? TrOr("the continuous recording frequency", GBK("连续记录采样频率")) : Format("CR_Para[%d]", c.crIndex);
        return Format(TrOr("%s must be %u to %u in steps of %u", GBK("%s 应在 %u 到 %u 之间并为 %u 的整数倍")).c_str(), name.c_str(), unsigned(lim.low),
                      unsigned(lim.high), unsigned(lim.step));
    }
    default: return TrOr("the settings record is incomplete", GBK("定值记录不完整"));
    }
    // No recorder can start on a threshold that is not a number.
    const std::vector<NonFiniteThreshold> bad = NonFiniteThresholds(record);
    if (bad.empty()) return {};
    const NonFiniteThreshold& t = bad.front();
    switch (t.section) {
    case NonFiniteThreshold::Frequency: {
        const CriterionInfo* info = FqCriterion(t.criterion);
        return Format(TrOr("the threshold of %s is not a valid number", GBK("%s的定值不是有效数字")).c_str(), info ? info->pageText.c_str() : "");
    }
    case NonFiniteThreshold::Analog: {
        const CriterionInfo* info = AcCriterion(t.criterion);
        const std::string name = info ? info->pageText : Format("fVal[%d]", t.criterion);
        // The English text swaps the arguments by position, so both languages share one argument
        // order.
        return Format(TrOr("the %2$s threshold of analog channel %1$d is not a valid number", GBK("第 %d 个模拟量通道的%s定值不是有效数字")).c_str(), t.index + 1, name.c_str());
    }
    case NonFiniteThreshold::Transformer:
        return Format(TrOr("the longitudinal differential threshold of transformer group %d is not a valid number", GBK("第 %d 组主变纵向电流差动定值不是有效数字")).c_str(), t.index + 1);
    }
    // Reached only for a section outside the three cases; an empty result would pass the record as
    // sound.
    return TrOr("the settings record is incomplete", GBK("定值记录不完整"));
}

}  // namespace qb3fdz
