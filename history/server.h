// The team history on a PostgreSQL server: its schema, made by the database's owner, and the
// copy of a folder's embedded history onto it.
#pragma once

#include <qb3fdz/export.h>

#include <cstddef>
#include <string>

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

}  // namespace qb3fdz::history
