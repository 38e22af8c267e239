// What differs between two versions of a settings file, by the criterion comparison.
#pragma once

#include <qb3fdz/export.h>

#include <string>
#include <vector>

#include <qb3fdz/platform.h>

class CQB3FDZFile;
class CSCFFile;

namespace qb3fdz::history {

// The number of criteria that differ between the stored records before and after, over the
// file's configuration; -1 when either is not a settings record that loads.
int ChangedCriteria(const std::vector<BYTE>& before, const std::vector<BYTE>& after, CSCFFile& config);

// The bytes a settings object has just written, in the stored form the file holds (CR_Para[3]
// carries the sum with CR_Para[2]); empty when it holds no record.
QB3FDZ_INTERNAL_EXPORT std::vector<BYTE> StoredForm(CQB3FDZFile& written);

}  // namespace qb3fdz::history
