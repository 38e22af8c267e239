// The history of a settings file: every save by this module adds a version (who, when, from
// where, the whole record) to an SQLite database next to the file, chained by SHA-256 so that
// an edited or deleted version is found.
//
//   qb3fdz::platform::FileEdit edit(path, limit);     // the file's lock, to the end of the scope
//   ... load edit.Read(), change it ...
//   qb3fdz::history::Prior before = qb3fdz::history::Prior::From(edit.Read());
//   if (file.WriteFile(path)) {                        // under the edit's lock
//       qb3fdz::history::Recorded r = qb3fdz::history::RecordSave(path, before, file, "fdz enable");
//       if (!r.ok) report(r.error);     // the save itself stands
//   }
//
// Texts in the history (paths, user, host text) are UTF-8.
#pragma once

#include <qb3fdz/export.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <qb3fdz/platform.h>

class CQB3FDZFile;
class CSCFFile;

namespace qb3fdz::history {

// The database file in the settings file's folder; a folder shares one history.
inline constexpr const char* kDatabaseName = ".qb3fdz-history.sqlite";
// Its name in the user's data folder, used where the settings file's folder does not allow one.
inline constexpr const char* kFallbackName = "history.sqlite";

// One version of a settings file.
struct Version {
    long long number = 0;        // 0, 1, 2, ... for each settings file
    std::string file;            // canonical path of the settings file when it was saved
    std::string time;            // UTC, ISO 8601: 2026-12-18T21:55:04Z
    std::string user;            // from the password database
    std::string host;            // the machine's name
    std::string origin;          // "found", "window", "fdz enable", ...
    std::string hostText;        // the window's host text, empty elsewhere
    int changed = -1;            // criteria that differ from the version before; -1: none before
    std::string hash;            // SHA-256 of the previous hash, the fields and the content (hex)
    std::vector<BYTE> content;   // the file's bytes (left empty by List)
    std::string databaseUser;    // the team history: the server's own name of who recorded it
};

// Why the history could not be written where it was to be: SQLite's (extended) result code and
// the system's error number behind it, each 0 where there is none, and the reason in English.
struct Failure {
    int code = 0;
    int systemError = 0;
    std::string text;
    // The history there is not to be believed: a link, a FIFO or device, another user's file,
    // a schema with objects this program does not make, a version beyond what a settings
    // file can be. Nothing is recorded into it, and no other place is taken instead.
    bool notTrusted = false;
};

// The reason of a failure in Chinese (GBK), for the window.
QB3FDZ_EXPORT std::string ChineseReason(const Failure& failure);

// Where a history is kept.
struct Place {
    std::string database;   // path of the database file
    bool fallback = false;  // in the user's data folder rather than next to the settings file
    std::string reason;     // why not next to the settings file (fallback only)
    Failure why;            // the same, as codes (fallback only)
};

// What a settings file holds just before it is saved: the first version of a file without a
// history is the content it had before its first recorded save.
struct QB3FDZ_EXPORT Prior {
    bool existed = false;
    bool tooLarge = false;      // more than a record's worth of bytes could be kept: not kept
    std::vector<BYTE> bytes;
    static Prior Of(const std::string& path);
    // The same from the file as already read (a FileEdit's read, under the file's lock): a
    // save that holds the lock gives the history what it read rather than reading again.
    static Prior From(const platform::WholeFile& read);
};

// The outcome of recording one save.
struct Recorded {
    bool ok = false;
    long long number = -1;      // the version added for the save
    std::string hash;           // its hash in the chain
    bool foundAdded = false;    // the content before the save was added first, as version 0
    Place place;
    std::string error;          // why nothing was recorded
    Failure failure;            // the last of the reasons, as codes
    bool queued = false;        // the team history: kept in the outbox (place.database) to be sent
};

// Records a save of the settings file at path that has succeeded: the version of the bytes
// written (content) and, for a file without a history, first its content before the save
// (origin "found"). The changed criteria are counted over config, or over the configuration
// next to the file when config is null. Never touches the settings file; a failure is only
// reported.
QB3FDZ_EXPORT Recorded RecordSave(const std::string& path, const Prior& before, const BYTE* content, std::size_t size,
                    const std::string& origin, const std::string& hostText = {}, CSCFFile* config = nullptr);
// The same for a settings object that has just been written (its bytes in stored form, its
// configuration).
QB3FDZ_EXPORT Recorded RecordSave(const std::string& path, const Prior& before, CQB3FDZFile& written, const std::string& origin,
                    const std::string& hostText = {});

// The result of checking a file's chain of versions.
struct Verdict {
    bool whole = false;
    std::size_t versions = 0;
    long long firstBad = -1;    // the first version that does not match (when not whole)
    std::string problem;        // what does not match
    long long newest = -1;      // the newest version checked, and its hash: the head to write
    std::string newestHash;     // down elsewhere (a ticket, a log) and check against later
    long long headAt = -1;      // the version whose hash is the head asked for; -1: none
};

// The differences of version after against version before over the file's configuration, in
// the comparison's text form (GBK): one line per differing criterion, then the count. False
// when either content is not a settings record that loads.
QB3FDZ_EXPORT bool DifferenceLines(const Version& before, const Version& after, CSCFFile& config, std::vector<std::string>& lines);

// The history of one settings file, for reading.
class QB3FDZ_EXPORT History {
public:
    // Opens the history of the settings file at path where it is kept (next to the file, or
    // in the user's data folder); null with the reason in error when there is none. noneYet,
    // where given, tells a file that simply has no history yet (no database holds a version
    // of it) from one whose history cannot be read.
    static std::unique_ptr<History> Open(const std::string& path, std::string& error, bool* noneYet = nullptr);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    const Place& Where() const;
    const std::string& File() const;   // canonical path the versions are recorded under
    // Every version, oldest first, without contents; false with error on a database error.
    bool List(std::vector<Version>& out, std::string& error);
    // Version number with its content; false with error when it is absent or unreadable.
    bool Get(long long number, Version& out, std::string& error);
    // Checks the numbers and the hash chain of every version and, where head is given, which
    // version of the whole chain has that hash (headAt). A whole chain that leads to a head
    // written down earlier has not been rewritten since; one rewritten whole by someone who
    // may write the database is whole again, and only the head tells.
    bool Verify(Verdict& out, std::string& error, const std::string& head = {});

private:
    struct Impl;
    explicit History(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qb3fdz::history
