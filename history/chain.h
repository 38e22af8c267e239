// The hash chain of a settings file's history: each version's hash covers the hash of the
// version before it, every field of its own and its content.
#pragma once

#include <string>

#include <qb3fdz/history.h>

namespace qb3fdz::history {

// SHA-256 (lowercase hex) of the previous version's hash (empty for the first version) and
// version's number, file, time, user, host, origin, host text, changed count and content.
// Each field enters with its length first, so that no two different versions hash alike by
// moving bytes from one field into the next.
std::string ChainHash(const std::string& previousHash, const Version& version);

}  // namespace qb3fdz::history
