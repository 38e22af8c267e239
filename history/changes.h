// What differs between two versions of a settings file, by the criterion comparison.
#pragma once

#include <string>
#include <vector>

#include <qb3fdz/platform.h>

class CSCFFile;

namespace qb3fdz::history {

// The number of criteria that differ between the stored records before and after, over the
// file's configuration; -1 when either is not a settings record that loads.
int ChangedCriteria(const std::vector<BYTE>& before, const std::vector<BYTE>& after, CSCFFile& config);

}  // namespace qb3fdz::history
