// gettext for fdz's messages (see messages.h).
#include "cli/messages.h"

#include <libintl.h>
#include <linux/limits.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/messages.h"

#ifndef QB3FDZ_LOCALE_FROM_BIN
#error "QB3FDZ_LOCALE_FROM_BIN (the catalogs' folder relative to the program's) is set by the build"
#endif

namespace fdz {
namespace {

constexpr const char* kDomain = "qb3fdz";

const char* Translate(const char* english) { return ::dgettext(kDomain, english); }

// The folder of the running program.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

}  // namespace

void InitMessages() {
    const char* messages = std::setlocale(LC_MESSAGES, "");
    const bool chinese = messages && std::strncmp(messages, "zh", 2) == 0;
    // zh_TW, zh_HK and zh_SG read the one Chinese catalog there is.
    const char* language = std::getenv("LANGUAGE");
    if (chinese && (!language || !*language)) ::setenv("LANGUAGE", "zh_CN", 1);
    const std::string folder = ProgramFolder();
    if (!folder.empty()) ::bindtextdomain(kDomain, (folder + "/" QB3FDZ_LOCALE_FROM_BIN).c_str());
    // Commands print UTF-8; the output is converted to the terminal's character set at the end.
    ::bind_textdomain_codeset(kDomain, "UTF-8");
    qb3fdz::SetTranslator(Translate, chinese);
}

}  // namespace fdz
