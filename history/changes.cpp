#include "history/changes.h"

#include <cstring>

#include <qb3fdz/criteria.h>
#include <qb3fdz/history.h>
#include <qb3fdz/text.h>

#include "filemodel/fdzcheck.h"

namespace qb3fdz::history {

namespace {

// A stored record as a load binds it: checked, nSampFreq repaired, CR_Para[3] in memory form.
bool MemoryForm(const std::vector<BYTE>& bytes, QB3_FDZ& rec) {
    const FdzCheck c = CheckFdzImage(bytes.data(), static_cast<DWORD>(bytes.size()));
    if (c.rule != FdzRule::Valid) return false;
    std::memcpy(&rec, bytes.data(), sizeof rec);
    if (c.sampFreqRepaired) rec.nSampFreq = kRepairedSampFreq;
    rec.CR_Para[3] -= rec.CR_Para[2];
    return true;
}

bool Differences(const std::vector<BYTE>& before, const std::vector<BYTE>& after, CSCFFile& config,
                 std::vector<CriterionDifference>& out) {
    QB3_FDZ a, b;
    if (!MemoryForm(before, a) || !MemoryForm(after, b)) return false;
    out = CompareCriteria(ListCriteria(a, config), ListCriteria(b, config));
    return true;
}

}  // namespace

int ChangedCriteria(const std::vector<BYTE>& before, const std::vector<BYTE>& after, CSCFFile& config) {
    std::vector<CriterionDifference> d;
    return Differences(before, after, config, d) ? static_cast<int>(d.size()) : -1;
}

bool DifferenceLines(const Version& before, const Version& after, CSCFFile& config, std::vector<std::string>& lines) {
    std::vector<CriterionDifference> d;
    lines.clear();
    if (!Differences(before.content, after.content, config, d)) return false;
    for (const CriterionDifference& one : d) lines.push_back(FormatDifference(one));
    lines.push_back(Format(GBK("%d 项不同").c_str(), static_cast<int>(d.size())));
    return true;
}

}  // namespace qb3fdz::history
