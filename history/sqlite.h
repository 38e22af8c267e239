// A thin layer over SQLite for the history: a connection and prepared statements whose
// values are always bound as parameters, never written into the SQL text.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <qb3fdz/history.h>
#include <qb3fdz/platform.h>

namespace qb3fdz::history::sql {

// The time a command may spend waiting for the history in all: for another program's
// transaction, its locks and its checkpoint. A busy history costs seconds, never more.
class Budget {
public:
    explicit Budget(std::chrono::milliseconds total = std::chrono::milliseconds(4000))
        : m_end(std::chrono::steady_clock::now() + total) {}
    int RemainingMs() const;
    bool Spent() const { return RemainingMs() <= 0; }

private:
    std::chrono::steady_clock::time_point m_end;
};

class Db {
public:
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Opens the database at path for writing (created when absent) or for reading only,
    // never through a symbolic link, in defensive mode, trusting nothing its schema holds
    // (no triggers, views or functions of the schema run). Waits for other programs within
    // budget; a writer also switches the database to WAL mode.
    bool Open(const std::string& path, bool write, const Budget& budget);
    bool Exec(const char* sql);
    // After a commit, with no statement left open: copies the WAL into the database, so that
    // the database file alone holds every version, and (startOver) starts the WAL over in
    // place. Where another program's read keeps it from finishing within budget, the WAL is
    // flushed instead and the next command's checkpoint copies it; false then.
    bool CheckpointWhole(const Budget& budget, bool startOver);
    sqlite3* Handle() const { return m_db; }
    // The last error: SQLite's message (with the system's reason where there is one), its
    // code and the system's error number behind it.
    const Failure& LastFailure() const { return m_failure; }
    const std::string& Error() const { return m_failure.text; }
    int ErrorCode() const { return m_failure.code; }
    bool Fail();   // records the connection's current error; always false
    // The file system refused a lock as unavailable (ENOLCK), which SQLite reports as "busy":
    // trying again cannot help.
    bool NoLocks() const { return m_noLocks; }
    void Fail(int code, const std::string& message);

private:
    static int WaitWithinBudget(void* self, int attempt);
    sqlite3* m_db = nullptr;
    Failure m_failure;
    Budget m_budget;
    bool m_noLocks = false;
};

class Stmt {
public:
    Stmt(Db& db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    Stmt& Bind(int index, const std::string& text);
    Stmt& Bind(int index, long long value);
    Stmt& Bind(int index, const std::vector<BYTE>& blob);
    Stmt& BindNull(int index);
    // SQLITE_ROW, SQLITE_DONE, or an error (recorded in the connection).
    int Step();

    long long Int(int column) const;
    bool IsNull(int column) const;
    std::string Text(int column) const;
    std::vector<BYTE> Blob(int column) const;
    // The blob where SQLite holds it, valid until the next step: no copy.
    const void* BlobData(int column) const;
    std::size_t BlobSize(int column) const;

private:
    Db& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_bound = true;
};

// A write transaction (BEGIN IMMEDIATE), rolled back at the end of its scope unless committed.
class Transaction {
public:
    explicit Transaction(Db& db) : m_db(db) { m_open = db.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (m_open) sqlite3_exec(m_db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Open() const { return m_open; }
    bool Commit() {
        if (!m_db.Exec("COMMIT")) return false;
        m_open = false;
        return true;
    }

private:
    Db& m_db;
    bool m_open = false;
};

}  // namespace qb3fdz::history::sql
