#include "history/pq.h"

#include <cstdlib>
#include <cstring>

namespace qb3fdz::history::pq {

Param Text(const std::string& text) { return Param{text, false, false}; }
Param Int(long long value) { return Param{std::to_string(value), false, false}; }
Param Bytes(const std::vector<BYTE>& bytes) { return Param{std::string(bytes.begin(), bytes.end()), false, true}; }
Param Null() { return Param{{}, true, false}; }

Result::~Result() { Reset(nullptr); }

void Result::Reset(PGresult* result) {
    if (m_result) PQclear(m_result);
    m_result = result;
}

int Result::Rows() const { return m_result ? PQntuples(m_result) : 0; }
bool Result::IsNull(int row, int column) const { return !m_result || PQgetisnull(m_result, row, column); }

std::string Result::Text(int row, int column) const {
    if (IsNull(row, column)) return {};
    return std::string(PQgetvalue(m_result, row, column), static_cast<std::size_t>(PQgetlength(m_result, row, column)));
}

long long Result::Int(int row, int column) const {
    return IsNull(row, column) ? 0 : std::strtoll(PQgetvalue(m_result, row, column), nullptr, 10);
}

std::vector<BYTE> Result::Bytes(int row, int column) const {
    if (IsNull(row, column)) return {};
    std::size_t n = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_result, row, column)), &n);
    if (!raw) return {};
    std::vector<BYTE> out(raw, raw + n);
    PQfreemem(raw);
    return out;
}

Conn::~Conn() {
    if (m_conn) PQfinish(m_conn);
}

namespace {

// The keywords and values of a connection string; empty when libpq cannot parse it.
std::vector<std::pair<std::string, std::string>> Parsed(const std::string& conninfo) {
    std::vector<std::pair<std::string, std::string>> out;
    char* error = nullptr;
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
    m_conninfo = conninfo;
    // Earlier keywords are defaults that the expanded connection string overrides.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"5", "fdz", conninfo.c_str(), nullptr};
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

bool Conn::Exec(const char* sql, const std::vector<Param>& params, Result* out) {
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        Fail("not connected to the history server", "", true);
        return false;
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
        values.push_back(p.null ? nullptr : p.value.data());
        lengths.push_back(static_cast<int>(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    PGresult* result = PQexecParams(m_conn, sql, static_cast<int>(params.size()), nullptr, values.data(),
                                    lengths.data(), formats.data(), 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        // The server's own sentence, without the statement it quotes.
        const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const std::string text = primary ? primary : PQerrorMessage(m_conn);
        // Class 08 and a connection that is gone: the server, not the statement.
        const bool lost = PQstatus(m_conn) != CONNECTION_OK || (state && std::strncmp(state, "08", 2) == 0) ||
                          (state && std::strncmp(state, "57P", 3) == 0);
        Fail(Trimmed(text), state ? state : "", lost);
        if (result) PQclear(result);
        return false;
    }
    if (out) out->Reset(result);
    else PQclear(result);
    return true;
}

void Conn::Fail(const std::string& text, const std::string& state, bool unreachable) {
    m_error = WithoutPasswords(text, m_conninfo);
    m_state = state;
    m_unreachable = unreachable;
}

bool IsConnectionString(const std::string& text) {
    if (text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0) return true;
    return text.find('=') != std::string::npos && !Parsed(text).empty();
}

std::string Display(const std::string& conninfo) {
    std::string user, host, port, dbname, service;
    for (const auto& [key, value] : Parsed(conninfo)) {
        if (key == "user") user = value;
        else if (key == "host" || (key == "hostaddr" && host.empty())) host = value;
        else if (key == "port") port = value;
        else if (key == "dbname") dbname = value;
        else if (key == "service") service = value;
    }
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
    if (const char* env = std::getenv("PGPASSWORD"); env && *env) secrets.emplace_back(env);
    for (const std::string& s : secrets) {
        for (std::size_t at; (at = text.find(s)) != std::string::npos;) text.replace(at, s.size(), "********");
    }
    return text;
}

}  // namespace qb3fdz::history::pq
