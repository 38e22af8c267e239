// Who, when, where: the facts each version of the history records, and where its database
// lives.
#pragma once

#include <qb3fdz/export.h>

#include <cstddef>
#include <ctime>
#include <string>

#include <qb3fdz/history.h>

namespace qb3fdz::history {

QB3FDZ_INTERNAL_EXPORT std::string UtcText(std::time_t t);           // ISO 8601, seconds: 2026-12-18T21:55:04Z
std::string UtcNow();                         // UtcText of the present
QB3FDZ_INTERNAL_EXPORT std::time_t UtcSeconds(const std::string& text);   // the inverse of UtcText; -1 for any other text
std::string CurrentUser();     // the user's name from the password database ("uid N" without one)
std::string MachineName();

// The version a save that has just succeeded adds, as this program sees it: the file, the
// time, the user, the machine, the origin, the host text and the content. Its number, count of
// changes and hash are the store's to give.
Version ThisSave(const std::string& path, const std::string& origin, const std::string& hostText, const BYTE* content,
                 std::size_t size);

// The absolute path of the settings file with every symbolic link resolved; for a file that
// does not exist (yet), its folder's canonical path and its name.
QB3FDZ_INTERNAL_EXPORT std::string CanonicalPath(const std::string& path);
// The folder of a canonical path, without the trailing '/'.
QB3FDZ_INTERNAL_EXPORT std::string FolderOf(const std::string& canonical);
// The user's data folder for the history: $XDG_DATA_HOME/qb3fdz, or ~/.local/share/qb3fdz.
std::string FallbackFolder();
// Creates folder and its missing parents (mode 0700); false with the reason (and errno).
bool MakeFolders(const std::string& folder, std::string& error);

}  // namespace qb3fdz::history
