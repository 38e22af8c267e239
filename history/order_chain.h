// The hash chain of the settings orders of one store: each event's hash covers the hash of
// the event before it in the store, the digest of the order it belongs to (number, recorder,
// file, record, reason) and its own fields, each field with its length first (history/chain.h).
#pragma once

#include <string>

#include <qb3fdz/order.h>

#include "history/chain.h"

namespace qb3fdz::order {

// SHA-256 (hex) of the order's own fields, written once with its draft.
std::string OrderDigest(const Order& order);
// The same of the fields as they stand (the record as bytes, read in place).
std::string OrderDigest(const std::string& number, const RecorderKey& recorder, const std::string& file,
                        const void* record, std::size_t recordSize, const std::string& reason);
std::string EventHash(const std::string& previousHash, const std::string& orderDigest, const Event& event);

}  // namespace qb3fdz::order
