// Settings orders (定值单): a numbered order to set a recorder's settings to one whole record,
// drafted by one engineer, reviewed by a second, approved by a third and executed onto the
// recorder's settings file. Orders live where the settings history lives (the database beside
// the settings files, or the team history on a PostgreSQL server); their events are append-only
// and chained by SHA-256.
//
//   std::string error;
//   auto store = qb3fdz::order::Store::ForFile("/data/station.fdz", error);
//   qb3fdz::order::Order o;
//   if (store && store->Get("2027-015", o, error) && o.Current() == qb3fdz::order::State::Approved) ...
//
// Texts of orders (reason, comments, names, users) are UTF-8, as the history's are.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <qb3fdz/export.h>
#include <qb3fdz/history.h>
#include <qb3fdz/platform.h>

class CQB3FDZFile;
class CSCFFile;

namespace qb3fdz::order {

enum class State { Drafted, Reviewed, Approved, Executed, Void };
enum class Action { Draft, Review, Approve, Execute, Void };

QB3FDZ_EXPORT const char* StateName(State state);                    // "drafted", "reviewed", ... "void"
QB3FDZ_EXPORT const char* StateChineseName(State state);             // UTF-8: 编制, 审核, 批准, 执行, 作废
QB3FDZ_EXPORT std::optional<State> StateFromName(std::string_view name);
QB3FDZ_EXPORT const char* ActionName(Action action);                 // "draft", "review", ... "void"
QB3FDZ_EXPORT State StateAfter(Action action);                       // the state an allowed action leads to

// Which recorder an order is for: the station and recorder names of its configuration (UTF-8).
struct RecorderKey {
    std::string station, recorder;
    bool operator==(const RecorderKey&) const = default;
};
QB3FDZ_EXPORT RecorderKey KeyOf(CSCFFile& config);

// One step of an order's life, appended to the store and never changed.
struct Event {
    long long id = 0;             // its place in the store's chain, from 1
    State state = State::Drafted;
    std::string user;             // who: the system user (store beside the file), the database's session_user (server)
    std::string host;             // the machine
    std::string time;             // UTC, ISO 8601
    std::string comment;
    long long version = -1;       // executed: the history version written, -1 elsewhere
    std::string versionHash;      // executed: that version's hash in the history chain
    std::string hash;             // SHA-256 of the event before in the store, the order and this event
};

struct QB3FDZ_EXPORT Order {
    std::string number;           // unique in its store: "2027-015"
    RecorderKey recorder;
    std::string file;             // canonical path of the settings file it was drafted on
    std::vector<BYTE> record;     // the proposed settings record, stored form (6028 bytes)
    std::string reason;
    std::vector<Event> events;    // oldest first; the first is the draft

    State Current() const;
    // The last event that reached state, or null.
    const Event* Reached(State state) const;
};

// ------------------------------------------------------------------------ the lifecycle

// Every move of an order: from a state, by an action, to a state. A move not in the table is
// refused; so is a move the four-eyes rule forbids (see MayApply).
struct Transition {
    State from;
    Action action;
    State to;
};
QB3FDZ_EXPORT std::span<const Transition> Transitions();

struct Verdict {
    bool allowed = false;
    std::string reason;   // why not, naming the order, the action and the user (UTF-8)
};
// Whether user may apply action to order as it stands: the move must be in the table;
// review and approval are refused to the user who drafted the order, and approval to the
// user who reviewed it. Draft applies to no existing order.
QB3FDZ_EXPORT Verdict MayApply(const Order& order, Action action, const std::string& user);

// Whether an order number is acceptable: 1 to 32 letters, digits, '-', '_' or '.', starting
// with a letter or digit.
QB3FDZ_EXPORT bool ValidNumber(std::string_view number);

// ----------------------------------------------------------------------- the proposals

// The bound record of file in stored form (the bytes a settings file holds); empty without one.
QB3FDZ_EXPORT std::vector<BYTE> StoredRecord(CQB3FDZFile& file);

// Checks a proposed stored record against the settings file it is for, as an import of its
// table into that file checks each row, and against the file's load check. problems get the
// reasons (GBK, with the row's criterion); true when there are none.
QB3FDZ_EXPORT bool CheckProposed(CQB3FDZFile& current, const std::vector<BYTE>& proposed, std::vector<std::string>& problems);

// The order's record bound to the configuration of file (the recorder's); false when it does
// not load.
QB3FDZ_EXPORT bool BindRecord(CQB3FDZFile& file, const std::vector<BYTE>& record, CQB3FDZFile& out);
// The two sides of an order for its printout: before, the settings it changes (of an executed
// order, the version its file held before the execution, where the history has it; else the
// file as it stands), and proposal, its record; both on the configuration beside the file.
QB3FDZ_EXPORT bool OrderSides(const Order& order, CQB3FDZFile& before, CQB3FDZFile& proposal, std::string& error);

// ------------------------------------------------------------------------ the store

// The result of checking the store's chain of events.
struct ChainVerdict {
    bool whole = false;
    std::size_t events = 0;
    long long firstBad = -1;    // the id of the first event that does not match
    std::string problem;
};

class QB3FDZ_EXPORT Store {
public:
    // The store of the history chosen (QB3FDZ_HISTORY, else qb3fdz.conf): the team server when
    // it names one, else the database beside settingsFile, or in the current folder when
    // settingsFile is empty. null with the reason when the choice is wrong.
    static std::unique_ptr<Store> Chosen(const std::string& settingsFile, std::string& error);
    // The same, the database in folder where no server is chosen.
    static std::unique_ptr<Store> ChosenForFolder(const std::string& folder, std::string& error);
    // The store of the history database in folder (created on the first draft). null with the
    // reason when it cannot be opened; a folder without a database gives an empty store.
    static std::unique_ptr<Store> ForFolder(const std::string& folder, std::string& error);
    // The store of the folder of the settings file at path.
    static std::unique_ptr<Store> ForFile(const std::string& path, std::string& error);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool Server() const;
    // Which store this is, for people: the database's path, or "postgresql://user@host:port/db".
    const std::string& Database() const;
    // Who this store records as the user of what is done through it (on the server, the
    // database's session_user; empty while the server cannot be reached).
    std::string User() const;

    // Adds order (number, recorder, file, record, reason) with its draft event. Refused when
    // the number is taken or not valid.
    bool Draft(const Order& order, const std::string& comment, std::string& error);
    // Appends the event of action to the order when MayApply allows it to this store's user;
    // executed orders carry the history version written. The check and the append are one
    // transaction. Draft is not an action for Advance.
    bool Advance(const std::string& number, Action action, const std::string& comment, std::string& error,
                 long long version = -1, const std::string& versionHash = {});
    // The order with its record and events; false with error ("there is no order N") otherwise.
    bool Get(const std::string& number, Order& out, std::string& error);
    // Every order (with its events; records left empty unless withRecords), by number.
    bool List(std::vector<Order>& out, std::string& error, bool withRecords = false);
    // The order of recorder executed last (by the chain's order of events); found false when none.
    bool LastExecuted(const RecorderKey& recorder, Order& out, bool& found, std::string& error);
    // The order executed last of every recorder that has one (with records, without events).
    bool LastExecutedOrders(std::vector<Order>& out, std::string& error);
    // Checks the chain of every event against its hash.
    bool Verify(ChainVerdict& out, std::string& error);

    struct Impl;   // where the orders live

private:
    explicit Store(std::unique_ptr<Impl> impl);
    // The team server's orders where the history chosen is a server; null otherwise (wrong set
    // when the choice itself is wrong, with the reason).
    static std::unique_ptr<Store> ChosenServer(bool& wrong, std::string& error);
    std::unique_ptr<Impl> m_impl;
};

// The recording of an order's execution: the version of the bytes written and the order's
// executed event that names it.
struct Execution {
    history::Recorded recorded;   // the version of the bytes (or, queued, the outbox it waits in)
    bool marked = false;          // the order is executed with that version
    std::string markError;        // why it is not (UTF-8)
};
// Records the write of order's record onto the settings file at path (origin "order N"), made
// while the file's lock is held, in the history chosen, and marks the order executed with that
// version: on the team server both in one transaction. An order is marked only with a version
// that records its bytes; where the server refuses the marking (the order changed meanwhile),
// the write is still recorded.
QB3FDZ_EXPORT Execution RecordExecution(const std::string& path, const history::Prior& before, const Order& order,
                                        const std::string& comment, const std::string& hostText = {});

}  // namespace qb3fdz::order
