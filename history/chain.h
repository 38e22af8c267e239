// The hash chain of a settings file's history: each version's hash covers the hash of the
// version before it, every field of its own and its content.
#pragma once

#include <string>
#include <utility>

#include <qb3fdz/history.h>

namespace qb3fdz::history {

// SHA-256 (lowercase hex) of the previous version's hash (empty for the first version) and
// version's number, file, time, user, host, origin, host text, changed count and content.
// Each field enters with its length first, so that no two different versions hash alike by
// moving bytes from one field into the next.
std::string ChainHash(const std::string& previousHash, const Version& version);

// The check of a chain, one version at a time in the order of the numbers: false once a
// version is missing, out of order, larger than a settings file can be (tooLarge: its content
// was not read) or does not match its hash; the verdict then says which. Each version that
// passes becomes the verdict's newest, and the one whose hash is head its headAt.
class ChainCheck {
public:
    explicit ChainCheck(std::string head = {}) : m_head(std::move(head)) {}
    bool Next(const Version& version, Verdict& verdict, bool tooLarge = false);

private:
    std::string m_head;
    std::string m_previousHash;
    long long m_expected = 0;
};

}  // namespace qb3fdz::history
