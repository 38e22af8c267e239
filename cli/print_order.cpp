// Loads libqb3fdz.so next to fdz (../lib), else through the run path, and calls its
// QB3FDZ_PrintOrderPdf.
#include "cli/print_order.h"

#include <dlfcn.h>

#include <vector>

#include <qb3fdz/platform.h>

namespace fdz {

// Success means a positive sheet count from the library; zero or a negative count is a failure.
// error is written only on failure, so a caller must go by the return value.
bool PrintOrderPdf(const std::string& folder, const std::string& number, const std::string& pdfPath,
                   std::string& error) {
    const std::string bin = qb3fdz::platform::ExecutableFolder();
    // Order matters, as the first one that loads wins. bin is joined without a separator, so it
    // has to end in a slash.
    const std::vector<std::string> candidates = {bin + "../lib/libqb3fdz.so.1", bin + "../lib/libqb3fdz.so",
                                                 bin + "../lib/x86_64-linux-gnu/libqb3fdz.so.1", "libqb3fdz.so.1"};
    void* module = nullptr;
    std::string tried;
    for (const std::string& path : candidates) {
        // RTLD_NOW makes a library with unresolved functions fail here, where the next candidate
        // can still be tried, and not in the middle of printing.
        if ((module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))) break;
        const char* why = ::dlerror();
        tried += (tried.empty() ? "" : "; ") + path + ": " + (why ? why : "not loadable");
    }
    if (!module) {
        error = "the settings window's library cannot be loaded (" + tried + ")";
        return false;
    }
    using Entry = int (*)(const char*, const char*, const char*, char*, unsigned);
    auto entry = reinterpret_cast<Entry>(::dlsym(module, "QB3FDZ_PrintOrderPdf"));
    if (!entry) {
        error = "the settings window's library has no QB3FDZ_PrintOrderPdf";
        return false;
    }
    // Zeroed so that an entry that fails without writing a reason leaves an empty string, which
    // selects the general message below.
    char reason[512] = {};
    const int sheets = entry(folder.c_str(), number.c_str(), pdfPath.c_str(), reason, sizeof reason);
    // The library stays loaded: Qt's threads and handlers may outlive the call.
    if (sheets > 0) return true;
    error = reason[0] ? reason : "the order could not be printed";
    return false;
}

}  // namespace fdz
