// The history database: recording a save in one transaction, listing, reading and checking
// the versions of a settings file.
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>
#include <qb3fdz/platform.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "history/chain.h"
#include "history/changes.h"
#include "history/stores.h"
#include "history/identity.h"
#include "history/schema.h"
#include "history/sqlite.h"
#include "history/trust.h"

namespace qb3fdz::history {

namespace {

// The prior content is kept only when it could be a settings file: anything larger is not a
// record this module wrote, and an arbitrary file must not be copied into the history. A
// stored content above it is damage, and is never read into memory.
constexpr std::size_t kMaxContentBytes = 64 * 1024;
constexpr std::size_t kMaxPriorBytes = kMaxContentBytes;

// The root's own slash is dropped before the separator is added, so a file in "/" does not get a
// path with two slashes.
std::string FolderDatabase(const std::string& canonical) {
    const std::string folder = FolderOf(canonical);
    return (folder == "/" ? "" : folder) + "/" + kDatabaseName;
}

std::string FallbackDatabase() { return FallbackFolder() + "/" + kFallbackName; }

// Errors that mean the folder (or the database in it) cannot be written by this user.
bool NotAllowed(int code) {
    // The low byte of an extended code is its primary code, so the variants of these four count
    // too: 776, SQLITE_READONLY_ROLLBACK, gives 8, SQLITE_READONLY.
    switch (code & 0xff) {
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return true;
    default: break;
    }
    // I/O errors are compared by their whole code, because others of that family, a failed write
    // for one, say nothing about permission.
    switch (code) {
    case SQLITE_IOERR_SHMOPEN:
    case SQLITE_IOERR_SHMSIZE:
    case SQLITE_IOERR_SHMMAP:
    case SQLITE_IOERR_ACCESS: return true;
    default: return false;
    }
}

Failure NotTrusted(const std::string& why) {
    Failure f{SQLITE_AUTH, 0, why};
    f.notTrusted = true;
    return f;
}

// Within a write transaction: the current form, made or converted; the reason otherwise.
bool EnsureSchema(sql::Db& db, bool byName, Failure& distrust) {
    std::string why;
    bool newer = false;
    const int form = schema::FormOf(db, why, newer);
    if (form < 0) {
        if (newer) db.Fail(SQLITE_ERROR, why);
        else distrust = NotTrusted(why);
        return false;
    }
    return schema::Upgrade(db, form, schema::kVersionsByKey, byName);
}

bool Insert(sql::Db& db, const std::string& key, const Version& v) {
    sql::Stmt ins(db,
                  "INSERT INTO versions (key, file, number, time, user, host, origin, host_text, changed, hash,"
                  " content) VALUES (?11, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!ins.Ok()) return false;
    ins.Bind(11, key).Bind(1, v.file).Bind(2, v.number).Bind(3, v.time).Bind(4, v.user).Bind(5, v.host).Bind(6, v.origin);
    ins.Bind(7, v.hostText).Bind(9, v.hash).Bind(10, v.content);
    if (v.changed < 0) ins.BindNull(8);
    else ins.Bind(8, static_cast<long long>(v.changed));
    return ins.Step() == SQLITE_DONE;
}

// Adds the save's version (and first the prior content, for a file without a history) in one
// transaction of the database at path, once it is found trustworthy.
bool RecordIn(const std::string& path, bool byName, const Prior& before, Version v, CSCFFile* config, Recorded& r,
              sql::Db& db, const sql::Budget& budget, Failure& distrust) {
    std::string why;
    if (LookAtDatabase(path, v.file, why) == Lie::NotTrusted) {
        distrust = NotTrusted(why);
        return false;
    }
    if (!db.Open(path, true, budget)) return false;
    sql::Transaction tx(db);
    if (!tx.Open() || !EnsureSchema(db, byName, distrust)) return false;
    const std::string key = schema::KeyOf(v.file, byName);

    // The content of the last version only when it can be a settings file: a planted row of
    // hundreds of megabytes is not read.
    sql::Stmt last(db, "SELECT number, hash, length(content) <= ?2, CASE WHEN length(content) <= ?2 THEN content END"
                       " FROM versions WHERE key = ?1 ORDER BY number DESC LIMIT 1");
    if (!last.Ok()) return false;
    last.Bind(1, key).Bind(2, static_cast<long long>(kMaxContentBytes));
    const int rc = last.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;

    std::string previousHash;
    std::vector<BYTE> previousContent;
    bool havePrevious = false;
    if (rc == SQLITE_ROW) {
        const long long number = last.Int(0);
        if (number < 0 || number >= std::numeric_limits<long long>::max() - 1 || !last.Int(2)) {
            distrust = NotTrusted(path + ": not trusted: its newest version of " + key +
                                  (last.Int(2) ? " has a number no history reaches" : " is larger than a settings file"));
            return false;
        }
        v.number = number + 1;
        previousHash = last.Text(1);
        previousContent = last.Blob(3);
        havePrevious = true;
    } else if (before.existed && !before.tooLarge) {
        Version found = v;
        found.number = 0;
        found.origin = "found";
        found.hostText.clear();
        found.changed = -1;
        found.content = before.bytes;
        found.hash = ChainHash(std::string(), found);
        if (!Insert(db, key, found)) return false;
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
    if (!Insert(db, key, v) || !tx.Commit()) {
        r.foundAdded = false;
        return false;
    }
    r.number = v.number;
    r.hash = v.hash;
    return true;
}

// RecordIn with a fresh connection until it is done or the budget is spent. SQLite answers
// "busy" without waiting where waiting could deadlock (two programs making the database at
// once, say): the transaction is then tried again. The checkpoint after the commit leaves
// every version in the database file itself.
bool Record(const std::string& path, bool byName, const Prior& before, const Version& v, CSCFFile* config,
            Recorded& r, Failure& failure, const sql::Budget& budget) {
    for (int attempt = 1;; ++attempt) {
        sql::Db db;
        Failure distrust;
        if (RecordIn(path, byName, before, v, config, r, db, budget, distrust)) {
            db.CheckpointWhole(budget, true);
            r.ok = true;
            return true;
        }
        if (distrust.notTrusted) {
            failure = distrust;
            return false;
        }
        failure = db.LastFailure();
        if ((failure.code & 0xff) != SQLITE_BUSY || db.NoLocks() || budget.Spent()) return false;
        ::usleep(static_cast<useconds_t>(2000 + 1000 * (attempt % 7)));
    }
}

}  // namespace

Prior Prior::Of(const std::string& path) {
    // Through the module's reader: it waits for a save under way, and gives the old bytes of
    // a write in place that was interrupted.
    return From(platform::ReadWholeFile(path, kMaxPriorBytes));
}

Prior Prior::From(const platform::WholeFile& read) {
    Prior p;
    if (read.error == 0 && read.bytes.size() <= kMaxPriorBytes) {
        p.existed = true;
        p.bytes = read.bytes;
    } else if (read.error == 0 || read.error == EFBIG) {
        p.existed = true;
        p.tooLarge = true;
    }
    return p;
}

Recorded RecordSave(const std::string& path, const Prior& before, const BYTE* content, std::size_t size,
                    const std::string& origin, const std::string& hostText, CSCFFile* config) {
    Recorded r;
    try {
        // Made only when needed: a configuration object is large, and zeroing it costs more
        // than the rest of a recording.
        std::unique_ptr<CSCFFile> nextToIt;
        if (!config) {
            nextToIt = std::make_unique<CSCFFile>();
            if (nextToIt->Read(ConfigPathFor(path))) config = nextToIt.get();
        }
        if (content && size > kMaxContentBytes) {
            r.error = path + ": " + std::to_string(size) + " bytes are not a settings file: not recorded";
            r.failure = {SQLITE_TOOBIG, 0, r.error};
            return r;
        }
        sql::Budget budget;
        Version v = ThisSave(path, origin, hostText, content, size);

        r.place.database = FolderDatabase(v.file);
        Failure folder;
        if (Record(r.place.database, true, before, v, config, r, folder, budget)) {
            ShareWithFolderGroup(r.place.database, v.file);
            return r;
        }
        const std::string folderError =
            folder.text.rfind(r.place.database, 0) == 0 ? folder.text : r.place.database + ": " + folder.text;
        r.failure = {folder.code, folder.systemError, folderError, folder.notTrusted};
        if (folder.notTrusted || !NotAllowed(folder.code)) {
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
        if (Record(r.place.database, false, before, v, config, r, fallback, budget)) return r;
        r.failure = fallback;
        r.error = folderError + "; " +
                  (fallback.text.rfind(r.place.database, 0) == 0 ? fallback.text : r.place.database + ": " + fallback.text);
    } catch (const std::exception& e) {
        r.ok = false;
        r.error = e.what();
    }
    return r;
}

Recorded RecordSave(const std::string& path, const Prior& before, CQB3FDZFile& written, const std::string& origin,
                    const std::string& hostText) {
    // The stored form of the record is made in one place, the store interface's.
    return EmbeddedStore()->Record(path, before, written, origin, hostText);
}

// ------------------------------------------------------------------------------ reading

namespace {

// An open history of one settings file.
struct Opened {
    sql::Db db;
    Place place;
    std::string file;
    std::string key;                 // the file's key in this database
    std::string keyColumn = "key";   // "file" in a form-1 history that could not be converted
    std::string settingsFile;

    // A statement over this file's versions: {key} stands for the key column.
    std::string Sql(const std::string& text) const {
        std::string out = text;
        for (std::size_t at; (at = out.find("{key}")) != std::string::npos;) out.replace(at, 5, keyColumn);
        return out;
    }
};

}  // namespace

namespace {

enum class Holding { Versions, None, Unreadable };

// Opens the database at path for reading when it holds versions of the file; the reason
// otherwise. A form-1 history is converted on its first use where this user may write it,
// and read as it is where not.
Holding OpenHolding(Opened& h, bool byName, std::string& why, bool& distrusted) {
    const std::string& path = h.place.database;
    std::string lie;
    switch (LookAtDatabase(path, h.settingsFile, lie)) {
    case Lie::Absent: why = path + ": no history database"; return Holding::None;
    case Lie::NotTrusted: why = lie; distrusted = true; return Holding::Unreadable;
    case Lie::Folder:
    case Lie::Trusted: break;
    }
    const sql::Budget budget;
    if (!h.db.Open(path, false, budget)) {
        why = path + ": " + h.db.Error();
        return Holding::Unreadable;
    }
    bool newer = false;
    int form = schema::FormOf(h.db, lie, newer);
    if (form < 0) {
        why = path + ": " + lie;
        distrusted = !newer;
        return Holding::Unreadable;
    }
    if (form == 0) {
        why = path + ": no versions of " + h.file;
        return Holding::None;
    }
    if (form < schema::kVersionsByKey && ::access(path.c_str(), W_OK) == 0) {
        sql::Db writer;
        Failure distrust;
        if (writer.Open(path, true, budget)) {
            sql::Transaction tx(writer);
            if (tx.Open() && EnsureSchema(writer, byName, distrust) && tx.Commit()) writer.CheckpointWhole(budget, true);
        }
        form = schema::FormOf(h.db, lie, newer);
        if (form < 0) {
            why = path + ": " + lie;
            return Holding::Unreadable;
        }
    }
    h.keyColumn = form < schema::kVersionsByKey ? "file" : "key";
    h.key = form < schema::kVersionsByKey ? h.file : schema::KeyOf(h.file, byName);
    sql::Stmt any(h.db, h.Sql("SELECT 1 FROM versions WHERE {key} = ?1 LIMIT 1").c_str());
    if (!any.Ok()) {
        why = path + ": " + h.db.Error();
        return Holding::Unreadable;
    }
    any.Bind(1, h.key);
    const int rc = any.Step();
    if (rc == SQLITE_ROW) return Holding::Versions;
    why = rc == SQLITE_DONE ? path + ": no versions of " + h.file : path + ": " + h.db.Error();
    return rc == SQLITE_DONE ? Holding::None : Holding::Unreadable;
}

}  // namespace

struct History::Impl : Opened {};

History::History(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// A command or window that read the history leaves it whole in its main file too: versions
// that a program which could not checkpoint left in the WAL are copied in, where this user
// may write the database.
History::~History() {
    if (!m_impl) return;
    const std::string database = m_impl->place.database;
    const std::string settings = m_impl->settingsFile;
    m_impl.reset();
    struct stat st;
    if (::lstat((database + "-wal").c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        ::access(database.c_str(), W_OK) != 0)
        return;
    std::string why;
    if (LookAtDatabase(database, settings, why) != Lie::Trusted) return;
    // Frames already in the database are not copied again: a checkpoint with nothing to copy
    // flushes nothing.
    sql::Budget budget(std::chrono::milliseconds(1000));
    sql::Db db;
    if (db.Open(database, true, budget)) db.CheckpointWhole(budget, false);
}

const Place& History::Where() const { return m_impl->place; }
const std::string& History::File() const { return m_impl->file; }

std::unique_ptr<History> History::Open(const std::string& path, std::string& error, bool* noneYet) {
    if (noneYet) *noneYet = false;
    try {
        auto impl = std::make_unique<Impl>();
        impl->file = CanonicalPath(path);
        impl->settingsFile = impl->file;
        impl->place.database = FolderDatabase(impl->file);
        std::string folderWhy;
        bool distrusted = false;
        const Holding folder = OpenHolding(*impl, true, folderWhy, distrusted);
        if (folder == Holding::Versions) return std::unique_ptr<History>(new History(std::move(impl)));
        // A history next to the file that is not to be believed is said, not passed over.
        if (distrusted) {
            error = folderWhy;
            return nullptr;
        }

        auto fallback = std::make_unique<Impl>();
        fallback->file = impl->file;
        fallback->settingsFile = impl->file;
        fallback->place = Place{FallbackDatabase(), true, folderWhy};
        std::string fallbackWhy;
        const Holding data = OpenHolding(*fallback, false, fallbackWhy, distrusted);
        if (data == Holding::Versions) return std::unique_ptr<History>(new History(std::move(fallback)));
        if (noneYet) *noneYet = folder == Holding::None && data == Holding::None;
        error = "no history of " + impl->file + " (" + folderWhy + "; " + fallbackWhy + ")";
    } catch (const std::exception& e) {
        error = e.what();
    }
    return nullptr;
}

namespace {

// The columns every reading takes, in this order.
constexpr const char* kFields =
    "number, time, user, host, origin, host_text, changed, file, hash, length(content) <= ?3,"
    " CASE WHEN length(content) <= ?3 THEN content END";

void ReadFields(const sql::Stmt& s, Version& v) {
    v.number = s.Int(0);
    v.time = s.Text(1);
    v.user = s.Text(2);
    v.host = s.Text(3);
    v.origin = s.Text(4);
    v.hostText = s.Text(5);
    v.changed = s.IsNull(6) ? -1 : static_cast<int>(s.Int(6));
    v.file = s.Text(7);
}

// Hash and content; false for a content beyond any settings file (left unread).
bool ReadContent(const sql::Stmt& s, Version& v) {
    v.hash = s.Text(8);
    if (!s.Int(9)) return false;
    v.content = s.Blob(10);
    return true;
}

}  // namespace

bool History::List(std::vector<Version>& out, std::string& error) {
    out.clear();
    sql::Stmt s(m_impl->db, m_impl->Sql("SELECT number, time, user, host, origin, host_text, changed, file FROM versions"
                                        " INDEXED BY versions_listing WHERE {key} = ?1 ORDER BY number")
                                .c_str());
    if (!s.Ok()) {
        error = m_impl->db.Error();
        return false;
    }
    s.Bind(1, m_impl->key);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) ReadFields(s, out.emplace_back());
    if (rc != SQLITE_DONE) {
        error = m_impl->db.Error();
        return false;
    }
    return true;
}

bool History::Get(long long number, Version& out, std::string& error) {
    sql::Stmt s(m_impl->db,
                m_impl->Sql(std::string("SELECT ") + kFields + " FROM versions WHERE {key} = ?1 AND number = ?2").c_str());
    if (!s.Ok()) {
        error = m_impl->db.Error();
        return false;
    }
    s.Bind(1, m_impl->key).Bind(2, number).Bind(3, static_cast<long long>(kMaxContentBytes));
    const int rc = s.Step();
    if (rc != SQLITE_ROW) {
        error = rc == SQLITE_DONE ? "there is no version " + std::to_string(number) : m_impl->db.Error();
        return false;
    }
    ReadFields(s, out);
    if (!ReadContent(s, out)) {
        error = "version " + std::to_string(number) + " is damaged: its content is larger than a settings file can be";
        return false;
    }
    return true;
}

bool History::Verify(Verdict& out, std::string& error, const std::string& head) {
    out = Verdict{};
    sql::Stmt s(m_impl->db,
                m_impl->Sql(std::string("SELECT ") + kFields + " FROM versions WHERE {key} = ?1 ORDER BY number").c_str());
    if (!s.Ok()) {
        error = m_impl->db.Error();
        return false;
    }
    s.Bind(1, m_impl->key).Bind(3, static_cast<long long>(kMaxContentBytes));
    ChainCheck chain(head);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        Version v;
        ReadFields(s, v);
        const bool small = ReadContent(s, v);
        if (!chain.Next(v, out, !small)) return true;
    }
    if (rc != SQLITE_DONE) {
        error = m_impl->db.Error();
        return false;
    }
    out.whole = true;
    return true;
}

}  // namespace qb3fdz::history
