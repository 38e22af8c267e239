/*
 * Compares two stored settings records by first bringing each into the form a load gives it, then
 * handing both to the criterion comparison. One entry point returns the number of differences, the
 * other a text line for each, and both report failure when either record does not load. StoredForm
 * goes the opposite way, from a record in memory to the bytes a file holds.
 */
#include "history/changes.h"

#include <cstring>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>
#include <qb3fdz/text.h>


namespace qb3fdz::history {

namespace {

// A stored record as a load binds it: checked, nSampFreq repaired, CR_Para[3] in memory form.
bool MemoryForm(const std::vector<BYTE>& bytes, QB3_FDZ& rec) {
    CData data;
    CQB3FDZFile loaded;
    if (bytes.empty() || !data.Alloc(static_cast<DWORD>(bytes.size()))) return false;
    std::memcpy(data.Data(), bytes.data(), bytes.size());
    if (!loaded.Copy(&data) || !loaded.FDZFile()) return false;
    // The record is copied out because loaded, which owns it, ends with this function.
    std::memcpy(&rec, loaded.FDZFile(), sizeof rec);
    return true;
}

bool Differences(const std::vector<BYTE>& before, const std::vector<BYTE>& after, CSCFFile& config,
                 std::vector<CriterionDifference>& out) {
    QB3_FDZ a, b;
    if (!MemoryForm(before, a) || !MemoryForm(after, b)) return false;
    out = CompareCriteria(a, b, config);
    return true;
}

}  // namespace

int ChangedCriteria(const std::vector<BYTE>& before, const std::vector<BYTE>& after, CSCFFile& config) {
    QB3_FDZ a, b;
    // Failure is -1 because 0 already means that both records load and no criterion differs.
    if (!MemoryForm(before, a) || !MemoryForm(after, b)) return -1;
    return CountDifferences(a, b, config);
}

bool DifferenceLines(const Version& before, const Version& after, CSCFFile& config, std::vector<std::string>& lines) {
    std::vector<CriterionDifference> d;
    // Cleared before the comparison, so a failure leaves no lines from an earlier call.
    lines.clear();
    if (!Differences(before.content, after.content, config, d)) return false;
    for (const CriterionDifference& one : d) lines.push_back(FormatDifference(one));
    // The total comes last and is added even without differences, so two equal versions give one
    // line, with 0.
    lines.push_back(Format(GBK("共 %d 项不同").c_str(), static_cast<int>(d.size())));
    return true;
}

std::vector<BYTE> StoredForm(CQB3FDZFile& written) {
    const QB3_FDZ* rec = written.FDZFile();
    if (!rec) return {};
    QB3_FDZ stored;
    std::memcpy(&stored, rec, sizeof stored);
    // With 5 in CR_Para[2] and 7 in CR_Para[3], the stored value is 12. The sum is made in a copy,
    // so the object's own record keeps its 7.
    stored.CR_Para[3] += stored.CR_Para[2];
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&stored);
    return std::vector<BYTE>(bytes, bytes + sizeof stored);
}

}  // namespace qb3fdz::history
