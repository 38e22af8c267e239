// The two homes of the settings history behind one interface: the embedded SQLite history
// beside the settings file (the default) and a team's history on a PostgreSQL server, keyed by
// the recorder. Which one a program uses is chosen by QB3FDZ_HISTORY, else `history =` in
// $XDG_CONFIG_HOME/qb3fdz/qb3fdz.conf, else /etc/qb3fdz/qb3fdz.conf.
//
//   std::string error;
//   auto store = qb3fdz::history::ChosenStore(error);          // null: the choice is wrong
//   Recorded r = store->Record(path, before, bytes, size, "fdz enable");
//   auto versions = store->Open(path, error);                    // list, show, verify
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <qb3fdz/export.h>
#include <qb3fdz/history.h>
#include <qb3fdz/platform.h>

class CSCFFile;

namespace qb3fdz::history {

// What the configuration says about where the history is kept.
struct Choice {
    bool server = false;        // a PostgreSQL server rather than the file's folder
    std::string conninfo;       // the connection string (server only)
    std::string from;           // where the choice was read ("QB3FDZ_HISTORY", a file, "")
    std::string error;          // a value that is neither "sqlite" nor a connection string
};
QB3FDZ_INTERNAL_EXPORT Choice ChooseHistory();

// The versions of one settings file (embedded) or of one recorder (server), for reading.
class QB3FDZ_INTERNAL_EXPORT Versions {
public:
    virtual ~Versions() = default;
    // Which history this is, for people: "/data/.qb3fdz-history.sqlite" or
    // "postgresql://user@host:port/db" (never a password).
    virtual std::string Where() const = 0;
    // The key the versions are recorded under: the canonical path, or "recorder STATION RECORDER".
    virtual std::string Key() const = 0;
    virtual bool Fallback() const { return false; }   // the embedded history in the user's data folder
    // The canonical path of the settings file opened; a version recorded under another path
    // (the file renamed, or on the server reached through another mount) says so.
    virtual std::string File() const = 0;
    // Every version, oldest first, without contents.
    virtual bool List(std::vector<Version>& out, std::string& error) = 0;
    // Versions saved while the server could not be reached, oldest first: they are in the
    // outbox, not (yet) in the history. Numbered as they would follow the server's newest, or
    // -1, -2, ... while the server is out of reach and its newest not known.
    virtual std::vector<Version> Pending() { return {}; }
    virtual std::string Outbox() const { return {}; }
    virtual bool Get(long long number, Version& out, std::string& error) = 0;
    // As History::Verify: the numbers and the chain of every version, and which one is head.
    virtual bool Verify(Verdict& out, std::string& error, const std::string& head = {}) = 0;
};

class QB3FDZ_INTERNAL_EXPORT Store {
public:
    virtual ~Store() = default;
    virtual bool Server() const = 0;
    // As RecordSave: records a save that has succeeded; a failure is only reported. On the
    // server, a version that cannot be sent waits in the outbox (r.queued, r.place.database).
    virtual Recorded Record(const std::string& path, const Prior& before, const BYTE* content, std::size_t size,
                            const std::string& origin, const std::string& hostText = {},
                            CSCFFile* config = nullptr) = 0;
    Recorded Record(const std::string& path, const Prior& before, CQB3FDZFile& written, const std::string& origin,
                    const std::string& hostText = {});
    // The versions of the settings file at path; null with the reason (and noneYet for a file
    // or recorder that simply has none yet).
    virtual std::unique_ptr<Versions> Open(const std::string& path, std::string& error, bool* noneYet = nullptr) = 0;
};

// The store the configuration chooses; null with the reason when the choice is wrong.
QB3FDZ_INTERNAL_EXPORT std::unique_ptr<Store> ChosenStore(std::string& error);
QB3FDZ_INTERNAL_EXPORT std::unique_ptr<Store> EmbeddedStore();
QB3FDZ_INTERNAL_EXPORT std::unique_ptr<Store> ServerStore(const std::string& conninfo);

// The chosen store's Record and Open in one call; a wrong choice is the failure's reason.
QB3FDZ_INTERNAL_EXPORT Recorded RecordChosen(const std::string& path, const Prior& before, const BYTE* content, std::size_t size,
                      const std::string& origin, const std::string& hostText = {}, CSCFFile* config = nullptr);
QB3FDZ_INTERNAL_EXPORT Recorded RecordChosen(const std::string& path, const Prior& before, CQB3FDZFile& written, const std::string& origin,
                      const std::string& hostText = {});
QB3FDZ_INTERNAL_EXPORT std::unique_ptr<Versions> OpenChosen(const std::string& path, std::string& error, bool* noneYet = nullptr);

// The reason of a failed recording in Chinese (GBK), for the window: that of the embedded
// store, or for a version kept in the outbox, the outbox named.
QB3FDZ_INTERNAL_EXPORT std::string ChineseReasonOf(const Recorded& recorded);

// The station and recorder names of a configuration's head (UTF-8), the server's key; false
// with the reason when it names neither.
QB3FDZ_INTERNAL_EXPORT bool RecorderKey(CSCFFile& config, std::string& station, std::string& recorder, std::string& error);

}  // namespace qb3fdz::history
