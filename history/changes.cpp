#include "history/changes.h"

namespace qb3fdz::history {

int ChangedCriteria(const std::vector<BYTE>&, const std::vector<BYTE>&) { return -1; }

}  // namespace qb3fdz::history
