#include "history/schema.h"

#include <set>
#include <tuple>
#include <vector>

namespace qb3fdz::history::schema {

namespace {

// Every object of every form, in the order they are made. A form holds the rows from their
// first form to their last; the check compares a database's objects with those rows.
struct Object {
    int form;          // the first form that holds it
    const char* sql;   // null: made by the table's UNIQUE or PRIMARY KEY constraint
    const char* type;
    const char* name;
    const char* table;
    int until = 0;     // the last form that holds it (0: every later form too)
};

constexpr Object kObjects[] = {
    {1,
     "CREATE TABLE IF NOT EXISTS versions ("
     " id INTEGER PRIMARY KEY,"
     " file TEXT NOT NULL,"
     " number INTEGER NOT NULL,"
     " time TEXT NOT NULL,"
     " user TEXT NOT NULL,"
     " host TEXT NOT NULL,"
     " origin TEXT NOT NULL,"
     " host_text TEXT NOT NULL DEFAULT '',"
     " changed INTEGER,"
     " hash TEXT NOT NULL,"
     " content BLOB NOT NULL,"
     " UNIQUE (file, number))",
     "table", "versions", "versions", 1},
    {1, nullptr, "index", "sqlite_autoindex_versions_1", "versions", 1},
    {1,
     "CREATE INDEX IF NOT EXISTS versions_listing"
     " ON versions (file, number, time, user, host, origin, host_text, changed)",
     "index", "versions_listing", "versions", 1},
    // The listing index holds every column a listing shows, so that a listing never reads
    // the contents.
    {2,
     "CREATE TABLE versions ("
     " id INTEGER PRIMARY KEY,"
     " key TEXT NOT NULL,"
     " file TEXT NOT NULL,"
     " number INTEGER NOT NULL,"
     " time TEXT NOT NULL,"
     " user TEXT NOT NULL,"
     " host TEXT NOT NULL,"
     " origin TEXT NOT NULL,"
     " host_text TEXT NOT NULL DEFAULT '',"
     " changed INTEGER,"
     " hash TEXT NOT NULL,"
     " content BLOB NOT NULL)",
     "table", "versions", "versions"},
    {2, "CREATE UNIQUE INDEX versions_key ON versions (key, number)", "index", "versions_key", "versions"},
    {2,
     "CREATE INDEX versions_listing"
     " ON versions (key, number, file, time, user, host, origin, host_text, changed)",
     "index", "versions_listing", "versions"},
    // The settings orders: an order's row is written once, with its draft; its events are only
    // appended, each chained to the one before, so that the chain finds a change made to either.
    {3,
     "CREATE TABLE orders ("
     " number TEXT PRIMARY KEY,"
     " station TEXT NOT NULL,"
     " recorder TEXT NOT NULL,"
     " file TEXT NOT NULL,"
     " record BLOB NOT NULL,"
     " reason TEXT NOT NULL)",
     "table", "orders", "orders"},
    {3, nullptr, "index", "sqlite_autoindex_orders_1", "orders"},
    {3, "CREATE INDEX orders_of_recorder ON orders (station, recorder)", "index", "orders_of_recorder", "orders"},
    {3,
     "CREATE TABLE order_events ("
     " id INTEGER PRIMARY KEY,"
     " number TEXT NOT NULL REFERENCES orders (number),"
     " state TEXT NOT NULL CHECK (state IN ('drafted', 'reviewed', 'approved', 'executed', 'void')),"
     " user TEXT NOT NULL,"
     " host TEXT NOT NULL,"
     " time TEXT NOT NULL,"
     " comment TEXT NOT NULL,"
     " version INTEGER,"
     " version_hash TEXT NOT NULL,"
     " hash TEXT NOT NULL)",
     "table", "order_events", "order_events"},
    {3, "CREATE INDEX order_events_of_order ON order_events (number, id)", "index", "order_events_of_order",
     "order_events"},
};

bool Holds(const Object& o, int form) { return o.form <= form && (o.until == 0 || form <= o.until); }

using Entry = std::tuple<std::string, std::string, std::string, std::string>;   // type, name, table, sql

std::set<Entry> ObjectsIn(sql::Db& db) {
    std::set<Entry> out;
    sql::Stmt s(db, "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema");
    while (s.Ok() && s.Step() == SQLITE_ROW) out.emplace(s.Text(0), s.Text(1), s.Text(2), s.Text(3));
    return out;
}

bool SetForm(sql::Db& db, int form) { return db.Exec(("PRAGMA user_version = " + std::to_string(form)).c_str()); }

// Makes the objects that form adds to the form before it.
bool AddObjectsOf(sql::Db& db, int form) {
    for (const Object& o : kObjects)
        if (o.form == form && o.sql && !db.Exec(o.sql)) return false;
    return SetForm(db, form);
}

// The objects of a form as SQLite stores them: its statement from the name on, without
// "IF NOT EXISTS"; no statement for an index that a constraint makes.
std::set<Entry> Expected(int form) {
    std::set<Entry> out;
    for (const Object& o : kObjects) {
        if (!Holds(o, form)) continue;
        std::string sql = o.sql ? o.sql : "";
        static const std::string kIfNotExists = "IF NOT EXISTS ";
        if (const std::size_t at = sql.find(kIfNotExists); at != std::string::npos) sql.erase(at, kIfNotExists.size());
        out.emplace(o.type, o.name, o.table, sql);
    }
    return out;
}

}  // namespace

int FormOf(sql::Db& db, std::string& why, bool& newer) {
    newer = false;
    sql::Stmt version(db, "PRAGMA user_version");
    if (!version.Ok() || version.Step() != SQLITE_ROW) {
        why = db.Error();
        return -1;
    }
    const long long form = version.Int(0);
    const std::set<Entry> have = ObjectsIn(db);
    if (form == 0 && have.empty()) return 0;
    if (form > kNewest) {
        newer = true;
        why = "the history was written by a newer version of this program";
        return -1;
    }
    if (form >= 1 && have == Expected(static_cast<int>(form))) return static_cast<int>(form);
    // Named for the reader: the first object that this program does not make.
    const std::set<Entry> expected = form >= 1 ? Expected(static_cast<int>(form)) : std::set<Entry>();
    std::string odd;
    for (const Entry& e : have)
        if (!expected.count(e)) {
            odd = std::get<0>(e) + " " + std::get<1>(e);
            break;
        }
    why = "not trusted: its schema is not the one this program makes" + (odd.empty() ? std::string() : " (" + odd + ")");
    return -1;
}

std::string KeyOf(const std::string& canonical, bool byName) {
    if (!byName) return canonical;
    const std::size_t slash = canonical.rfind('/');
    return slash == std::string::npos ? canonical : canonical.substr(slash + 1);
}

namespace {

// Form 1 to form 2: the versions keyed by name or path.
bool KeyVersions(sql::Db& db, bool byName) {
    if (!db.Exec("DROP INDEX versions_listing") || !db.Exec("ALTER TABLE versions RENAME TO versions_form1")) return false;
    for (const Object& o : kObjects)
        if (o.form == kVersionsByKey && o.sql && std::string(o.type) == "table" && !db.Exec(o.sql)) return false;
    if (!db.Exec("INSERT INTO versions (id, key, file, number, time, user, host, origin, host_text, changed, hash,"
                 " content) SELECT id, file, file, number, time, user, host, origin, host_text, changed, hash,"
                 " content FROM versions_form1"))
        return false;
    if (byName) {
        std::vector<std::string> files;   // the one saved last first
        {
            sql::Stmt s(db, "SELECT file FROM versions GROUP BY file ORDER BY max(id) DESC");
            while (s.Ok() && s.Step() == SQLITE_ROW) files.push_back(s.Text(0));
        }
        std::set<std::string> taken;
        for (const std::string& file : files) {
            const std::string key = KeyOf(file, true);
            if (!taken.insert(key).second) continue;
            sql::Stmt set(db, "UPDATE versions SET key = ?1 WHERE file = ?2");
            set.Bind(1, key).Bind(2, file);
            if (set.Step() != SQLITE_DONE) return false;
        }
    }
    if (!db.Exec("DROP TABLE versions_form1")) return false;
    for (const Object& o : kObjects)
        if (o.form == kVersionsByKey && o.sql && std::string(o.type) == "index" && !db.Exec(o.sql)) return false;
    return SetForm(db, kVersionsByKey);
}

}  // namespace

bool Upgrade(sql::Db& db, int form, int wanted, bool byName) {
    if (form >= wanted) return true;
    if (form == 0) {
        // A new database starts at the form its versions need (older programs of this module
        // still read it); the orders' tables come with the first order.
        for (const Object& o : kObjects)
            if (Holds(o, kVersionsByKey) && o.sql && !db.Exec(o.sql)) return false;
        if (!SetForm(db, kVersionsByKey)) return false;
        form = kVersionsByKey;
    }
    if (form == 1) {
        if (!KeyVersions(db, byName)) return false;
        form = kVersionsByKey;
    }
    for (++form; form <= wanted; ++form)
        if (!AddObjectsOf(db, form)) return false;
    return true;
}

}  // namespace qb3fdz::history::schema
