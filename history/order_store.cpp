// The settings orders in the history database beside the settings files: two tables, the
// orders and their events, the events in one SHA-256 chain per database.
#include <qb3fdz/order.h>
#include <qb3fdz/text.h>

#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

#include "history/identity.h"
#include "history/order_backend.h"
#include "history/order_chain.h"
#include "history/stores.h"
#include "history/schema.h"
#include "history/server.h"
#include "history/sqlite.h"
#include "history/testing.h"
#include "history/trust.h"
#include "platform/messages.h"

namespace qb3fdz::order {

namespace sql = history::sql;

namespace {

// Where the store's database stands, by the trust checks that come before SQLite opens it:
// Absent (no orders yet), Trusted, or else why (a folder in its place, or not to be believed).
history::Lie LookAt(const std::string& database, const std::string& settingsFile, std::string& why) {
    // LookAtDatabase has filled why for the other verdicts; only a folder in the database's place
    // gets this translated text instead.
    const history::Lie lie = history::LookAtDatabase(database, settingsFile, why);
    if (lie == history::Lie::Folder) why = Format(Tr("%s: a folder has the history database's name"), database.c_str());
    return lie;
}

// The database's form once its objects are exactly those of a form this program makes; -1 with
// error otherwise.
int FormOf(sql::Db& db, const std::string& database, std::string& error) {
    std::string why;
    bool newer = false;
    const int form = history::schema::FormOf(db, why, newer);
    // error is written only on failure, so callers may pass a string that already holds something.
    // Write relies on it being set here when the form is negative.
    if (form < 0) error = database + ": " + why;
    return form;
}

// Reads columns 0 to 8 in the order of kEventColumns. Verify's query starts with the same nine
// columns so that it can use this too: a column added or moved must change in both queries and
// here.
void ReadEvent(const sql::Stmt& s, Event& e) {
    e.id = s.Int(0);
    // A state name that is not known does not fail the read; the event comes back as Void.
    e.state = StateFromName(s.Text(1)).value_or(State::Void);
    e.user = s.Text(2);
    e.host = s.Text(3);
    e.time = s.Text(4);
    e.comment = s.Text(5);
    // In memory -1 stands for "no version"; InsertEvent turns any negative number back into NULL.
    e.version = s.IsNull(6) ? -1 : s.Int(6);
    e.versionHash = s.Text(7);
    e.hash = s.Text(8);
}

// A record is read only when it can be a settings record: a planted row of hundreds of
// megabytes is never brought into memory (the chain then finds the order damaged).
#define kMaxRecordText "65536"
// The CASE has no ELSE, so a longer record comes back as NULL: length 65536 is still read, 65537
// is not.
#define kBoundedRecord "CASE WHEN length(record) <= " kMaxRecordText " THEN record END"
#define kBoundedRecordOfO "CASE WHEN length(o.record) <= " kMaxRecordText " THEN o.record END"

constexpr const char* kEventColumns = "id, state, user, host, time, comment, version, version_hash, hash";

// Returns false so that a reader can end with "return Fail(...)". The general text covers a
// failure for which SQLite left no message.
bool Fail(sql::Db& db, std::string& error) {
    error = db.Error().empty() ? Tr("the order store cannot be read") : db.Error();
    return false;
}

// The order's row and events; found false when there is no such order.
bool ReadOrder(sql::Db& db, const std::string& number, Order& o, bool& found, bool withRecord) {
    // found turns true only after the last event has been read. A true result with found false
    // means no such order; a false result means SQLite failed, with the reason left in db.
    found = false;
    // The record is the last column, so indexes 0 to 4 mean the same in both queries.
    sql::Stmt s(db, withRecord ? "SELECT number, station, recorder, file, reason, " kBoundedRecord " FROM orders WHERE number = ?1"
                               : "SELECT number, station, recorder, file, reason FROM orders WHERE number = ?1");
    if (!s.Ok()) return false;
    s.Bind(1, number);
    const int rc = s.Step();
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) return false;
    // The events are appended below, so an object used before must be emptied first or it would
    // keep its old ones.
    o = Order{};
    o.number = s.Text(0);
    o.recorder = {s.Text(1), s.Text(2)};
    o.file = s.Text(3);
    o.reason = s.Text(4);
    if (withRecord) o.record = s.Blob(5);
    sql::Stmt ev(db, (std::string("SELECT ") + kEventColumns + " FROM order_events WHERE number = ?1 ORDER BY id").c_str());
    if (!ev.Ok()) return false;
    ev.Bind(1, number);
    int erc;
    while ((erc = ev.Step()) == SQLITE_ROW) ReadEvent(ev, o.events.emplace_back());
    // The loop also ends on an error. Without this test a history cut short would pass for the
    // whole one.
    if (erc != SQLITE_DONE) return false;
    found = true;
    return true;
}

// The hash and id of the store's last event ("" and 0 for none).
bool LastEvent(sql::Db& db, std::string& hash, long long& id) {
    // The last event of the whole database, whichever order it belongs to: the chain runs across
    // orders.
    sql::Stmt s(db, "SELECT id, hash FROM order_events ORDER BY id DESC LIMIT 1");
    if (!s.Ok()) return false;
    const int rc = s.Step();
    if (rc == SQLITE_DONE) {
        hash.clear();
        id = 0;
        return true;
    }
    if (rc != SQLITE_ROW) return false;
    id = s.Int(0);
    hash = s.Text(1);
    return true;
}

// The id and the hash must be final already, since the row is stored as given. On failure the
// reason stays in db for Write to report.
bool InsertEvent(sql::Db& db, const std::string& number, const Event& e) {
    sql::Stmt ins(db,
                  "INSERT INTO order_events (id, number, state, user, host, time, comment, version, version_hash, hash)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!ins.Ok()) return false;
    // The state is stored by its name, which ReadEvent turns back into a State and which the
    // queries for executed orders compare with 'executed'.
    ins.Bind(1, e.id).Bind(2, number).Bind(3, std::string(StateName(e.state))).Bind(4, e.user).Bind(5, e.host);
    ins.Bind(6, e.time).Bind(7, e.comment).Bind(9, e.versionHash).Bind(10, e.hash);
    if (e.version < 0) ins.BindNull(8);
    else ins.Bind(8, e.version);
    return ins.Step() == SQLITE_DONE;
}

// The next event of order, chained to the store's last one.
bool AppendEvent(sql::Db& db, const Order& o, Event e) {
    // Must run inside a write transaction: between reading the last event and inserting the next,
    // no other program may add one, or two events would claim the same id and the same
    // predecessor.
    std::string previous;
    long long lastId = 0;
    if (!LastEvent(db, previous, lastId)) return false;
    // Ids run without gaps, which EventChainCheck relies on. After event 41 comes 42, hashed over
    // the hash of 41; in an empty table the first event is 1, hashed over an empty string. The id
    // is set before e goes to EventHash.
    e.id = lastId + 1;
    e.hash = EventHash(previous, OrderDigest(o), e);
    return InsertEvent(db, o.number, e);
}

#ifdef QB3FDZ_FAULT_SEAMS
std::string g_testUser;
#endif

// Both User() and NewEvent ask here, so the name shown to a caller and the name written into an
// event come from the same source.
std::string StoreUser() {
#ifdef QB3FDZ_FAULT_SEAMS
    if (!g_testUser.empty()) return g_testUser;
#endif
    return history::CurrentUser();
}

// holdsNone chooses the text for a database that is absent or has no order tables yet. Both texts
// take the number first and the database second, and translations must keep that order.
std::string NoOrder(const std::string& number, const std::string& database, bool holdsNone) {
    return Format(holdsNone ? Tr("there is no order %s (%s holds no orders)") : Tr("there is no order %s in %s"),
                  number.c_str(), database.c_str());
}

// Fills in what is known before the transaction's own data: AppendEvent adds the id and the hash,
// and Advance adds the version for an execution.
Event NewEvent(State state, const std::string& comment) {
    Event e;
    e.state = state;
    e.user = StoreUser();
    e.host = history::MachineName();
    e.time = history::UtcNow();
    e.comment = comment;
    return e;
}

// Runs a write transaction, on a database found trustworthy and brought to the orders' form,
// until it is done or the budget is spent: SQLite answers "busy" without waiting where waiting
// could deadlock (two programs making the database at once), and it is tried again. refused is
// set by body when it declines for a reason of its own.
template <class Body>
bool Write(const std::string& path, const std::string& settingsFile, std::string& error, Body&& body) {
    // One budget covers all the tries together, so trying again does not extend the time allowed.
    const sql::Budget budget;
    for (int attempt = 1;; ++attempt) {
        std::string why;
        // Looked at afresh for each try, since the file may have been made or replaced during the
        // sleep. Absent is let through: opening for writing then makes the database.
        const history::Lie lie = LookAt(path, settingsFile, why);
        if (lie == history::Lie::NotTrusted || lie == history::Lie::Folder) {
            error = why;
            return false;
        }
        sql::Db db;
        bool refused = false;
        bool distrusted = false;
        if (db.Open(path, true, budget)) {
            // Declared after db, and so destroyed before it, while the connection is still open.
            sql::Transaction tx(db);
            if (tx.Open()) {
                const int form = FormOf(db, path, error);
                distrusted = form < 0;
                // The order matters: the tables must exist before body uses them, and only a body
                // that returned true is committed. body may run once per try, so it must not build
                // on anything an earlier try left behind.
                if (!distrusted && history::schema::Upgrade(db, form, history::schema::kOrders, true) &&
                    body(db, refused) && tx.Commit()) {
                    // The commit stands by now, so the results of the checkpoint and of the
                    // sharing are not looked at: the write is reported as done either way.
                    db.CheckpointWhole(budget, true);
                    history::ShareWithFolderGroup(path, settingsFile);
                    return true;
                }
            }
        }
        // error already holds the reason from body or FormOf. Another try would give the same
        // answer, and the code below would overwrite that reason with SQLite's.
        if (refused || distrusted) return false;
        const int code = db.ErrorCode();
        // The mask drops SQLite's extended part: SQLITE_BUSY_SNAPSHOT, 517, becomes 5,
        // SQLITE_BUSY. Anything but busy ends the loop at once. The sleep varies so that two
        // programs do not stay in step: 3 ms after the first try, 8 ms after the sixth, 2 ms after
        // the seventh.
        if ((code & 0xff) != SQLITE_BUSY || db.NoLocks() || budget.Spent()) {
            error = path + ": " + db.Error();
            return false;
        }
        ::usleep(static_cast<useconds_t>(2000 + 1000 * (attempt % 7)));
    }
}

}  // namespace

// Must be given the events by ascending id, since it carries the last hash and the next expected
// id from call to call. At the first bad event it fills in out and returns false, and the caller
// must stop there.
bool EventChainCheck::Next(const Event& e, const std::string& number, const std::string* digest, bool tooLarge,
                           ChainVerdict& out) {
    // Comes first, because without the order there is no digest to check the event against.
    if (!digest) {
        out.firstBad = e.id;
        out.problem = Format(Tr("event %lld belongs to order %s, which is missing"), e.id, number.c_str());
        return false;
    }
    // Tested before digest is read: for such an order Verify has made no digest and passes a
    // pointer that only serves to be non-null.
    if (tooLarge) {
        out.firstBad = e.id;
        out.problem = Format(Tr("order %s holds a record larger than a settings file"), number.c_str());
        return false;
    }
    // firstBad names the id that is absent, not the one at hand: when 5 is expected and 6 arrives,
    // 5 is reported.
    if (e.id != m_expected) {
        out.firstBad = m_expected;
        out.problem = Format(Tr("event %lld is missing"), m_expected);
        return false;
    }
    // The order's digest goes into the hash of each of its events, so a change to the order's own
    // fields already shows at its first event, not only at the latest.
    if (EventHash(m_previous, *digest, e) != e.hash) {
        out.firstBad = e.id;
        out.problem = Format(Tr("event %lld (order %s, %s) does not match its hash: the event, its order or the event"
                                " before was changed"),
                             e.id, number.c_str(), StateName(e.state));
        return false;
    }
    // The check moves on only past an event that matched, so out.events counts the events found
    // whole before the first bad one.
    m_previous = e.hash;
    ++m_expected;
    ++out.events;
    return true;
}

namespace {

// Keeps one reading connection between calls, while each change opens a connection of its own
// through Write. The reading methods all start with Read, which opens the reader when needed and
// tells "no orders yet" from a failure.
class EmbeddedOrders final : public Store::Impl {
public:
    std::string database;
    std::string settingsFile;          // the file the store was opened for; empty for a folder

    bool Server() const override { return false; }
    const std::string& Database() const override { return database; }
    std::string User() override { return StoreUser(); }
    bool Draft(const Order& order, const std::string& comment, std::string& error) override;
    bool Advance(const std::string& number, Action action, const std::string& comment, std::string& error,
                 long long version, const std::string& versionHash) override;
    bool Get(const std::string& number, Order& out, std::string& error) override;
    bool List(std::vector<Order>& out, std::string& error, bool withRecords) override;
    bool LastExecuted(const RecorderKey& recorder, Order& out, bool& found, std::string& error) override;
    bool LastExecutedOrders(std::vector<Order>& out, std::string& error) override;
    bool Verify(ChainVerdict& out, std::string& error) override;

private:
    std::unique_ptr<sql::Db> reader;   // opened at the first read
    // Set once the database is seen to have the orders' form; from then on Read does not look at
    // the form again.
    bool hasTables = false;
    // Why Read failed when it returned false with none also false; callers copy it into their own
    // error.
    std::string readError;

    // After Read failed: true (nothing to list) when the store holds no orders; else false with
    // the reason.
    bool NoOrders(bool none, std::string& out) const {
        if (!none) out = readError;
        return none;
    }

    // The reading connection; false when the database is not there or has no orders yet
    // (none is then an answer, not an error), or on an error (readError set).
    bool Read(bool& none) {
        none = false;
        // The trust checks run only when a connection is to be opened. When the database is absent
        // reader stays empty, so the next call looks again and finds orders drafted in the
        // meantime.
        if (!reader) {
            std::string why;
            switch (LookAt(database, settingsFile, why)) {
            case history::Lie::Absent: none = true; return false;
            case history::Lie::Folder:
            case history::Lie::NotTrusted: readError = why; return false;
            case history::Lie::Trusted: break;
            }
            auto db = std::make_unique<sql::Db>();
            if (!db->Open(database, false, sql::Budget())) {
                readError = database + ": " + db->Error();
                return false;
            }
            // Kept only after a successful open, so a failed one is started afresh by the next
            // call.
            reader = std::move(db);
        }
        if (!hasTables) {
            // Orders may have come since: look again.
            const int form = FormOf(*reader, database, readError);
            if (form < 0) {
                // Dropping the connection makes the next Read go through the trust checks again.
                reader.reset();
                return false;
            }
            // A database may be in an earlier form, without the order tables. That counts as
            // holding no orders, not as an error.
            hasTables = form >= history::schema::kOrders;
            none = !hasTables;
            return hasTables;
        }
        return true;
    }
};

}  // namespace

Store::Store(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Deleting m_impl needs Impl to be a complete type, which it is here.
Store::~Store() = default;

std::unique_ptr<Store> Store::ForFolder(const std::string& folder, std::string& error) {
    try {
        auto impl = std::make_unique<EmbeddedOrders>();
        const std::string canonical = history::CanonicalPath(folder.empty() ? "." : folder);
        // The root is replaced by an empty string so that the path does not begin with two
        // slashes. settingsFile stays empty, as no single file is meant.
        impl->database = (canonical == "/" ? "" : canonical) + "/" + history::kDatabaseName;
        return std::unique_ptr<Store>(new Store(std::move(impl)));
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

// The database is sought beside the file the canonical path leads to. That path is also kept for
// the trust checks and for sharing the database with the folder's group.
std::unique_ptr<Store> Store::ForFile(const std::string& path, std::string& error) {
    try {
        auto impl = std::make_unique<EmbeddedOrders>();
        const std::string canonical = history::CanonicalPath(path);
        const std::string folder = history::FolderOf(canonical);
        impl->database = (folder == "/" ? "" : folder) + "/" + history::kDatabaseName;
        impl->settingsFile = canonical;
        return std::unique_ptr<Store>(new Store(std::move(impl)));
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

// A null result has two meanings: with wrong set the choice itself is faulty and error says why;
// with wrong false no server is chosen and the caller uses a local database.
std::unique_ptr<Store> Store::ChosenServer(bool& wrong, std::string& error) {
    const history::Choice choice = history::ChooseHistory();
    wrong = !choice.error.empty();
    if (wrong) error = choice.error;
    if (wrong || !choice.server) return nullptr;
    return std::unique_ptr<Store>(new Store(ServerOrders(choice.conninfo)));
}

std::unique_ptr<Store> Store::Chosen(const std::string& settingsFile, std::string& error) {
    bool wrong = false;
    // A faulty choice returns null here instead of going on to the local database, so orders do
    // not end up in a place the user did not choose.
    if (auto server = ChosenServer(wrong, error); server || wrong) return server;
    return settingsFile.empty() ? ForFolder(".", error) : ForFile(settingsFile, error);
}

std::unique_ptr<Store> Store::ChosenForFolder(const std::string& folder, std::string& error) {
    bool wrong = false;
    if (auto server = ChosenServer(wrong, error); server || wrong) return server;
    return ForFolder(folder, error);
}

// Two results are reported apart: whether the version was recorded, and whether the order was
// marked executed. A recorded version with an unmarked order is possible, and markError then tells
// why.
Execution RecordExecution(const std::string& path, const history::Prior& before, const Order& order,
                          const std::string& comment, const std::string& hostText) {
    Execution ex;
    const std::string origin = "order " + order.number;
    const history::Choice choice = history::ChooseHistory();
    if (!choice.error.empty()) {
        ex.recorded.error = ex.recorded.failure.text = ex.markError = choice.error;
        return ex;
    }
    if (choice.server) {
        // mark goes in with the number and the comment and comes back with marked and refused, so
        // it is read only after the call.
        history::OrderMark mark{order.number, comment};
        ex.recorded = history::RecordExecutionOnServer(choice.conninfo, path, before, order.record.data(),
                                                       order.record.size(), origin, hostText, mark);
        ex.marked = ex.recorded.ok && mark.marked;
        ex.markError = mark.refused;
    } else {
        ex.recorded = history::EmbeddedStore()->Record(path, before, order.record.data(), order.record.size(), origin,
                                                       hostText, nullptr);
        // The order is marked second because its executed event carries the number and hash of the
        // version just recorded. If ForFile returns null, markError has its reason and Advance is
        // not called.
        if (ex.recorded.ok) {
            auto store = Store::ForFile(path, ex.markError);
            ex.marked = store && store->Advance(order.number, Action::Execute, comment, ex.markError,
                                                ex.recorded.number, ex.recorded.hash);
        }
    }
    // When the recording itself failed nothing has tried to mark the order, so its error also
    // explains the missing mark.
    if (!ex.marked && ex.markError.empty()) ex.markError = ex.recorded.error;
    return ex;
}

bool Store::Server() const { return m_impl->Server(); }
const std::string& Store::Database() const { return m_impl->Database(); }
std::string Store::User() const { return m_impl->User(); }
bool Store::Draft(const Order& order, const std::string& comment, std::string& error) {
    // Checked here, ahead of m_impl, so the same rule holds for the server and for the local
    // database.
    if (!ValidNumber(order.number)) {
        error = Format(Tr("'%s' is not an order number: 1 to 32 letters, digits, '-', '_' or '.'"), order.number.c_str());
        return false;
    }
    return m_impl->Draft(order, comment, error);
}
bool Store::Advance(const std::string& number, Action action, const std::string& comment, std::string& error,
                    long long version, const std::string& versionHash) {
    // Advance works on an order that exists, while drafting has to make the order's row first.
    if (action == Action::Draft) {
        error = "an order is drafted with Draft";   // a caller's mistake, not the user's
        return false;
    }
    return m_impl->Advance(number, action, comment, error, version, versionHash);
}
bool Store::Get(const std::string& number, Order& out, std::string& error) { return m_impl->Get(number, out, error); }
bool Store::List(std::vector<Order>& out, std::string& error, bool withRecords) {
    return m_impl->List(out, error, withRecords);
}
bool Store::LastExecuted(const RecorderKey& recorder, Order& out, bool& found, std::string& error) {
    return m_impl->LastExecuted(recorder, out, found, error);
}
bool Store::LastExecutedOrders(std::vector<Order>& out, std::string& error) {
    return m_impl->LastExecutedOrders(out, error);
}
bool Store::Verify(ChainVerdict& out, std::string& error) { return m_impl->Verify(out, error); }

// The order's row and its first event are written in one transaction, so neither can be stored
// without the other.
bool EmbeddedOrders::Draft(const Order& order, const std::string& comment, std::string& error) {
    const bool done = Write(database, settingsFile, error, [&](sql::Db& db, bool& refused) {
        // Only found matters here, so the record is not read.
        Order existing;
        bool found = false;
        if (!ReadOrder(db, order.number, existing, found, false)) return false;
        if (found) {
            error = Format(Tr("order %s exists already in %s"), order.number.c_str(), database.c_str());
            refused = true;
            return false;
        }
        sql::Stmt ins(db, "INSERT INTO orders (number, station, recorder, file, record, reason)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        if (!ins.Ok()) return false;
        ins.Bind(1, order.number).Bind(2, order.recorder.station).Bind(3, order.recorder.recorder);
        ins.Bind(4, order.file).Bind(5, order.record).Bind(6, order.reason);
        if (ins.Step() != SQLITE_DONE) return false;
        // The digest is taken from order as given, but Verify takes it from the stored row: the
        // fields must come back from SQLite exactly as they were bound.
        return AppendEvent(db, order, NewEvent(State::Drafted, comment));
    });
    reader.reset();   // a reader opened before the tables were made is opened again
    return done;
}

bool EmbeddedOrders::Advance(const std::string& number, Action action, const std::string& comment, std::string& error,
                             long long version, const std::string& versionHash) {
    // Asked before Write, which would otherwise make the database or its order tables only to find
    // that the order is not there.
    bool none = false;
    if (!Read(none)) {
        error = none ? NoOrder(number, database, true) : readError;
        return false;
    }
    return Write(database, settingsFile, error, [&](sql::Db& db, bool& refused) {
        Order o;
        bool found = false;
        // The record is needed because AppendEvent makes the order's digest from it.
        if (!ReadOrder(db, number, o, found, true)) return false;
        if (!found) {
            error = NoOrder(number, database, false);
            refused = true;
            return false;
        }
        Event e = NewEvent(StateAfter(action), comment);
        // Judged inside the transaction, on the order as just read and for the same user name the
        // event will bear, so a change made by another program beforehand is taken into account.
        const Verdict verdict = MayApply(o, action, e.user);
        if (!verdict.allowed) {
            error = verdict.reason;
            refused = true;
            return false;
        }
        // For other actions the version arguments are ignored.
        if (action == Action::Execute) {
            e.version = version;
            e.versionHash = versionHash;
        }
        return AppendEvent(db, o, e);
    });
}

// An order that does not exist is a failure with a reason here, unlike in LastExecuted, which
// returns true with found false.
bool EmbeddedOrders::Get(const std::string& number, Order& out, std::string& error) {
    bool none = false;
    if (!Read(none)) {
        error = none ? NoOrder(number, database, true) : readError;
        return false;
    }
    bool found = false;
    if (!ReadOrder(*reader, number, out, found, true)) return Fail(*reader, error);
    if (!found) error = NoOrder(number, database, false);
    return found;
}

bool EmbeddedOrders::List(std::vector<Order>& out, std::string& error, bool withRecords) {
    out.clear();
    bool none = false;
    if (!Read(none)) return NoOrders(none, error);
    std::vector<std::string> numbers;
    {
        // The numbers are collected first and the block ends this statement, so it is no longer
        // open while ReadOrder runs its own queries for each order.
        sql::Stmt s(*reader, "SELECT number FROM orders ORDER BY number");
        if (!s.Ok()) return Fail(*reader, error);
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) numbers.push_back(s.Text(0));
        if (rc != SQLITE_DONE) return Fail(*reader, error);
    }
    for (const std::string& n : numbers) {
        bool found = false;
        if (!ReadOrder(*reader, n, out.emplace_back(), found, withRecords)) return Fail(*reader, error);
    }
    return true;
}

bool EmbeddedOrders::LastExecuted(const RecorderKey& recorder, Order& out, bool& found, std::string& error) {
    found = false;
    bool none = false;
    if (!Read(none)) return NoOrders(none, error);
    std::string number;
    {
        // "Last" goes by the event's id, its place in the chain, and not by its time, which
        // depends on the clocks of the machines.
        sql::Stmt s(*reader,
                    "SELECT e.number FROM order_events e JOIN orders o ON o.number = e.number"
                    " WHERE o.station = ?1 AND o.recorder = ?2 AND e.state = 'executed' ORDER BY e.id DESC LIMIT 1");
        if (!s.Ok()) return Fail(*reader, error);
        s.Bind(1, recorder.station).Bind(2, recorder.recorder);
        const int rc = s.Step();
        // No order was executed for this recorder: an answer, not an error, with found left false.
        if (rc == SQLITE_DONE) return true;
        if (rc != SQLITE_ROW) return Fail(*reader, error);
        number = s.Text(0);
    }
    if (!ReadOrder(*reader, number, out, found, true)) return Fail(*reader, error);
    return true;
}

// Relies on a rule of SQLite: beside max(e.id), the plain column e.number comes from the row that
// holds the maximum, so each group gives its latest executed order. Unlike LastExecuted, this
// leaves the orders' events empty.
bool EmbeddedOrders::LastExecutedOrders(std::vector<Order>& out, std::string& error) {
    out.clear();
    bool none = false;
    if (!Read(none)) return NoOrders(none, error);
    // The last executed event of each recorder, by the chain's order; the records are read only
    // for those orders, after the grouping.
    sql::Stmt s(*reader,
                "SELECT o.number, o.station, o.recorder, o.file, o.reason, " kBoundedRecordOfO " FROM"
                " (SELECT e.number AS number, max(e.id) FROM order_events e JOIN orders p ON p.number = e.number"
                "  WHERE e.state = 'executed' GROUP BY p.station, p.recorder) AS last"
                " JOIN orders o ON o.number = last.number");
    if (!s.Ok()) return Fail(*reader, error);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        Order& o = out.emplace_back();
        o.number = s.Text(0);
        o.recorder = {s.Text(1), s.Text(2)};
        o.file = s.Text(3);
        o.reason = s.Text(4);
        o.record = s.Blob(5);
    }
    if (rc != SQLITE_DONE) return Fail(*reader, error);
    return true;
}

// The result tells whether the check could be made; whether the chain holds is in out.whole. A
// broken chain therefore returns true, with out naming the first bad event.
bool EmbeddedOrders::Verify(ChainVerdict& out, std::string& error) {
    out = ChainVerdict{};
    bool none = false;
    if (!Read(none)) {
        if (!none) {
            error = readError;
            return false;
        }
        // No orders means no events, and an empty chain is whole.
        out.whole = true;
        return true;
    }
    std::map<std::string, std::string> orders;   // the digest of each event's order, made once
    // One pass in the chain's order; an order's own fields are read (the record is read lazily
    // by SQLite) only for its first event.
    sql::Stmt s(*reader,
                "SELECT e.id, e.state, e.user, e.host, e.time, e.comment, e.version, e.version_hash, e.hash, e.number,"
                " o.number IS NOT NULL, o.station, o.recorder, o.file, o.reason, " kBoundedRecordOfO ","
                " length(o.record) <= " kMaxRecordText
                " FROM order_events e LEFT JOIN orders o ON o.number = e.number ORDER BY e.id");
    if (!s.Ok()) return Fail(*reader, error);
    EventChainCheck chain;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        Event e;
        ReadEvent(s, e);
        const std::string number = s.Text(9);
        auto it = orders.find(number);
        // The LEFT JOIN keeps an event whose order is gone, with column 10 then 0. An order
        // already in the map was found at an earlier event, so it is not tested again.
        const bool missing = it == orders.end() && !s.Int(10);
        const bool tooLarge = it == orders.end() && !missing && !s.Int(16);
        // An order with four events is digested at its first; the other three find the digest in
        // the map.
        if (it == orders.end() && !missing && !tooLarge) {
            const void* record = s.BlobData(15);   // valid until the next step
            it = orders.emplace(number, OrderDigest(number, {s.Text(11), s.Text(12)}, s.Text(13), record,
                                                    record ? s.BlobSize(15) : 0, s.Text(14))).first;
        }
        // &number is only a non-null pointer for an order that is too large: Next returns before
        // reading it. out.whole is set only after the last row has passed.
        if (!chain.Next(e, number, missing ? nullptr : tooLarge ? &number : &it->second, tooLarge, out)) return true;
    }
    if (rc != SQLITE_DONE) return Fail(*reader, error);
    out.whole = true;
    return true;
}

}  // namespace qb3fdz::order

#ifdef QB3FDZ_FAULT_SEAMS
namespace qb3fdz::history::testing {
// A null pointer clears the name, and StoreUser goes back to the current user.
void SetOrderUser(const char* user) { order::g_testUser = user ? user : ""; }
}  // namespace qb3fdz::history::testing
#endif
