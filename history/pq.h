// A thin layer over libpq for the team history: one connection, statements whose values are
// always bound as parameters (PQexecParams, one statement per call), and texts from the server
// or the connection string with any password taken out before they are shown.
#pragma once

#include <libpq-fe.h>

#include <span>
#include <string>
#include <vector>

#include <qb3fdz/platform.h>

namespace qb3fdz::history::pq {

inline constexpr int kConnectSeconds = 4;
inline constexpr int kStatementMs = 4000;

// One bound value: text, binary bytes (a bytea) or NULL.
struct Param {
    std::string value;
    bool null = false;
    bool binary = false;
};
Param Text(const std::string& text);
Param Int(long long value);
Param Bytes(const std::vector<BYTE>& bytes);
Param Null();

class Result {
public:
    Result() = default;
    ~Result();
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    void Reset(PGresult* result);
    int Rows() const;
    bool IsNull(int row, int column) const;
    // Each reads its column in the form the server sent it (text, or binary where asked for).
    std::string Text(int row, int column) const;
    long long Int(int row, int column) const;
    bool Bool(int row, int column) const;
    std::vector<BYTE> Bytes(int row, int column) const;
    // A column sent in binary, in place (valid while the result lives); empty when NULL or text.
    std::span<const BYTE> View(int row, int column) const;

private:
    PGresult* m_result = nullptr;
};

class Conn {
public:
    Conn() = default;
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    // A libpq connection string or URI; libpq's own means (PGSERVICE, ~/.pgpass, sslmode, the
    // PG* variables) fill in what it leaves out. Waits are bounded: a connection attempt gives
    // up after kConnectSeconds, and a statement after kStatementMs on the server (unless the
    // string sets options of its own) and a little later here, whatever the server does; a
    // server that does not answer in time counts as unreachable, and the connection is dropped.
    bool Connect(const std::string& conninfo);
    // Runs one statement with its parameters; the rows in out where given, their columns in
    // binary (numbers and bytea as they are, no hex) where binary is set.
    bool Exec(const char* sql, const std::vector<Param>& params = {}, Result* out = nullptr, bool binary = false);
    // The last failure, without any password; its SQLSTATE ("" when the connection failed).
    const std::string& Error() const { return m_error; }
    const std::string& SqlState() const { return m_state; }
    // Whether the last failure was the server not being reached (or lost), rather than a
    // statement it refused.
    bool Unreachable() const { return m_unreachable; }

private:
    void Fail(const std::string& text, const std::string& state, bool unreachable);
    PGconn* m_conn = nullptr;
    std::string m_conninfo;
    std::string m_error;
    std::string m_state;
    bool m_unreachable = false;
};

// Whether text is a libpq connection string or URI rather than anything else.
bool IsConnectionString(const std::string& text);
// The server and database a connection string names, for people: postgresql://user@host:port/db
// with what it gives (never a password).
std::string Display(const std::string& conninfo);
// text with every password the connection string or PGPASSWORD holds replaced by "********".
std::string WithoutPasswords(std::string text, const std::string& conninfo);

}  // namespace qb3fdz::history::pq
