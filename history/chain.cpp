// SHA-256 of the history chain, by nettle.
#include "history/chain.h"

#include <cstdint>
#include <string_view>

namespace qb3fdz::history {

void FieldHash::Field(const void* data, std::size_t size) {
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(size) >> (8 * i));
    sha256_update(&m_ctx, sizeof length, length);
    if (size) sha256_update(&m_ctx, size, static_cast<const std::uint8_t*>(data));
}

std::string FieldHash::Hex() {
    std::uint8_t digest[SHA256_DIGEST_SIZE];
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
    h.Field("qb3fdz-history-1");   // the form of the chain, should it ever change
    h.Field(previousHash);
    h.Field(std::to_string(v.number));
    h.Field(v.file);
    h.Field(v.time);
    h.Field(v.user);
    h.Field(v.host);
    h.Field(v.origin);
    h.Field(v.hostText);
    h.Field(v.changed < 0 ? std::string() : std::to_string(v.changed));
    h.Field(v.content.data(), v.content.size());
    return h.Hex();
}

}  // namespace qb3fdz::history
