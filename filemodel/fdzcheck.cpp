/*
 * Judges a settings image against a fixed sequence of rules and stops at the first one broken, so
 * the result names one rule even when several fail. The tests work on a local copy taken once
 * length and pointer are known to be good, and a needed repair is only flagged for the caller to
 * carry out. The build switch selects which rules apply after the analog count. A separate scan of
 * an already bound record gathers every non-finite threshold instead of stopping at the first.
 */
#include "filemodel/fdzcheck.h"

#include <cmath>
#include <cstring>

namespace qb3fdz {

namespace {
constexpr FdzLimit kEarlierLimits[8] = {
    {60000, 2400000, 1000}, {1000, 10000, 500}, {40, 1000, 20},   {240, 31000, 20},
    {1000, 5000, 500},      {1000, 1800000, 1000}, {1000, 10000, 500}, {0, 10000, 500},
};

// Both bounds are inclusive and the step counts from zero, not from low: with {40, 1000, 20}, 60
// passes but 50 fails. A step of 0 would divide by zero.
[[maybe_unused]] bool Within(DWORD v, const FdzLimit& l) { return v >= l.low && v <= l.high && v % l.step == 0; }
}  // namespace

FdzLimit EarlierEditionLimit(int index) { return index >= 0 && index < 8 ? kEarlierLimits[index] : FdzLimit{0, 0, 1}; }

FdzCheck CheckFdzImage(const BYTE* image, DWORD length) {
    FdzCheck c;
    // Length is tested before the pointer, so a null image of length 0 reports Size, not NoData.
    if (length != kSettingsRecordSize) {
        c.rule = FdzRule::Size;
        return c;
    }
    if (!image) {
        c.rule = FdzRule::NoData;
        return c;
    }
    QB3_FDZ r;
    std::memcpy(&r, image, sizeof r);
    // The magic is compared with its NUL; what follows the NUL is not part of it.
    static const char kMagic[] = "QB3XFDZFILE";
    static_assert(sizeof kMagic == 12 && sizeof r.szMagic == 12);
    if (std::memcmp(r.szMagic, kMagic, sizeof kMagic) != 0) {
        c.rule = FdzRule::Magic;
        return c;
    }
    if (r.wVersion < kMinFdzVersion) {
        c.rule = FdzRule::Version;
        return c;
    }
    if (r.nADSP < 1 || r.nADSP > 6) {
        c.rule = FdzRule::AnalogDsps;
        return c;
    }
#if QB3FDZ_EARLIER_EDITION
    if (r.nDDSP < 1 || r.nDDSP > 8) {
        c.rule = FdzRule::DigitalDsps;
        return c;
    }
    // CR_Para[3] is checked in its stored form, the sum with CR_Para[2].
    const DWORD values[8] = {r.CR_Para[0], r.CR_Para[1], r.CR_Para[2], r.CR_Para[3],
                             r.CR_Para[4], r.CR_Para[5], r.CR_Para[6], r.nContFreq};
    for (int i = 0; i < 8; ++i) {
        if (!Within(values[i], kEarlierLimits[i])) {
            c.rule = FdzRule::CrPara;
            c.crIndex = i;
            return c;
        }
    }
#else
    if (r.nDDSP > 8) {
        c.rule = FdzRule::DigitalDsps;
        return c;
    }
    // With nContFreq 0 the sampling frequency is not examined, and sampFreqRepaired stays false
    // whatever it holds.
    if (r.nContFreq != 0) {
        if (r.nContFreq < 800) {
            c.rule = FdzRule::ContFreq;
            return c;
        }
        DWORD samp = r.nSampFreq;
        if (samp < 800 || samp > 20000) {
            c.sampFreqRepaired = true;
            samp = kRepairedSampFreq;
        }
        // The repaired value is what counts: a stored 0 with nContFreq 3000 fails, since 10000 %
        // 3000 is 1000, and the result then carries the repair flag too.
        if (samp % r.nContFreq != 0) {
            c.rule = FdzRule::SampFreq;
            return c;
        }
    }
#endif
    return c;
}

std::vector<NonFiniteThreshold> NonFiniteThresholds(const QB3_FDZ& record) {
    std::vector<NonFiniteThreshold> found;
    // The order must follow the bits of FQ_MSKA, because k serves as both bit number and array
    // index.
    const float frequency[3] = {record.FQ_Rate, record.FQ_High, record.FQ_Low};
    for (int k = 0; k < 3; ++k)
        if ((record.FQ_MSKA >> k & 1) && !std::isfinite(frequency[k]))
            found.push_back({NonFiniteThreshold::Frequency, 0, k, frequency[k]});
    for (int i = 0; i < 96; ++i) {
        const FDZ_AC_STRUCT& ac = record.AC[i];
        for (int k = 0; k < 12; ++k)
            if ((ac.MSKA >> k & 1) && !std::isfinite(ac.fVal[k]))
                found.push_back({NonFiniteThreshold::Analog, i, k, ac.fVal[k]});
    }
    for (int g = 0; g < 2; ++g)
        if ((record.Trm_Id[g].MSKA & 1) && !std::isfinite(record.Trm_Id[g].fStart))
            found.push_back({NonFiniteThreshold::Transformer, g, 0, record.Trm_Id[g].fStart});
    return found;
}

}  // namespace qb3fdz
