// What the module's libraries export: everything else is hidden (-fvisibility=hidden).
#pragma once

// The public interface: the classes and functions of the headers in include/qb3fdz/.
#define QB3FDZ_EXPORT __attribute__((visibility("default")))

// The core's internal functions that the module's own binaries share with it: the window
// library, fdz and qb3fdz-host. They are declared only in the core's internal headers, which
// are not installed, and carry no promise to other programs.
#define QB3FDZ_INTERNAL_EXPORT __attribute__((visibility("default")))
