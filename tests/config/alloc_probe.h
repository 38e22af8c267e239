// Largest single allocation made while a probe is alive (the suite replaces the global
// operator new, which the core library's allocations also reach).
#pragma once

#include <cstddef>

namespace scf_test {

class AllocProbe {
public:
    AllocProbe();
    ~AllocProbe();
    std::size_t Largest() const;
};

}  // namespace scf_test
