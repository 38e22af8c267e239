// SHA-256 of the history chain, by nettle.
#include "history/chain.h"

#include <cstdint>
#include <string_view>

namespace qb3fdz::history {

// The length goes in before the data, so "ab" then "c" hashes differently from "a" then "bc".
void FieldHash::Field(const void* data, std::size_t size) {
    std::uint8_t length[8];
    // Widening to 64 bits first keeps the shifts up to 56 defined where size_t has 32 bits. A size
    // of 300 gives 2C 01 and six zero bytes on any machine.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(size) >> (8 * i));
    sha256_update(&m_ctx, sizeof length, length);
    // An empty field has already added its eight zero length bytes, so its place in the sequence
    // still counts.
    if (size) sha256_update(&m_ctx, size, static_cast<const std::uint8_t*>(data));
}

std::string FieldHash::Hex() {
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    // nettle resets the context once it has written the digest, so a second call to Hex would give
    // the hash of no fields at all.
    sha256_digest(&m_ctx, sizeof digest, digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (std::uint8_t b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::string ChainHash(const std::string& previousHash, const Version& v) {
    FieldHash h;
    // The order and text form of these fields are part of the stored hashes: changing either makes
    // existing chains fail ChainCheck.
    h.Field("qb3fdz-history-1");   // the form of the chain, should it ever change
    h.Field(previousHash);
    h.Field(std::to_string(v.number));
    h.Field(v.file);
    h.Field(v.time);
    h.Field(v.user);
    h.Field(v.host);
    h.Field(v.origin);
    h.Field(v.hostText);
    // A negative count enters as an empty field, which keeps it distinct from "0".
    h.Field(v.changed < 0 ? std::string() : std::to_string(v.changed));
    h.Field(v.content.data(), v.content.size());
    return h.Hex();
}

bool ChainCheck::Next(const Version& v, Verdict& out, bool tooLarge) {
    // With 3 expected, a 5 reports version 3 as missing, while a 2 reports version 2 as out of
    // order; firstBad is 3 both times.
    if (v.number != m_expected) {
        out.firstBad = m_expected;
        out.problem = v.number > m_expected ? "version " + std::to_string(m_expected) + " is missing"
                                            : "version " + std::to_string(v.number) + " is out of order";
        return false;
    }
    if (tooLarge) {
        out.firstBad = v.number;
        out.problem = "version " + std::to_string(v.number) + " is larger than a settings file can be";
        return false;
    }
    if (ChainHash(m_previousHash, v) != v.hash) {
        out.firstBad = v.number;
        out.problem = "version " + std::to_string(v.number) +
                      " does not match its hash: its fields, its content or the version before were changed";
        return false;
    }
    m_previousHash = v.hash;
    out.newest = v.number;
    out.newestHash = v.hash;
    // An empty head matches no version, so headAt is then left as the caller set it.
    if (!m_head.empty() && v.hash == m_head) out.headAt = v.number;
    ++m_expected;
    ++out.versions;
    return true;
}

}  // namespace qb3fdz::history
