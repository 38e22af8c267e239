// Whether a history database may be believed before SQLite opens it: what lies at its path
// (and its -wal and -shm files), and who owns it. Another local user who could plant or swap
// a history must not make this program write into a file of theirs, hang on a FIFO, or show
// their versions as the file's.
#pragma once

#include <string>

namespace qb3fdz::history {

enum class Lie {
    Absent,      // nothing there: the database is created
    Folder,      // a folder takes the name: the folder allows no history
    Trusted,     // a regular file owned by someone whose versions count
    NotTrusted,  // anything else: the reason says what
};

// Looks at database and its -wal and -shm files, without following links: each present one
// is a regular file owned by this user, by root or by the owner of the settings file, or
// shared by the folder's group (the folder's group, writable by the group).
Lie LookAtDatabase(const std::string& database, const std::string& settingsFile, std::string& reason);

// Gives the database and its -wal and -shm files that this user owns the folder's group and
// the settings file's group permissions, so that every member of a group folder records into
// the one history. What cannot be changed is left as it is.
void ShareWithFolderGroup(const std::string& database, const std::string& settingsFile);

}  // namespace qb3fdz::history
