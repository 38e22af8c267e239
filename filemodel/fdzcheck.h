// The load check of a settings record, kept in one place for CQB3FDZFile::CheckData and
// for the tools that must say which rule an image breaks.
#pragma once

#include <qb3fdz/export.h>

#include <vector>

#include <qb3fdz/records.h>

namespace qb3fdz {

enum class FdzRule {
    Valid,
    Size,          // the image is not exactly 6028 bytes
    NoData,        // the image has a length but no bytes
    Magic,         // szMagic is not "QB3XFDZFILE" with its NUL
    Version,       // wVersion below 5628
    AnalogDsps,    // nADSP not 1 to 6
    DigitalDsps,   // nDDSP above 8 (earlier edition: not 1 to 8)
    ContFreq,      // nContFreq neither 0 nor at least 800 (earlier edition: see CrPara)
    SampFreq,      // nSampFreq (as repaired) not a multiple of nContFreq
    CrPara,        // earlier edition: a control parameter or nContFreq outside its range or step
};

struct FdzCheck {
    FdzRule rule = FdzRule::Valid;
    // The stored nSampFreq is outside 800 to 20000 and is taken as 10000 (current edition).
    bool sampFreqRepaired = false;
    // Earlier edition, rule CrPara: the index of the failing CR_Para value, 7 for nContFreq.
    int crIndex = -1;
};

constexpr WORD kMinFdzVersion = 5628;
constexpr DWORD kRepairedSampFreq = 10000;

// Evaluates the load check on an image in stored form without changing it. The image is
// read only within length bytes.
QB3FDZ_INTERNAL_EXPORT FdzCheck CheckFdzImage(const BYTE* image, DWORD length);

// The range and step of CR_Para[index] (index 7: nContFreq) in the earlier edition's check.
struct FdzLimit {
    DWORD low, high, step;
};
QB3FDZ_INTERNAL_EXPORT FdzLimit EarlierEditionLimit(int index);

// A threshold that is not a finite number (NaN or infinite) while its criterion is
// available: no recorder can start on it. Not part of the load check, which stored files
// pass as they are; the tools and the window refuse such a record.
struct NonFiniteThreshold {
    enum Section { Frequency, Analog, Transformer } section;
    int index;       // analog channel (from 0) or transformer group (0, 1); 0 for frequency
    int criterion;   // analog: bit k of MSKA, the value fVal[k]; frequency: bit 0 rate, 1 high,
                     // 2 low; transformer: 0 (fStart)
    float value;
};
QB3FDZ_INTERNAL_EXPORT std::vector<NonFiniteThreshold> NonFiniteThresholds(const QB3_FDZ& record);

}  // namespace qb3fdz
