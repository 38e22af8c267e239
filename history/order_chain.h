// The hash chain of the settings orders of one store: each event's hash covers the hash of
// the event before it in the store, the order it belongs to (number, recorder, file, record,
// reason) and its own fields, each field with its length first (history/chain.h).
#pragma once

#include <string>

#include <qb3fdz/order.h>

#include "history/chain.h"

namespace qb3fdz::order {

std::string EventHash(const std::string& previousHash, const Order& order, const Event& event);

}  // namespace qb3fdz::order
