// Fault-injection seams of the platform layer, for tests and benchmarks only: they exist in
// the core's test build (QB3FDZ_FAULT_SEAMS), never in the shipped library.
#pragma once

#include <string>

namespace qb3fdz::platform::testing {

#ifdef QB3FDZ_FAULT_SEAMS
inline constexpr bool kFaultSeams = true;
#else
inline constexpr bool kFaultSeams = false;
#endif

// The n-th following GlobalAlloc (0 = the next one) fails; a negative n switches this off.
void FailGlobalAllocAfter(int n);
// The n-th following GlobalLock fails; a negative n switches this off.
void FailGlobalLockAfter(int n);

// Where the next durable replacements fail, until set back to None. InPlaceWrite: a write
// in place fails half-way through the new bytes; FolderSync: every flush of a folder fails
// (after the rename, after the copy aside is made or removed); CopySync: the flush of the copy
// of the old bytes fails; KilledInPlace: the process is killed (SIGKILL) half-way through a
// write in place, as a power cut or a kill would stop it.
enum class ReplaceFault {
    None, OnCreate, AfterWrite, OnSync, OnRename, InPlaceWrite, CopyStays, FolderSync, CopySync, KilledInPlace
};
void SetReplaceFault(ReplaceFault fault);

// A fresh name of the kind a save gives its temporary file (no folder).
std::string NewTemporaryName();

// Durable replacement flushes to disk unless switched off (benchmarks measure both).
void SetDurableSync(bool on);

}  // namespace qb3fdz::platform::testing
