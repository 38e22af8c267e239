/*
 * Gathers the facts that describe a save and works out the folders the history can live in, using
 * the system's clock, password database, host name and file system. ThisSave ties the first part
 * together, filling a version from the path, time, user and machine helpers. Paths are made
 * canonical first, so that a file reached through a link or a relative path is recorded under one
 * name, and FolderOf relies on that form. The user name is the one result kept between calls,
 * behind a mutex.
 */
#include "history/identity.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace qb3fdz::history {

namespace {

std::string Resolved(const std::string& path) {
    // Given a null buffer, realpath allocates the result, which must be freed here. It fails for a
    // path that does not exist, and the empty string tells CanonicalPath so.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string r(real);
        std::free(real);
        return r;
    }
    return {};
}

std::string CurrentDirectory() {
    std::vector<char> buf(PATH_MAX);
    if (::getcwd(buf.data(), buf.size())) return buf.data();
    return ".";
}

// The password database entry of the user running the program.
bool PasswordEntry(passwd& entry, std::vector<char>& buf) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit, hence the fixed size.
    buf.resize(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd* found = nullptr;
    // A missing user is no error to getpwuid_r: it returns 0 and leaves found null. The strings in
    // entry point into buf, so the caller must keep buf as long as it reads them.
    return ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found;
}

}  // namespace

std::string UtcText(std::time_t t) {
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string UtcNow() { return UtcText(std::time(nullptr)); }

std::time_t UtcSeconds(const std::string& text) {
    std::tm utc{};
    int used = 0;
    // %n is not counted in the result, so six means that all the numbers were read. It is stored
    // after the Z has matched, and comparing it with the length refuses trailing text.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &used) != 6 ||
        static_cast<std::size_t>(used) != text.size())
        return -1;
    // tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // timegm normalises instead of failing: 2026-02-30 becomes 2 March, which UtcText then writes
    // differently from the input.
    const std::time_t t = ::timegm(&utc);
    // A time that does not exist (the 30th of February) or is not written as UtcText writes.
    return t != -1 && UtcText(t) == text ? t : -1;
}

std::string CurrentUser() {
    // Looked up once for each user the program runs as: the lookup reads the password
    // database, and the window records at every Apply.
    static std::mutex guard;
    static uid_t cachedFor = static_cast<uid_t>(-1);
    static std::string cached;
    const uid_t uid = ::getuid();
    // The lock covers both statics, and the returned copy is made before it is released.
    const std::lock_guard<std::mutex> hold(guard);
    if (uid == cachedFor && !cached.empty()) return cached;
    passwd entry{};
    std::vector<char> buf;
    // The "uid N" fallback is cached too, so a failed lookup is not repeated for the same user.
    cached = PasswordEntry(entry, buf) && entry.pw_name && *entry.pw_name ? std::string(entry.pw_name)
                                                                          : "uid " + std::to_string(uid);
    cachedFor = uid;
    return cached;
}

std::string MachineName() {
    // The zeroed array and the size less one keep the name terminated even if gethostname cuts it
    // short.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

std::string CanonicalPath(const std::string& path) {
    std::string real = Resolved(path);
    if (!real.empty()) return real;
    const std::size_t slash = path.rfind('/');
    // For "/a.fdz" the folder is "/", since the text before the slash would be empty; a bare name
    // belongs to ".".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string realFolder = Resolved(folder);
    // If the folder does not exist either, the path is made absolute as text: "new/a.fdz" in
    // /home/u gives "/home/u/new/a.fdz".
    if (realFolder.empty()) realFolder = folder[0] == '/' ? folder : CurrentDirectory() + "/" + folder;
    return (realFolder == "/" ? "" : realFolder) + "/" + name;
}

std::string FolderOf(const std::string& canonical) {
    const std::size_t slash = canonical.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : canonical.substr(0, slash);
}

std::string FallbackFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the history's place would otherwise move with the
    // current directory.
    if (data && data[0] == '/') return std::string(data) + "/qb3fdz";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else {
        passwd entry{};
        std::vector<char> buf;
        if (PasswordEntry(entry, buf) && entry.pw_dir) home = entry.pw_dir;
    }
    if (home.empty()) home = "/tmp";
    return home + "/.local/share/qb3fdz";
}

bool MakeFolders(const std::string& folder, std::string& error) {
    // Starting at 1 skips the root slash: "/a/b" creates "/a", then "/a/b".
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        // EEXIST also comes back when the name is a plain file, so the stat after the loop
        // confirms that the result is a folder.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = folder + " is not a folder";
        errno = ENOTDIR;
        return false;
    }
    return true;
}

Version ThisSave(const std::string& path, const std::string& origin, const std::string& hostText, const BYTE* content,
                 std::size_t size) {
    Version v;
    v.file = CanonicalPath(path);
    v.time = UtcNow();
    v.user = CurrentUser();
    v.host = MachineName();
    v.origin = origin;
    v.hostText = hostText;
    if (content && size) v.content.assign(content, content + size);
    return v;
}

}  // namespace qb3fdz::history
