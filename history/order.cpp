// Settings orders: their states, the table of moves between them with the four-eyes rule,
// the recorder's key and the check of a proposed record.
#include <qb3fdz/order.h>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>
#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "filemodel/exchange.h"
#include "filemodel/fdzcheck.h"
#include "history/order_chain.h"
#include "history/stores.h"
#include "platform/messages.h"

namespace qb3fdz::order {

namespace {

// Holds the rules of a settings order that do not depend on where it is stored. An order's state
// is that of its last event, and MayApply weighs a requested step against the table of moves and
// the users of earlier events. Proposed settings travel as raw record bytes: StoredRecord makes
// them, CheckProposed tries them on the current file, and OrderSides loads them beside the
// settings they change. OrderDigest and EventHash turn an order and its events into the links of
// the chain.
struct StateNames {
    State state;
    const char* name;
    const char* chinese;
};
// The English names are data as well as text: EventHash hashes them and StateFromName reads them
// back. Changing one would alter the hashes of events already chained.
constexpr StateNames kStates[] = {
    {State::Drafted, "drafted", "编制"},   {State::Reviewed, "reviewed", "审核"},
    {State::Approved, "approved", "批准"}, {State::Executed, "executed", "执行"},
    {State::Void, "void", "作废"},
};

struct ActionNames {
    Action action;
    const char* name;
    const char* noun;   // for refusals: "review refused to ..."
    State after;
};
constexpr ActionNames kActions[] = {
    {Action::Draft, "draft", N_("drafting"), State::Drafted},
    {Action::Review, "review", N_("review"), State::Reviewed},
    {Action::Approve, "approve", N_("approval"), State::Approved},
    {Action::Execute, "execute", N_("execution"), State::Executed},
    {Action::Void, "void", N_("voiding"), State::Void},
};

// The one table of an order's life. Executed and void are final.
constexpr Transition kTransitions[] = {
    {State::Drafted, Action::Review, State::Reviewed},
    {State::Reviewed, Action::Approve, State::Approved},
    {State::Approved, Action::Execute, State::Executed},
    {State::Drafted, Action::Void, State::Void},
    {State::Reviewed, Action::Void, State::Void},
    {State::Approved, Action::Void, State::Void},
};

// The action must have a row in kActions, because the result of the search is dereferenced without
// a test for the end. A new action therefore needs its row first.
const ActionNames& Names(Action a) {
    return *std::find_if(std::begin(kActions), std::end(kActions), [&](const ActionNames& n) { return n.action == a; });
}

const StateNames& Names(State s) {
    return *std::find_if(std::begin(kStates), std::end(kStates), [&](const StateNames& n) { return n.state == s; });
}

}  // namespace

const char* StateName(State state) { return Names(state).name; }
const char* StateChineseName(State state) { return Names(state).chinese; }
const char* ActionName(Action action) { return Names(action).name; }
State StateAfter(Action action) { return Names(action).after; }

// The match is exact, including case. An unknown name gives an empty result, so the caller chooses
// what it stands for.
std::optional<State> StateFromName(std::string_view name) {
    for (const StateNames& n : kStates)
        if (name == n.name) return n.state;
    return std::nullopt;
}

RecorderKey KeyOf(CSCFFile& config) {
    // The history's key of the recorder, so that an order and the versions of its execution
    // name the recorder alike.
    RecorderKey key;
    std::string unnamed;
    history::RecorderKey(config, key.station, key.recorder, unnamed);
    return key;
}

// An order without events counts as drafted.
State Order::Current() const { return events.empty() ? State::Drafted : events.back().state; }

// Searches from the newest event back, so a repeated state yields its latest event. The pointer
// leads into events and lasts only until that vector changes.
const Event* Order::Reached(State state) const {
    for (auto e = events.rbegin(); e != events.rend(); ++e)
        if (e->state == state) return &*e;
    return nullptr;
}

std::span<const Transition> Transitions() { return kTransitions; }

// Tests the move first, then the users. With A as drafter and B as reviewer, approval is refused
// to A by the second test and to B by the third, while C passes. The reason is filled only on
// refusal.
Verdict MayApply(const Order& order, Action action, const std::string& user) {
    const State from = order.Current();
    const auto move = std::find_if(std::begin(kTransitions), std::end(kTransitions),
                                   [&](const Transition& t) { return t.from == from && t.action == action; });
    const char* const noun = Tr(Names(action).noun);
    if (move == std::end(kTransitions))
        return {false, Format(Tr("order %s: %s refused to %s: the order is %s"), order.number.c_str(), noun,
                              user.c_str(), MessagesInChinese() ? StateChineseName(from) : StateName(from))};
    const Event* drafted = order.Reached(State::Drafted);
    const Event* reviewed = order.Reached(State::Reviewed);
    // Execution and voiding are left out: the drafter or the reviewer may do either where the
    // table has the move.
    const bool checks = action == Action::Review || action == Action::Approve;
    if (checks && drafted && drafted->user == user)
        return {false, Format(Tr("order %s: %s refused to %s: %s drafted the order"), order.number.c_str(), noun,
                              user.c_str(), user.c_str())};
    if (action == Action::Approve && reviewed && reviewed->user == user)
        return {false, Format(Tr("order %s: %s refused to %s: %s reviewed the order"), order.number.c_str(), noun,
                              user.c_str(), user.c_str())};
    return {true, {}};
}

bool ValidNumber(std::string_view number) {
    if (number.empty() || number.size() > 32) return false;
    // The ranges are spelled out so that the locale has no say in what a letter is. The server's
    // draft function applies the same rule as a pattern.
    const auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The first character must be a letter or digit: "A-1.2" passes, ".." and "-x" do not.
    if (!alnum(number.front())) return false;
    return std::all_of(number.begin(), number.end(), [&](char c) { return alnum(c) || c == '-' || c == '_' || c == '.'; });
}

std::vector<BYTE> StoredRecord(CQB3FDZFile& file) {
    const QB3_FDZ* rec = file.FDZFile();
    if (!rec) return {};
    QB3_FDZ stored;
    // Works on a copy, so the record loaded in the file keeps its form in memory.
    std::memcpy(&stored, rec, sizeof stored);
    // With 2 in slot 2 and 5 in slot 3, the bytes returned carry 7 in slot 3.
    stored.CR_Para[3] += stored.CR_Para[2];   // the file holds the stored form
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&stored);
    return std::vector<BYTE>(bytes, bytes + sizeof stored);
}

// Goes from the cheap test to the costly one: the image, loading it, finite thresholds, then a
// trial import. Problems is emptied first, so it is empty exactly when the result is true.
bool CheckProposed(CQB3FDZFile& current, const std::vector<BYTE>& proposed, std::vector<std::string>& problems) {
    problems.clear();
    const FdzCheck check = CheckFdzImage(proposed.data(), static_cast<DWORD>(proposed.size()));
    if (check.rule != FdzRule::Valid || !current.FDZFile()) {
        problems.push_back(GBK("建议的定值不是能载入的定值文件"));
        return false;
    }
    CQB3FDZFile proposal;
    CSharedFile image;
    image.SetBytes(proposed);
    // The copy of current comes before the read, so that the proposed bytes are loaded over
    // current's configuration.
    if (!proposal.Copy(&current) || !proposal.ReadFile(&image, static_cast<DWORD>(proposed.size())) ||
        !proposal.FDZFile()) {
        problems.push_back(GBK("建议的定值不是能载入的定值文件"));
        return false;
    }
    if (!NonFiniteThresholds(*proposal.FDZFile()).empty()) {
        problems.push_back(GBK("建议的定值中有不是数的定值（NaN 或无穷大）"));
        return false;
    }
    // As an import of the proposal's own table into the file checks every row.
    const std::string table = ExportSettings(proposal, TableFormat::Csv, std::string());
    CQB3FDZFile trial;
    if (!trial.Copy(&current)) {
        problems.push_back(GBK("内存不足"));
        return false;
    }
    const ImportOutcome outcome = ImportSettings(trial, table);
    // Gathers the reasons of all the failed rows, so the caller sees them together.
    for (const ImportProblem& p : outcome.problems) problems.push_back(p.reason);
    if (!problems.empty()) return false;
    // What the import cannot take (a criterion the proposal offers and the file does not, or
    // the other way round) must not pass unseen.
    const int apart = CountDifferences(*trial.FDZFile(), *proposal.FDZFile(), *current.SCFFile());
    if (apart != 0) {
        problems.push_back(Format(GBK("建议的定值有 %d 项判据与定值文件所提供的不同（可用的判据不同）").c_str(), apart));
        return false;
    }
    return true;
}

bool BindRecord(CQB3FDZFile& file, const std::vector<BYTE>& record, CQB3FDZFile& out) {
    CSharedFile image;
    image.SetBytes(record);
    return out.Copy(&file) && out.ReadFile(&image, static_cast<DWORD>(record.size())) && out.FDZFile();
}

// Fills before with the settings the order changes and proposal with the order's record, both on
// the configuration found for the order's file.
bool OrderSides(const Order& order, CQB3FDZFile& before, CQB3FDZFile& proposal, std::string& error) {
    CQB3FDZFile file;
    const std::string config = ConfigPathFor(order.file);
    if (!file.ReadSCF(config)) {
        error = Format(Tr("the configuration %s cannot be read"), config.c_str());
        return false;
    }
    const platform::WholeFile whole = platform::ReadWholeFile(order.file, kSettingsRecordSize);
    std::vector<BYTE> held = whole.bytes;
    // After the execution the file may already hold the order's own record, so the earlier side
    // comes from the history: an execution stored as version 5 is compared with version 4. If that
    // version cannot be had, the bytes of the file stand.
    if (const Event* executed = order.Reached(State::Executed); executed && executed->version >= 1) {
        std::string why;
        if (auto h = history::OpenChosen(order.file, why)) {
            history::Version v;
            if (h->Get(executed->version - 1, v, why)) held = v.content;
        }
    }
    CSharedFile image;
    image.SetBytes(held);
    file.SetFileName(order.file);
    if (held.empty() || !file.ReadFile(&image, static_cast<DWORD>(held.size())) || !file.FDZFile()) {
        error = Format(Tr("%s: the settings the order changes cannot be read"), order.file.c_str()) +
                (whole.error ? " (" + whole.reason + ")" : std::string());
        return false;
    }
    if (!before.Copy(&file) || !BindRecord(file, order.record, proposal)) {
        error = Format(Tr("the order's record does not load on %s"), config.c_str());
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------------ the chain

std::string OrderDigest(const std::string& number, const RecorderKey& recorder, const std::string& file,
                        const void* record, std::size_t recordSize, const std::string& reason) {
    // The fields and their sequence must match the SQL function qb3fdz_order_digest, or the
    // server's chain would not verify here.
    history::FieldHash h;
    h.Field("qb3fdz-order-1");   // the form of the chain, should it ever change
    h.Field(number);
    h.Field(recorder.station);
    h.Field(recorder.recorder);
    h.Field(file);
    h.Field(record, recordSize);
    h.Field(reason);
    return h.Hex();
}

std::string OrderDigest(const Order& o) {
    return OrderDigest(o.number, o.recorder, o.file, o.record.data(), o.record.size(), o.reason);
}

std::string EventHash(const std::string& previousHash, const std::string& orderDigest, const Event& e) {
    history::FieldHash h;
    h.Field("qb3fdz-order-event-1");
    h.Field(previousHash);
    h.Field(std::to_string(e.id));
    h.Field(orderDigest);
    h.Field(StateName(e.state));
    h.Field(e.user);
    h.Field(e.host);
    h.Field(e.time);
    h.Field(e.comment);
    // No version is hashed as an empty field, as the SQL does for NULL. Version 0 would be hashed
    // as "0", so the two stay distinct.
    h.Field(e.version < 0 ? std::string() : std::to_string(e.version));
    h.Field(e.versionHash);
    return h.Hex();
}

}  // namespace qb3fdz::order
