// How many criteria differ between two versions of a settings file.
#pragma once

#include <string>
#include <vector>

#include <qb3fdz/platform.h>

namespace qb3fdz::history {

// The number of criteria that differ between the stored records before and after; -1 when
// either is not a settings record that loads.
int ChangedCriteria(const std::vector<BYTE>& before, const std::vector<BYTE>& after);

}  // namespace qb3fdz::history
