/*
 * Binds values, runs single statements over one libpq connection and reads the rows back as C++
 * values. Exec sends a statement without blocking for the answer, lets ResultBy collect it by a
 * deadline, then either hands the PGresult to the caller's Result, which owns it from there, or
 * passes the failure to Fail. Fail masks the passwords and sets the error text, the SQLSTATE and
 * the unreachable flag together; the team history reads that flag to decide whether a save goes to
 * the outbox. Connect has to succeed before Exec can. Parsed feeds both the masking and the
 * Display form.
 */
#include "history/pq.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qb3fdz::history::pq {

Param Text(const std::string& text) { return Param{text, false, false}; }
Param Int(long long value) { return Param{std::to_string(value), false, false}; }
// Sent in binary with its length, so zero bytes survive and nothing needs escaping.
Param Bytes(const std::vector<BYTE>& bytes) { return Param{std::string(bytes.begin(), bytes.end()), false, true}; }
Param Null() { return Param{{}, true, false}; }

Result::~Result() { Reset(nullptr); }

// Takes ownership of result and frees the one held before, which ends the life of any View into
// it; result must not be the one already held.
void Result::Reset(PGresult* result) {
    if (m_result) PQclear(m_result);
    m_result = result;
}

int Result::Rows() const { return m_result ? PQntuples(m_result) : 0; }
// With no result at all everything counts as NULL, so the readers below return their empty value
// before they touch m_result.
bool Result::IsNull(int row, int column) const { return !m_result || PQgetisnull(m_result, row, column); }

std::string Result::Text(int row, int column) const {
    if (IsNull(row, column)) return {};
    return std::string(PQgetvalue(m_result, row, column), static_cast<std::size_t>(PQgetlength(m_result, row, column)));
}

long long Result::Int(int row, int column) const {
    if (IsNull(row, column)) return 0;
    const char* value = PQgetvalue(m_result, row, column);
    if (PQfformat(m_result, column) == 0) return std::strtoll(value, nullptr, 10);
    // Binary: int2, int4 or int8, in network order.
    const int length = PQgetlength(m_result, row, column);
    std::uint64_t bits = 0;
    // The most significant byte comes first: 01 02 gives 1 << 8 | 2 = 258.
    for (int i = 0; i < length; ++i) bits = bits << 8 | static_cast<unsigned char>(value[i]);
    if (length == 8) return static_cast<long long>(bits);
    // The narrow signed type restores the sign: FF FF FF FF is 4294967295 in bits, but -1 once it
    // passes through int32_t.
    if (length == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    if (length == 2) return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    return 0;
}

bool Result::Bool(int row, int column) const {
    if (IsNull(row, column)) return false;
    const char* value = PQgetvalue(m_result, row, column);
    return PQfformat(m_result, column) == 0 ? value[0] == 't' : value[0] != 0;
}

std::vector<BYTE> Result::Bytes(int row, int column) const {
    if (IsNull(row, column)) return {};
    if (PQfformat(m_result, column) == 1) {
        const auto* value = reinterpret_cast<const BYTE*>(PQgetvalue(m_result, row, column));
        return std::vector<BYTE>(value, value + PQgetlength(m_result, row, column));
    }
    std::size_t n = 0;
    // In text form a bytea arrives escaped; libpq decodes it into memory of its own, which is
    // copied and given back with PQfreemem.
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_result, row, column)), &n);
    if (!raw) return {};
    std::vector<BYTE> out(raw, raw + n);
    PQfreemem(raw);
    return out;
}

std::span<const BYTE> Result::View(int row, int column) const {
    // A text column gives nothing here because its bytes in place are the escaped form, not the
    // data.
    if (IsNull(row, column) || PQfformat(m_result, column) != 1) return {};
    return {reinterpret_cast<const BYTE*>(PQgetvalue(m_result, row, column)),
            static_cast<std::size_t>(PQgetlength(m_result, row, column))};
}

Conn::~Conn() {
    // A failed attempt leaves a PGconn too, so this also frees connections that never opened.
    if (m_conn) PQfinish(m_conn);
}

namespace {

// The keywords and values of a connection string; empty when libpq cannot parse it.
std::vector<std::pair<std::string, std::string>> Parsed(const std::string& conninfo) {
    std::vector<std::pair<std::string, std::string>> out;
    char* error = nullptr;
    // Reports only what the string itself gives: values from the environment or a password file do
    // not appear.
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (error) PQfreemem(error);
    if (!options) return out;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && *o->val) out.emplace_back(o->keyword, o->val);
    PQconninfoFree(options);
    return out;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

bool Conn::Connect(const std::string& conninfo) {
    // Stored before anything can fail, since Fail looks in it for the passwords to mask.
    m_conninfo = conninfo;
    // Earlier keywords are defaults that the expanded connection string overrides.
    const std::string connectTimeout = std::to_string(kConnectSeconds);
    const std::string options = "-c statement_timeout=" + std::to_string(kStatementMs);
    const char* keywords[] = {"connect_timeout", "options", "application_name", "dbname", nullptr};
    const char* values[] = {connectTimeout.c_str(), options.c_str(), "fdz", conninfo.c_str(), nullptr};
    // The final 1 makes libpq expand dbname as a whole connection string or URI; with 0 it would
    // be taken as a plain database name.
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (!m_conn) {
        Fail("out of memory", "", true);
        return false;
    }
    if (PQstatus(m_conn) != CONNECTION_OK) {
        Fail(Trimmed(PQerrorMessage(m_conn)), "", true);
        return false;
    }
    // The server's notices ("already exists, skipping") are not the program's output.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    return true;
}

namespace {

// The one result of a statement sent, waited for until deadline; null when the server did not
// answer in time (timedOut) or the connection failed.
PGresult* ResultBy(PGconn* conn, std::chrono::steady_clock::time_point deadline, bool& timedOut) {
    timedOut = false;
    PGresult* last = nullptr;
    for (;;) {
        // PQgetResult would block while libpq is busy, so the waiting is done here, where the
        // deadline can end it.
        while (PQisBusy(conn)) {
            const int flushed = PQflush(conn);
            if (flushed < 0) return last;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                timedOut = true;
                if (last) PQclear(last);
                return nullptr;
            }
            // A flush result of 1 means part of the statement is still unsent, so the poll also
            // wakes when the socket can take more.
            pollfd p{PQsocket(conn), static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            // An interrupted poll goes round again with the time left worked out afresh, so
            // signals do not extend the wait.
            if (ready < 0 && errno != EINTR) return last;
            if (ready > 0 && !PQconsumeInput(conn)) return last;
        }
        // Read until null even after the one result: libpq accepts no new statement before that.
        PGresult* next = PQgetResult(conn);
        if (!next) return last;
        // Of several results (there is one statement), the last one, an error where there was one.
        if (last) PQclear(last);
        last = next;
    }
}

}  // namespace

bool Conn::Exec(const char* sql, const std::vector<Param>& params, Result* out, bool binary) {
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        Fail("not connected to the history server", "", true);
        return false;
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
        // Points into the caller's params, hence the loop by reference: a copy would be gone
        // before the statement is sent. A null pointer is how libpq takes NULL.
        values.push_back(p.null ? nullptr : p.value.data());
        lengths.push_back(static_cast<int>(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    // The server's statement_timeout ends a stuck statement; this deadline ends the wait for a
    // server that does not answer at all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStatementMs + 2000);
    bool timedOut = false;
    PGresult* result = nullptr;
    if (PQsendQueryParams(m_conn, sql, static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                          formats.data(), binary ? 1 : 0))
        result = ResultBy(m_conn, deadline, timedOut);
    if (timedOut) {
        // Dropped because a late answer could still arrive on this connection; later calls then
        // fail at once in the check at the top.
        PQfinish(m_conn);
        m_conn = nullptr;
        Fail("the history server did not answer within " + std::to_string((kStatementMs + 2000) / 1000) + " s", "",
             true);
        return false;
    }
    // No result means the send failed or the connection broke before an answer, and it is handled
    // as an error.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        // The server's own sentence, without the statement it quotes.
        const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const std::string text = primary ? primary : PQerrorMessage(m_conn);
        // Class 08, a server shutting down (57P) or a statement it ended for taking too long
        // (57014, statement_timeout): the server, not the statement.
        const bool lost = PQstatus(m_conn) != CONNECTION_OK ||
                          (state && (std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P", 3) == 0 ||
                                     std::strcmp(state, "57014") == 0));
        // 57P01 counts as lost by its first three characters, while 42P01 (no such table) stays a
        // refusal. The texts must be copied before PQclear, as state and primary point into the
        // result.
        Fail(Trimmed(text), state ? state : "", lost);
        if (result) PQclear(result);
        return false;
    }
    // Ownership passes to out, replacing any rows it held; without out the result is freed here.
    if (out) out->Reset(result);
    else PQclear(result);
    // A success leaves the last failure's text and flags in place, so they are to be read only
    // after a false.
    return true;
}

void Conn::Fail(const std::string& text, const std::string& state, bool unreachable) {
    m_error = WithoutPasswords(text, m_conninfo);
    m_state = state;
    m_unreachable = unreachable;
}

bool IsConnectionString(const std::string& text) {
    if (text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0) return true;
    // The equals sign alone is not enough: a path such as dir/a=b has one, but libpq knows no
    // keyword dir/a and the parse comes back empty.
    return text.find('=') != std::string::npos && !Parsed(text).empty();
}

// This text is also the name under which the outbox keeps and looks up a server's saves, so a
// change to its format would separate waiting saves from their server.
std::string Display(const std::string& conninfo) {
    std::string user, host, port, dbname, service;
    for (const auto& [key, value] : Parsed(conninfo)) {
        // A host name wins over hostaddr in whichever order they come.
        if (key == "user") user = value;
        else if (key == "host" || (key == "hostaddr" && host.empty())) host = value;
        else if (key == "port") port = value;
        else if (key == "dbname") dbname = value;
        else if (key == "service") service = value;
    }
    // With user=fdz host=db port=5433 dbname=relay, the part after the scheme becomes
    // fdz@db:5433/relay; parts not given are left out with their separators, except the slash
    // before the database.
    std::string text = "postgresql://";
    if (!user.empty()) text += user + "@";
    text += host;
    if (!port.empty()) text += ":" + port;
    text += "/" + dbname;
    if (!service.empty()) text += " (service " + service + ")";
    return text;
}

std::string WithoutPasswords(std::string text, const std::string& conninfo) {
    std::vector<std::string> secrets;
    for (const auto& [key, value] : Parsed(conninfo))
        if (key == "password") secrets.push_back(value);
    // An empty secret must not get in (Parsed drops empty values too): find would match it at 0 on
    // each turn and the loop below would not end.
    if (const char* env = std::getenv("PGPASSWORD"); env && *env) secrets.emplace_back(env);
    for (const std::string& s : secrets) {
        for (std::size_t at; (at = text.find(s)) != std::string::npos;) text.replace(at, s.size(), "********");
    }
    return text;
}

}  // namespace qb3fdz::history::pq
