// The history database's schema: the objects each form of it holds, the check that a
// database holds exactly those (nothing planted beside them: no trigger, view or other
// table), and the conversion of the older form.
#pragma once

#include <string>

#include "history/sqlite.h"

namespace qb3fdz::history::schema {

// 1: versions keyed by the settings file's canonical path. 2: keyed by `key`, the file's
// name within its folder (the folder's history, so that a copied or moved folder keeps it)
// or its canonical path (the user's data folder's history); `file` stays the path recorded.
// 3: form 2 and the settings orders (`orders`, `order_events`), added by the first order.
constexpr int kVersionsByKey = 2;
constexpr int kOrders = 3;
constexpr int kNewest = kOrders;

// The form of the database db: its user_version, once its objects are exactly that form's
// (0 for an empty database). -1 with why when the objects differ, or the form is unknown
// (newer: newer set).
int FormOf(sql::Db& db, std::string& why, bool& newer);

// Brings a database of form (0: empty) to at least the form wanted, in the caller's
// transaction: an empty one is made, form 1 converted, later forms' objects added. Converting
// form 1 keys each file's versions in a folder's history (byName) by its name; where two
// recorded paths have one name (the folder was moved before, and the file started a history
// again), the one saved last takes the name and the other keeps its path as its key. Every
// version, its fields and its hash stay as they were: the chains stay verifiable.
bool Upgrade(sql::Db& db, int form, int wanted, bool byName);

// The key of the file at the canonical path in a folder's history (its name) or in the user's
// data folder's (the path).
std::string KeyOf(const std::string& canonical, bool byName);

}  // namespace qb3fdz::history::schema
