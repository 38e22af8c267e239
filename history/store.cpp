// The history database: recording a save in one transaction, listing, reading and checking
// the versions of a settings file.
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>
#include <qb3fdz/platform.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "history/chain.h"
#include "history/changes.h"
#include "history/identity.h"
#include "history/sqlite.h"

namespace qb3fdz::history {

namespace {

// The prior content is kept only when it could be a settings file: anything larger is not a
// record this module wrote, and an arbitrary file must not be copied into the history.
constexpr std::size_t kMaxPriorBytes = 64 * 1024;

constexpr int kSchemaVersion = 1;
// The listing index holds every column a listing shows, so that a listing never reads the
// contents. Versions are numbered per settings file; the number is part of the chain.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS versions ("
    " id INTEGER PRIMARY KEY,"
    " file TEXT NOT NULL,"
    " number INTEGER NOT NULL,"
    " time TEXT NOT NULL,"
    " user TEXT NOT NULL,"
    " host TEXT NOT NULL,"
    " origin TEXT NOT NULL,"
    " host_text TEXT NOT NULL DEFAULT '',"
    " changed INTEGER,"
    " hash TEXT NOT NULL,"
    " content BLOB NOT NULL,"
    " UNIQUE (file, number));"
    "CREATE INDEX IF NOT EXISTS versions_listing"
    " ON versions (file, number, time, user, host, origin, host_text, changed);"
    "PRAGMA user_version = 1;";

std::string FolderDatabase(const std::string& canonical) {
    const std::string folder = FolderOf(canonical);
    return (folder == "/" ? "" : folder) + "/" + kDatabaseName;
}

std::string FallbackDatabase() { return FallbackFolder() + "/" + kFallbackName; }

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Errors that mean the folder (or the database in it) cannot be written by this user.
bool NotAllowed(int code) {
    switch (code & 0xff) {
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return true;
    default: break;
    }
    switch (code) {
    case SQLITE_IOERR_SHMOPEN:
    case SQLITE_IOERR_SHMSIZE:
    case SQLITE_IOERR_SHMMAP:
    case SQLITE_IOERR_ACCESS: return true;
    default: return false;
    }
}

bool EnsureSchema(sql::Db& db) {
    sql::Stmt version(db, "PRAGMA user_version");
    if (!version.Ok() || version.Step() != SQLITE_ROW) return false;
    const long long have = version.Int(0);
    if (have == kSchemaVersion) return true;
    if (have > kSchemaVersion) {
        db.Fail(SQLITE_ERROR, "the history was written by a newer version of this program");
        return false;
    }
    return db.Exec(kSchema);
}

bool Insert(sql::Db& db, const Version& v) {
    sql::Stmt ins(db,
                  "INSERT INTO versions (file, number, time, user, host, origin, host_text, changed, hash, content)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!ins.Ok()) return false;
    ins.Bind(1, v.file).Bind(2, v.number).Bind(3, v.time).Bind(4, v.user).Bind(5, v.host).Bind(6, v.origin);
    ins.Bind(7, v.hostText).Bind(9, v.hash).Bind(10, v.content);
    if (v.changed < 0) ins.BindNull(8);
    else ins.Bind(8, static_cast<long long>(v.changed));
    return ins.Step() == SQLITE_DONE;
}

// Adds the save's version (and first the prior content, for a file without a history) in one
// transaction of the database at path.
bool RecordIn(const std::string& path, const Prior& before, Version v, CSCFFile* config, Recorded& r,
              sql::Db& db) {
    if (!db.Open(path, true)) return false;
    sql::Transaction tx(db);
    if (!tx.Open() || !EnsureSchema(db)) return false;

    sql::Stmt last(db, "SELECT number, hash, content FROM versions WHERE file = ?1 ORDER BY number DESC LIMIT 1");
    if (!last.Ok()) return false;
    last.Bind(1, v.file);
    const int rc = last.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;

    std::string previousHash;
    std::vector<BYTE> previousContent;
    bool havePrevious = false;
    if (rc == SQLITE_ROW) {
        v.number = last.Int(0) + 1;
        previousHash = last.Text(1);
        previousContent = last.Blob(2);
        havePrevious = true;
    } else if (before.existed && !before.tooLarge) {
        Version found = v;
        found.number = 0;
        found.origin = "found";
        found.hostText.clear();
        found.changed = -1;
        found.content = before.bytes;
        found.hash = ChainHash(std::string(), found);
        if (!Insert(db, found)) return false;
        previousHash = found.hash;
        previousContent = found.content;
        havePrevious = true;
        r.foundAdded = true;
        v.number = 1;
    } else {
        v.number = 0;
    }
    v.changed = havePrevious && config ? ChangedCriteria(previousContent, v.content, *config) : -1;
    v.hash = ChainHash(previousHash, v);
    if (!Insert(db, v) || !tx.Commit()) {
        r.foundAdded = false;
        return false;
    }
    r.number = v.number;
    r.hash = v.hash;
    return true;
}

// RecordIn with a fresh connection until it is done. SQLite answers "busy" without waiting
// where waiting could deadlock (two programs making the database at once, say): the
// transaction is then tried again.
bool Record(const std::string& path, const Prior& before, const Version& v, CSCFFile* config, Recorded& r,
            Failure& failure) {
    constexpr int kAttempts = 200;   // with the pauses, longer than the busy timeout
    for (int attempt = 1;; ++attempt) {
        sql::Db db;
        if (RecordIn(path, before, v, config, r, db)) {
            db.Checkpoint();
            r.ok = true;
            return true;
        }
        failure = db.LastFailure();
        if ((failure.code & 0xff) != SQLITE_BUSY || attempt == kAttempts) return false;
        ::usleep(static_cast<useconds_t>(2000 + 1000 * (attempt % 7)));
    }
}

}  // namespace

Prior Prior::Of(const std::string& path) {
    // Through the module's reader: it waits for a save under way, and gives the old bytes of
    // a write in place that was interrupted.
    Prior p;
    platform::WholeFile whole = platform::ReadWholeFile(path, kMaxPriorBytes);
    if (whole.error == 0) {
        p.existed = true;
        p.bytes = std::move(whole.bytes);
    } else if (whole.error == EFBIG) {
        p.existed = true;
        p.tooLarge = true;
    }
    return p;
}

Recorded RecordSave(const std::string& path, const Prior& before, const BYTE* content, std::size_t size,
                    const std::string& origin, const std::string& hostText, CSCFFile* config) {
    Recorded r;
    try {
        CSCFFile nextToIt;
        if (!config && nextToIt.Read(ConfigPathFor(path))) config = &nextToIt;
        Version v;
        v.file = CanonicalPath(path);
        v.time = UtcNow();
        v.user = CurrentUser();
        v.host = MachineName();
        v.origin = origin;
        v.hostText = hostText;
        if (content && size) v.content.assign(content, content + size);

        r.place.database = FolderDatabase(v.file);
        Failure folder;
        if (Record(r.place.database, before, v, config, r, folder)) return r;
        const std::string folderError = r.place.database + ": " + folder.text;
        r.failure = {folder.code, folder.systemError, folderError};
        if (!NotAllowed(folder.code)) {
            r.error = folderError;
            return r;
        }
        r.place = Place{FallbackDatabase(), true, folderError, r.failure};
        std::string why;
        if (!MakeFolders(FallbackFolder(), why)) {
            r.failure = {SQLITE_OK, errno, why};
            r.error = folderError + "; " + why;
            return r;
        }
        Failure fallback;
        if (Record(r.place.database, before, v, config, r, fallback)) return r;
        r.failure = fallback;
        r.error = folderError + "; " + r.place.database + ": " + fallback.text;
    } catch (const std::exception& e) {
        r.ok = false;
        r.error = e.what();
    }
    return r;
}

Recorded RecordSave(const std::string& path, const Prior& before, CQB3FDZFile& written, const std::string& origin,
                    const std::string& hostText) {
    QB3_FDZ* rec = written.FDZFile();
    if (!rec) {
        Recorded r;
        r.error = "no settings record to record";
        return r;
    }
    QB3_FDZ stored;
    std::memcpy(&stored, rec, sizeof stored);
    stored.CR_Para[3] += stored.CR_Para[2];   // the file holds the stored form
    return RecordSave(path, before, reinterpret_cast<const BYTE*>(&stored), sizeof stored, origin, hostText,
                      written.SCFFile());
}

// ------------------------------------------------------------------------------ reading

struct History::Impl {
    sql::Db db;
    Place place;
    std::string file;
};

History::History(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
History::~History() = default;

const Place& History::Where() const { return m_impl->place; }
const std::string& History::File() const { return m_impl->file; }

namespace {

enum class Holding { Versions, None, Unreadable };

// Opens the database at path for reading when it holds versions of file; the reason otherwise.
Holding OpenHolding(const std::string& path, const std::string& file, sql::Db& db, std::string& why) {
    if (!Exists(path)) {
        why = path + ": no history database";
        return Holding::None;
    }
    // A reader that may write takes part in WAL's shared memory; one that may not reads only.
    if (!db.Open(path, false)) {
        why = path + ": " + db.Error();
        return Holding::Unreadable;
    }
    sql::Stmt any(db, "SELECT 1 FROM versions WHERE file = ?1 LIMIT 1");
    if (!any.Ok()) {
        why = path + ": " + db.Error();
        return Holding::Unreadable;
    }
    any.Bind(1, file);
    const int rc = any.Step();
    if (rc == SQLITE_ROW) return Holding::Versions;
    why = rc == SQLITE_DONE ? path + ": no versions of " + file : path + ": " + db.Error();
    return rc == SQLITE_DONE ? Holding::None : Holding::Unreadable;
}

}  // namespace

std::unique_ptr<History> History::Open(const std::string& path, std::string& error, bool* noneYet) {
    if (noneYet) *noneYet = false;
    try {
        auto impl = std::make_unique<Impl>();
        impl->file = CanonicalPath(path);
        impl->place.database = FolderDatabase(impl->file);
        std::string folderWhy;
        const Holding folder = OpenHolding(impl->place.database, impl->file, impl->db, folderWhy);
        if (folder == Holding::Versions) return std::unique_ptr<History>(new History(std::move(impl)));

        auto fallback = std::make_unique<Impl>();
        fallback->file = impl->file;
        fallback->place = Place{FallbackDatabase(), true, folderWhy};
        std::string fallbackWhy;
        const Holding data = OpenHolding(fallback->place.database, fallback->file, fallback->db, fallbackWhy);
        if (data == Holding::Versions) return std::unique_ptr<History>(new History(std::move(fallback)));
        if (noneYet) *noneYet = folder == Holding::None && data == Holding::None;
        error = "no history of " + impl->file + " (" + folderWhy + "; " + fallbackWhy + ")";
    } catch (const std::exception& e) {
        error = e.what();
    }
    return nullptr;
}

namespace {

void ReadFields(const sql::Stmt& s, Version& v) {
    v.number = s.Int(0);
    v.time = s.Text(1);
    v.user = s.Text(2);
    v.host = s.Text(3);
    v.origin = s.Text(4);
    v.hostText = s.Text(5);
    v.changed = s.IsNull(6) ? -1 : static_cast<int>(s.Int(6));
}

}  // namespace

bool History::List(std::vector<Version>& out, std::string& error) {
    out.clear();
    sql::Stmt s(m_impl->db,
                "SELECT number, time, user, host, origin, host_text, changed FROM versions"
                " INDEXED BY versions_listing WHERE file = ?1 ORDER BY number");
    if (!s.Ok()) {
        error = m_impl->db.Error();
        return false;
    }
    s.Bind(1, m_impl->file);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        Version& v = out.emplace_back();
        ReadFields(s, v);
        v.file = m_impl->file;
    }
    if (rc != SQLITE_DONE) {
        error = m_impl->db.Error();
        return false;
    }
    return true;
}

bool History::Get(long long number, Version& out, std::string& error) {
    sql::Stmt s(m_impl->db,
                "SELECT number, time, user, host, origin, host_text, changed, hash, content FROM versions"
                " WHERE file = ?1 AND number = ?2");
    if (!s.Ok()) {
        error = m_impl->db.Error();
        return false;
    }
    s.Bind(1, m_impl->file).Bind(2, number);
    const int rc = s.Step();
    if (rc != SQLITE_ROW) {
        error = rc == SQLITE_DONE ? "there is no version " + std::to_string(number) : m_impl->db.Error();
        return false;
    }
    ReadFields(s, out);
    out.file = m_impl->file;
    out.hash = s.Text(7);
    out.content = s.Blob(8);
    return true;
}

bool History::Verify(Verdict& out, std::string& error) {
    out = Verdict{};
    sql::Stmt s(m_impl->db,
                "SELECT number, time, user, host, origin, host_text, changed, hash, content FROM versions"
                " WHERE file = ?1 ORDER BY number");
    if (!s.Ok()) {
        error = m_impl->db.Error();
        return false;
    }
    s.Bind(1, m_impl->file);
    std::string previousHash;
    long long expected = 0;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        Version v;
        ReadFields(s, v);
        v.file = m_impl->file;
        v.hash = s.Text(7);
        v.content = s.Blob(8);
        if (v.number != expected) {
            out.firstBad = expected;
            out.problem = v.number > expected ? "version " + std::to_string(expected) + " is missing"
                                              : "version " + std::to_string(v.number) + " is out of order";
            return true;
        }
        if (ChainHash(previousHash, v) != v.hash) {
            out.firstBad = v.number;
            out.problem = "version " + std::to_string(v.number) +
                          " does not match its hash: its fields, its content or the version before were changed";
            return true;
        }
        previousHash = v.hash;
        ++expected;
        ++out.versions;
    }
    if (rc != SQLITE_DONE) {
        error = m_impl->db.Error();
        return false;
    }
    out.whole = true;
    return true;
}

}  // namespace qb3fdz::history
