#include "history/sqlite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <sys/stat.h>

#include "history/testing.h"

namespace qb3fdz::history::sql {

int Budget::RemainingMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

namespace {
std::atomic<bool> g_sync{true};
// A recording's commit writes the WAL without a flush of its own (not even of the WAL's
// header): the checkpoint that follows flushes the WAL before it writes the database, then
// the database, and only then is the version reported. Until that flush the database file is
// untouched, so a crash before it loses only the version not yet reported. The benchmarks'
// set-up of large histories flushes nothing at all.
constexpr const char* kCommitSync = "PRAGMA synchronous=OFF";
const char* CheckpointSync() { return g_sync.load() ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF"; }
// The database grows by this much at a time: a version adds about 8 KB, and a flush that also
// writes the file's new size costs a journal commit of the file system.
constexpr int kGrowthBytes = 256 * 1024;

// The unix VFS flushes the folder at the first flush of every WAL it opens with the right to
// create it, whether or not it made the file. A WAL that is there (kept at its size after the
// last command's checkpoint) was made by a program whose first flush of it flushed its name
// too: it is opened without the right to create it, and a recording costs the flushes of its
// checkpoint alone. A WAL that is absent,
// or gone between the look and the open, is created as before, with the flush of its name.
sqlite3_vfs* g_unix = nullptr;

int OpenKeepingFolder(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    struct stat st;
    if ((flags & SQLITE_OPEN_WAL) && (flags & SQLITE_OPEN_CREATE) && name && ::lstat(name, &st) == 0 &&
        S_ISREG(st.st_mode)) {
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

bool Db::Open(const std::string& path, bool write, const Budget& budget) {
    const int flags = (write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, write ? WriterVfs() : nullptr) != SQLITE_OK) return Fail();
    sqlite3_extended_result_codes(m_db, 1);
    // A history another user could have written runs nothing of its own in this program.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    m_budget = budget;
    sqlite3_busy_handler(m_db, WaitWithinBudget, this);
    if (!write) return true;
    // The WAL stays between programs, every frame of it in the database after each command's
    // checkpoint: a WAL that is there is not created again, and its name is not flushed again
    // (OpenKeepingFolder).
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persist = 1;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec(kCommitSync)) return false;
    int chunk = kGrowthBytes;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk);
    // Checkpoints are CheckpointWhole's, after each recording, never in the middle of one.
    sqlite3_wal_autocheckpoint(m_db, 0);
    return true;
}

// Another program's transaction or checkpoint: waited for in short steps until the budget
// is spent. SQLite reports a file system that gives no locks at all (ENOLCK, as NFS without
// its lock daemon) as "busy" too; waiting cannot mend that, and the wait ends at once.
int Db::WaitWithinBudget(void* self, int attempt) {
    Db& db = *static_cast<Db*>(self);
    if (errno == ENOLCK) {
        db.m_noLocks = true;
        return 0;
    }
    const int left = db.m_budget.RemainingMs();
    if (left <= 0) return 0;
    const int step = std::min({left, 1 + attempt, 25});
    ::usleep(static_cast<useconds_t>(step) * 1000);
    return 1;
}

bool Db::CheckpointWhole(const Budget& budget, bool startOver) {
    m_budget = budget;
    int logged = -1, copied = -1;
    const bool done = Exec(CheckpointSync()) &&
                      sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_RESTART, &logged, &copied) == SQLITE_OK;
    if (!done) Fail();
    sqlite3_exec(m_db, kCommitSync, nullptr, nullptr, nullptr);
    if (done) {
        // Every frame is in the database, flushed. The WAL keeps its size and is written over
        // in place by the next recording (a flush of blocks already there, not of a new size),
        // but its frames would count until a write starts it over: one write that changes
        // nothing starts it over now, so that the next program reads one frame, not all of
        // them. It needs no flush: whether it reaches the disk or not, the WAL holds nothing
        // the database lacks. It waits for no one.
        if (startOver) {
            m_budget = Budget(std::chrono::milliseconds(0));
            std::string rewrite;
            if (Exec("BEGIN IMMEDIATE")) {
                {
                    Stmt version(*this, "PRAGMA user_version");
                    if (version.Ok() && version.Step() == SQLITE_ROW)
                        rewrite = "PRAGMA user_version = " + std::to_string(version.Int(0));
                }
                if (rewrite.empty() || !Exec(rewrite.c_str()) || !Exec("COMMIT"))
                    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        return true;
    }
    // The commit is in the WAL alone: it is flushed there, as a commit of its own would be.
    sqlite3_file* wal = nullptr;
    if (g_sync.load() && sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) == SQLITE_OK &&
        wal && wal->pMethods)
        wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL);
    return false;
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
    if (m_noLocks && (m_failure.code & 0xff) == SQLITE_BUSY) m_failure.systemError = ENOLCK;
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
