// Global memory blocks with a lock count. Handles are checked against the set of live
// blocks, so a stale or foreign handle is refused instead of being dereferenced.
#include <qb3fdz/platform.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/testing.h"

struct GlobalBlock {
    void* data;
    std::size_t size;
    UINT flags;
    unsigned locks;
};

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_set<GlobalBlock*> live;
    int failAllocAfter = -1;
    int failLockAfter = -1;
};

Registry& Reg() {
    static Registry* r = new Registry;   // never destroyed: blocks may be freed at exit
    return *r;
}

// Counts a fault seam down; true when this call is the one that must fail.
bool Trip(int& counter) {
    if (counter < 0) return false;
    if (counter == 0) {
        counter = -1;
        return true;
    }
    --counter;
    return false;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
    Registry& r = Reg();
    {
        std::lock_guard<std::mutex> g(r.mutex);
        if (qb3fdz::platform::testing::kFaultSeams && Trip(r.failAllocAfter)) return nullptr;
    }
    // A zero-byte block still gets an address, so that locking it succeeds.
    void* data = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!data) return nullptr;
    auto* b = new (std::nothrow) GlobalBlock{data, bytes, flags, 0};
    if (!b) {
        std::free(data);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(r.mutex);
    try {
        r.live.insert(b);
    } catch (...) {
        std::free(data);
        delete b;
        return nullptr;
    }
    return b;
}

void* GlobalLock(HGLOBAL h) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.mutex);
    if (!h || !r.live.count(h)) return nullptr;
    if (qb3fdz::platform::testing::kFaultSeams && Trip(r.failLockAfter)) return nullptr;
    if (h->flags & GMEM_MOVEABLE) ++h->locks;   // fixed blocks keep no lock count
    return h->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.mutex);
    if (!h || !r.live.count(h)) return FALSE;
    if (h->locks == 0) return FALSE;
    --h->locks;
    return h->locks != 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    if (!h) return nullptr;
    Registry& r = Reg();
    {
        std::lock_guard<std::mutex> g(r.mutex);
        if (!r.live.erase(h)) return h;
    }
    std::free(h->data);
    delete h;
    return nullptr;
}

std::size_t GlobalSize(HGLOBAL h) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.mutex);
    if (!h || !r.live.count(h)) return 0;
    return h->size;
}

#ifdef QB3FDZ_FAULT_SEAMS
namespace qb3fdz::platform::testing {

void FailGlobalAllocAfter(int n) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.mutex);
    r.failAllocAfter = n < 0 ? -1 : n;
}

void FailGlobalLockAfter(int n) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.mutex);
    r.failLockAfter = n < 0 ? -1 : n;
}

}  // namespace qb3fdz::platform::testing
#endif
