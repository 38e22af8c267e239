#include "history/schema.h"

#include <set>
#include <tuple>
#include <vector>

namespace qb3fdz::history::schema {

namespace {

// Every object of every form, in the order they are made (all of them on the table versions).
// A later form adds its own rows; the check compares a database's objects with these rows.
struct Object {
    int form;
    const char* sql;   // null: made by the table's UNIQUE constraint
    const char* type;
    const char* name;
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
     "table", "versions"},
    {1, nullptr, "index", "sqlite_autoindex_versions_1"},
    {1,
     "CREATE INDEX IF NOT EXISTS versions_listing"
     " ON versions (file, number, time, user, host, origin, host_text, changed)",
     "index", "versions_listing"},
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
     "table", "versions"},
    {2, "CREATE UNIQUE INDEX versions_key ON versions (key, number)", "index", "versions_key"},
    {2,
     "CREATE INDEX versions_listing"
     " ON versions (key, number, file, time, user, host, origin, host_text, changed)",
     "index", "versions_listing"},
};

using Entry = std::tuple<std::string, std::string, std::string, std::string>;   // type, name, table, sql

std::set<Entry> ObjectsIn(sql::Db& db) {
    std::set<Entry> out;
    sql::Stmt s(db, "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema");
    while (s.Ok() && s.Step() == SQLITE_ROW) out.emplace(s.Text(0), s.Text(1), s.Text(2), s.Text(3));
    return out;
}

bool MakeForm(sql::Db& db, int form) {
    for (const Object& o : kObjects)
        if (o.form == form && o.sql && !db.Exec(o.sql)) return false;
    return db.Exec(("PRAGMA user_version = " + std::to_string(form)).c_str());
}

// The objects of a form as SQLite stores them: its statement from the name on, without
// "IF NOT EXISTS"; no statement for an index that a constraint makes.
std::set<Entry> Expected(int form) {
    std::set<Entry> out;
    for (const Object& o : kObjects) {
        if (o.form != form) continue;
        std::string sql = o.sql ? o.sql : "";
        static const std::string kIfNotExists = "IF NOT EXISTS ";
        if (const std::size_t at = sql.find(kIfNotExists); at != std::string::npos) sql.erase(at, kIfNotExists.size());
        out.emplace(o.type, o.name, "versions", sql);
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
    if (form > kCurrent) {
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

bool Create(sql::Db& db) { return MakeForm(db, kCurrent); }

std::string KeyOf(const std::string& canonical, bool byName) {
    if (!byName) return canonical;
    const std::size_t slash = canonical.rfind('/');
    return slash == std::string::npos ? canonical : canonical.substr(slash + 1);
}

bool ConvertToCurrent(sql::Db& db, bool byName) {
    if (!db.Exec("DROP INDEX versions_listing") || !db.Exec("ALTER TABLE versions RENAME TO versions_form1")) return false;
    for (const Object& o : kObjects)
        if (o.form == kCurrent && o.sql && std::string(o.type) == "table" && !db.Exec(o.sql)) return false;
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
        if (o.form == kCurrent && o.sql && std::string(o.type) == "index" && !db.Exec(o.sql)) return false;
    return db.Exec(("PRAGMA user_version = " + std::to_string(kCurrent)).c_str());
}

}  // namespace qb3fdz::history::schema
