// Host windows, posted messages and the running program's folder.
#include <qb3fdz/platform.h>

#include <climits>
#include <deque>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace {

struct Receiver {
    HostReceiver receiver;
    void* context;
};

struct Posted {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Windows {
    std::mutex mutex;
    // Handles are numbers that are never handed out twice, so a stale handle can never
    // name a window registered later.
    std::uintptr_t next = 1;
    std::unordered_map<HWND, Receiver> live;
    std::deque<Posted> queue;
    void (*waker)() = nullptr;
};

Windows& Win() {
    static Windows* w = new Windows;   // never destroyed: hosts may post during exit
    return *w;
}

}  // namespace

HWND RegisterHostWindow(HostReceiver receiver, void* context) {
    if (!receiver) return nullptr;
    Windows& w = Win();
    std::lock_guard<std::mutex> g(w.mutex);
    // Keep clear of small numbers and of anything that looks like a real address.
    HWND h = reinterpret_cast<HWND>((w.next++ << 4) | 0x1);
    try {
        w.live.emplace(h, Receiver{receiver, context});
    } catch (...) {
        return nullptr;
    }
    return h;
}

void UnregisterHostWindow(HWND hwnd) {
    Windows& w = Win();
    std::lock_guard<std::mutex> g(w.mutex);
    w.live.erase(hwnd);
    std::erase_if(w.queue, [hwnd](const Posted& p) { return p.hwnd == hwnd; });
}

BOOL IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    Windows& w = Win();
    std::lock_guard<std::mutex> g(w.mutex);
    return w.live.count(hwnd) ? TRUE : FALSE;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) return FALSE;
    Windows& w = Win();
    void (*waker)() = nullptr;
    {
        std::lock_guard<std::mutex> g(w.mutex);
        if (!w.live.count(hwnd)) return FALSE;
        try {
            w.queue.push_back(Posted{hwnd, message, wParam, lParam});
        } catch (...) {
            return FALSE;
        }
        waker = w.waker;
    }
    if (waker) waker();
    return TRUE;
}

namespace qb3fdz::platform {

std::size_t DeliverPostedMessages() {
    Windows& w = Win();
    std::deque<Posted> batch;
    {
        std::lock_guard<std::mutex> g(w.mutex);
        batch.swap(w.queue);
    }
    // Messages posted by a receiver wait for the next round, so delivery always ends.
    std::size_t delivered = 0;
    for (const Posted& p : batch) {
        Receiver r;
        {
            std::lock_guard<std::mutex> g(w.mutex);
            auto it = w.live.find(p.hwnd);
            if (it == w.live.end()) continue;   // unregistered by an earlier receiver
            r = it->second;
        }
        r.receiver(r.context, p.message, p.wParam, p.lParam);
        ++delivered;
    }
    return delivered;
}

void SetPostedMessageWaker(void (*waker)()) {
    Windows& w = Win();
    std::lock_guard<std::mutex> g(w.mutex);
    w.waker = waker;
}

std::string ExecutableFolder() {
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return std::string();
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    std::size_t slash = buf.rfind('/');
    return slash == std::string::npos ? std::string() : buf.substr(0, slash + 1);
}

}  // namespace qb3fdz::platform
