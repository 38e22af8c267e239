// A new folder for a benchmark's files. QB3FDZ_BENCH_DIR chooses the file system it lies on
// (say /dev/shm against a disk); /tmp without it.
#pragma once

#include <cstdlib>
#include <string>

#include <stdlib.h>

namespace qb3fdz::bench {

inline std::string MakeBenchFolder() {
    const char* base = std::getenv("QB3FDZ_BENCH_DIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qb3fdz-bench-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

}  // namespace qb3fdz::bench
