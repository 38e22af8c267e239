// The hash chains of the history: each version's hash covers the hash of the version before
// it, every field of its own and its content; each event of a settings order likewise.
#pragma once

#include <nettle/sha2.h>

#include <cstddef>
#include <string>
#include <utility>
#include <string_view>

#include <qb3fdz/history.h>

namespace qb3fdz::history {

// SHA-256 over fields that each enter with their length first (8 bytes, little-endian), so
// that no two different sequences of fields hash alike by moving bytes from one field into
// the next.
class FieldHash {
public:
    FieldHash() { sha256_init(&m_ctx); }
    void Field(const void* data, std::size_t size);
    void Field(std::string_view text) { Field(text.data(), text.size()); }
    std::string Hex();   // lowercase

private:
    sha256_ctx m_ctx;
};

// SHA-256 (lowercase hex) of the previous version's hash (empty for the first version) and
// version's number, file, time, user, host, origin, host text, changed count and content.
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
