// The team history on a PostgreSQL server: its schema, made by the database's owner, and the
// copy of a folder's embedded history onto it.
#pragma once

#include <qb3fdz/export.h>

#include <cstddef>
#include <span>
#include <string>

#include <qb3fdz/history.h>

namespace qb3fdz::history {

// fdz setup-history: creates (or brings up to date) the schema of the team history in the
// database conninfo names, as its owner, and lets engineers (a role that exists) read the
// versions and append through the recording function only. done says what was made.
QB3FDZ_INTERNAL_EXPORT bool SetupServerHistory(const std::string& conninfo, const std::string& engineers, std::string& done,
                        std::string& error);

// fdz history FILE --push: every version of FILE's embedded history onto the server, in order,
// with its time, user, machine, origin and host text; a version already there is not sent
// again. The chain of the embedded history must be whole; it is left as it was.
struct Pushed {
    std::size_t sent = 0;       // versions added to the server
    std::size_t already = 0;    // versions the server had from an earlier push
    std::string where;          // the server history and its key
};
QB3FDZ_INTERNAL_EXPORT bool PushEmbeddedHistory(const std::string& path, const std::string& conninfo, Pushed& out, std::string& error);

// The settings orders' part of the team history's schema (history/order_server.cpp), run by
// setup after the versions' part, and the function that grants the engineers' role its share
// (pg_temp.qb3fdz_grant_orders(role)).
std::span<const char* const> OrderSchemaSteps();
const char* OrderGrantFunction();

// The execution of order number on the server: the version recorded as Store::Record records it
// and, in the same transaction, the order's executed event naming it. marked says whether the
// event was added; refused, why the server would not mark the order (the version is then
// recorded alone). Where the server cannot be reached the version waits in the outbox,
// unmarked, as any save's.
struct OrderMark {
    std::string number, comment;
    bool marked = false;
    std::string refused;
};
QB3FDZ_INTERNAL_EXPORT Recorded RecordExecutionOnServer(const std::string& conninfo, const std::string& path,
                                                        const Prior& before, const BYTE* content, std::size_t size,
                                                        const std::string& origin, const std::string& hostText,
                                                        OrderMark& mark);

}  // namespace qb3fdz::history
