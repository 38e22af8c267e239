/*
 * Keeps saves meant for a history server in a SQLite file of the user's own until they are
 * removed. Add stores one save with its content and what was there before, Waiting lists those for
 * one server, and Remove deletes one by the id that Waiting gave. Each call opens its own
 * connection and makes the table if needed, so the calls share no state but the file.
 */
#include "history/outbox.h"

#include <sys/stat.h>

#include <cstdlib>

#include "history/identity.h"
#include "history/sqlite.h"

namespace qb3fdz::history::outbox {

namespace {

// With AUTOINCREMENT SQLite does not give a deleted row's id out again, so an id held since
// Waiting cannot come to mean a newer save.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS outbox ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " server TEXT NOT NULL, station TEXT NOT NULL, recorder TEXT NOT NULL, token TEXT NOT NULL,"
    " file TEXT NOT NULL, time TEXT NOT NULL, user TEXT NOT NULL, host TEXT NOT NULL, origin TEXT NOT NULL,"
    " host_text TEXT NOT NULL, content BLOB NOT NULL, prior BLOB)";

// Only absolute paths count; a relative or empty variable is passed over. XDG_STATE_HOME=/var/s
// gives /var/s/qb3fdz, and HOME=/home/u gives /home/u/.local/state/qb3fdz.
std::string Folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/qb3fdz";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "/tmp") + "/.local/state/qb3fdz";
}

bool Opened(sql::Db& db, const sql::Budget& budget, std::string& error) {
    if (!db.Open(Path(), true, budget) || !db.Exec(kSchema)) {
        error = Path() + ": " + db.Error();
        return false;
    }
    return true;
}

}  // namespace

std::string Path() { return Folder() + "/outbox.sqlite"; }

bool Add(const Outgoing& o, std::string& error) {
    // SQLite makes the file but not the folders above it.
    if (!MakeFolders(Folder(), error)) return false;
    const sql::Budget budget;
    sql::Db db;
    if (!Opened(db, budget, error)) return false;
    {
        // The block ends the statement before the checkpoint below, which an open one could hold
        // up.
        sql::Stmt ins(db,
                      "INSERT INTO outbox (server, station, recorder, token, file, time, user, host, origin, host_text,"
                      " content, prior) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
        const Version& v = o.version;
        ins.Bind(1, o.server).Bind(2, o.station).Bind(3, o.recorder).Bind(4, o.token).Bind(5, v.file).Bind(6, v.time);
        ins.Bind(7, v.user).Bind(8, v.host).Bind(9, v.origin).Bind(10, v.hostText).Bind(11, v.content);
        // NULL records that there was no prior; Waiting reads it back as priorExisted false.
        if (o.priorExisted) ins.Bind(12, o.prior);
        else ins.BindNull(12);
        if (!ins.Ok() || ins.Step() != SQLITE_DONE) {
            error = Path() + ": " + db.Error();
            return false;
        }
    }
    // The outbox file alone holds what waits once the command is over: a copy of it, or a
    // lost WAL, loses no save.
    db.CheckpointWhole(budget, true);
    return true;
}

bool Waiting(const std::string& server, std::vector<Outgoing>& out, std::string& error) {
    out.clear();
    // The file is looked for first because Opened would create it.
    struct stat st;
    if (::stat(Path().c_str(), &st) != 0) return true;   // nothing was ever kept
    const sql::Budget budget;
    sql::Db db;
    if (!Opened(db, budget, error)) return false;
    // Ordered by id, so the saves come back in the order they were added.
    sql::Stmt s(db,
                "SELECT id, station, recorder, token, file, time, user, host, origin, host_text, content, prior"
                " FROM outbox WHERE server = ?1 ORDER BY id");
    if (!s.Ok()) {
        error = Path() + ": " + db.Error();
        return false;
    }
    s.Bind(1, server);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        Outgoing& o = out.emplace_back();
        o.id = s.Int(0);
        o.server = server;
        o.station = s.Text(1);
        o.recorder = s.Text(2);
        o.token = s.Text(3);
        o.version.file = s.Text(4);
        o.version.time = s.Text(5);
        o.version.user = s.Text(6);
        o.version.host = s.Text(7);
        o.version.origin = s.Text(8);
        o.version.hostText = s.Text(9);
        o.version.content = s.Blob(10);
        o.priorExisted = !s.IsNull(11);
        o.prior = s.Blob(11);
    }
    if (rc != SQLITE_DONE) {
        error = Path() + ": " + db.Error();
        return false;
    }
    return true;
}

// An id that is no longer there also succeeds, since a DELETE that matches no row is no error in
// SQLite.
bool Remove(long long id, std::string& error) {
    const sql::Budget budget;
    sql::Db db;
    if (!Opened(db, budget, error)) return false;
    {
        sql::Stmt del(db, "DELETE FROM outbox WHERE id = ?1");
        del.Bind(1, id);
        if (!del.Ok() || del.Step() != SQLITE_DONE) {
            error = Path() + ": " + db.Error();
            return false;
        }
    }
    db.CheckpointWhole(budget, true);
    return true;
}

}  // namespace qb3fdz::history::outbox
