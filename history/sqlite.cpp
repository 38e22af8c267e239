#include "history/sqlite.h"

#include <atomic>
#include <cstring>
#include <sys/stat.h>

#include "history/testing.h"

namespace qb3fdz::history::sql {

namespace {
std::atomic<bool> g_sync{true};
// Long enough for another program's save to finish, short enough not to hang a command.
constexpr int kBusyTimeoutMs = 10000;
// About ten versions in the WAL: what a program opening the history reads (every frame),
// against the two flushes of a checkpoint (the WAL's and the database's).
constexpr int kCheckpointFrames = 64;
// Every commit flushed, except in the benchmarks' set-up of large histories.
const char* SyncPragma() { return g_sync.load() ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF"; }
// The unix VFS flushes the folder at the first flush of every WAL it opens with the right to
// create it, whether or not it made the file. A WAL that is there with its header was made,
// and its name flushed, by the program that wrote that header: it is opened without the right
// to create it, and the commit costs one flush, not two. A WAL that is absent, empty, or gone
// between the look and the open is created as before, with the flush of its name.
sqlite3_vfs* g_unix = nullptr;

int OpenKeepingFolder(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    constexpr off_t kWalHeader = 32;
    struct stat st;
    if ((flags & SQLITE_OPEN_WAL) && (flags & SQLITE_OPEN_CREATE) && name && ::stat(name, &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_size >= kWalHeader) {
        if (g_unix->xOpen(g_unix, name, file, flags & ~SQLITE_OPEN_CREATE, outFlags) == SQLITE_OK) return SQLITE_OK;
    }
    return g_unix->xOpen(g_unix, name, file, flags, outFlags);
}

// The default VFS with that open; null where SQLite has none to build on.
const char* WriterVfs() {
    static const char* const name = [] () -> const char* {
        static sqlite3_vfs vfs;
        g_unix = sqlite3_vfs_find(nullptr);
        if (!g_unix) return nullptr;
        vfs = *g_unix;
        vfs.zName = "qb3fdz-unix";
        vfs.pNext = nullptr;
        vfs.xOpen = OpenKeepingFolder;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
    }();
    return name;
}

}  // namespace

Db::~Db() {
    if (m_db) sqlite3_close_v2(m_db);
}

bool Db::Open(const std::string& path, bool write) {
    const int flags = (write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, write ? WriterVfs() : nullptr) != SQLITE_OK) return Fail();
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    if (!write) return true;
    // The commit of a version is on the disk before the command reports it, as the save is:
    // each commit is one flush of the WAL. The WAL stays between programs, at its size, and is
    // written over in place (Checkpoint): a flush of blocks already allocated is cheaper than
    // one that also writes the file's new size and blocks.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persist = 1;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec(SyncPragma()))
        return false;
    // Replaces the automatic checkpoint: Checkpoint decides.
    sqlite3_wal_hook(
        m_db,
        [](void* self, sqlite3*, const char*, int frames) {
            static_cast<Db*>(self)->m_walFrames = frames;
            return SQLITE_OK;
        },
        this);
    return true;
}

void Db::Checkpoint() {
    if (m_walFrames < kCheckpointFrames) return;
    int logged = -1, copied = -1;
    if (sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) != SQLITE_OK ||
        logged <= 0 || copied != logged)
        return;   // a reader still needs the WAL: a later recording copies the rest
    // Every frame is in the database and the database is flushed. A program opening the
    // history reads every frame the WAL holds, and a copied WAL counts until a write starts
    // it over: one write that changes nothing starts it over now, so that the next program
    // reads one frame. It needs no flush of its own: whether none, some or all of it reaches
    // the disk, the WAL holds nothing the database lacks. It waits for no one: a program
    // writing at the same time starts the WAL over itself.
    sqlite3_busy_timeout(m_db, 0);
    if (Exec("PRAGMA synchronous=OFF") && Exec("BEGIN IMMEDIATE")) {
        std::string rewrite;
        {
            Stmt version(*this, "PRAGMA user_version");
            if (version.Ok() && version.Step() == SQLITE_ROW)
                rewrite = "PRAGMA user_version = " + std::to_string(version.Int(0));
        }
        if (rewrite.empty() || !Exec(rewrite.c_str()) || !Exec("COMMIT"))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Exec(SyncPragma());
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

bool Db::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    sqlite3_free(message);
    return Fail();
}

bool Db::Fail() {
    if (!m_db) {
        Fail(SQLITE_NOMEM, "out of memory");
        return false;
    }
    m_failure = {sqlite3_extended_errcode(m_db), sqlite3_system_errno(m_db), sqlite3_errmsg(m_db)};
    if (const int err = m_failure.systemError) {
        const std::string reason = std::strerror(err);
        if (m_failure.text.find(reason) == std::string::npos) m_failure.text += " (" + reason + ")";
    }
    return false;
}

void Db::Fail(int code, const std::string& message) { m_failure = {code, 0, message}; }

Stmt::Stmt(Db& db, const char* sql) : m_db(db) {
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        db.Fail();
        m_stmt = nullptr;
    }
}

Stmt::~Stmt() { sqlite3_finalize(m_stmt); }

Stmt& Stmt::Bind(int index, const std::string& text) {
    if (m_stmt && sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
                      SQLITE_OK)
        m_bound = false;
    return *this;
}

Stmt& Stmt::Bind(int index, long long value) {
    if (m_stmt && sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) m_bound = false;
    return *this;
}

Stmt& Stmt::Bind(int index, const std::vector<BYTE>& blob) {
    // A zero-length blob, not NULL, for an empty content.
    if (m_stmt && sqlite3_bind_blob(m_stmt, index, blob.empty() ? "" : static_cast<const void*>(blob.data()),
                                    static_cast<int>(blob.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_bound = false;
    return *this;
}

Stmt& Stmt::BindNull(int index) {
    if (m_stmt && sqlite3_bind_null(m_stmt, index) != SQLITE_OK) m_bound = false;
    return *this;
}

int Stmt::Step() {
    if (!m_stmt) return SQLITE_ERROR;
    if (!m_bound) {
        m_db.Fail();
        return SQLITE_ERROR;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) m_db.Fail();
    return rc;
}

long long Stmt::Int(int column) const { return sqlite3_column_int64(m_stmt, column); }

bool Stmt::IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

std::string Stmt::Text(int column) const {
    const unsigned char* p = sqlite3_column_text(m_stmt, column);
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::vector<BYTE> Stmt::Blob(int column) const {
    const void* p = sqlite3_column_blob(m_stmt, column);
    const int n = sqlite3_column_bytes(m_stmt, column);
    if (!p || n <= 0) return {};
    const BYTE* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
}

const void* Stmt::BlobData(int column) const { return sqlite3_column_blob(m_stmt, column); }

std::size_t Stmt::BlobSize(int column) const {
    const int n = sqlite3_column_bytes(m_stmt, column);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace qb3fdz::history::sql

#ifdef QB3FDZ_FAULT_SEAMS
namespace qb3fdz::history::testing {
void SetHistorySync(bool on) { sql::g_sync.store(on); }
}  // namespace qb3fdz::history::testing
#endif
