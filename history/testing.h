// Seams of the history for benchmarks only: they exist in the core's test build
// (QB3FDZ_FAULT_SEAMS), never in the shipped library.
#pragma once

namespace qb3fdz::history::testing {

// Commits of the history reach the disk before they return unless switched off (a benchmark
// builds a large history quickly that way).
void SetHistorySync(bool on);

// The user the order store records in place of the system user (empty: the system user), so
// that a benchmark can take orders through review and approval in one process.
void SetOrderUser(const char* user);

}  // namespace qb3fdz::history::testing
