// fdz order: settings orders, from the draft through review and approval to their execution
// onto the recorder's settings file, and the audit of files against their last executed order.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>
#include <qb3fdz/order.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "cli/commands.h"
#include "cli/compare.h"
#include "cli/load.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/print_order.h"
#include "filemodel/exchange.h"
#include "filemodel/json.h"
#include "history/identity.h"
#include "history/stores.h"
#include "platform/messages.h"

namespace fdz {
namespace {

namespace ord = qb3fdz::order;
using qb3fdz::GbkToUtf8;
using qb3fdz::Tr;

// One command description covers all the subcommands, so their separate forms are written out here
// by hand instead of being drawn from the description by Synopsis.
const char* const kUsage =
    "usage: fdz order new FILE.fdz --number N --from PROPOSED.fdz|PROPOSED.csv|PROPOSED.json --reason TEXT\n"
    "       fdz order list [FILE.fdz] [--state S] [--format text|json]\n"
    "       fdz order show N [--format text|csv|json]\n"
    "       fdz order review|approve|void N [--comment TEXT]\n"
    "       fdz order execute N FILE.fdz [--comment TEXT]\n"
    "       fdz order check FILE.fdz... [--format text|json]\n"
    "       fdz order print N -o ORDER.pdf\n";

// Returns the status of a wrong call, so that a handler can end with "return Usage()". The text
// goes to standard error and leaves standard output empty for a caller that reads json or csv from
// it.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// The words of a subcommand: its positional arguments and its options with their values.
struct Words {
    // Without the subcommand itself: "order execute 12 A.fdz" leaves "12" and "A.fdz" here.
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    // Gives an empty string both for an option left out and for one given an empty value. Where
    // the difference matters, the handlers ask Has first; an absent --comment simply goes on as an
    // empty comment.
    std::string Option(const std::string& name) const {
        const auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    }
    bool Has(const std::string& name) const { return options.count(name) != 0; }
};

// The words of a subcommand from the parsed call; false when it was given an option that
// it does not take.
bool FromCall(const Call& call, const std::vector<std::string>& allowed, Words& w) {
    // Skips the subcommand, operand 0. The call must hold at least one operand, or begin() + 1
    // would pass the end.
    w.positional.assign(call.Operands().begin() + 1, call.Operands().end());
    // The parser accepts an option if some subcommand takes it, so it lets "order review 12
    // --format json" through. This loop compares each option given with the subcommand's own list
    // and refuses that call. On false, w may be partly filled and is not to be used.
    for (const OptionSpec& o : call.Command().options) {
        if (!call.Has(o.name)) continue;
        bool known = false;
        for (const std::string& a : allowed) known = known || a == o.name;
        if (!known) return false;
        w.options[o.name] = call.Value(o.name);
    }
    return true;
}

// Messages from the settings library arrive in GBK and are converted to UTF-8 here. The newline is
// added too, so callers print only a prefix such as "file: " beforehand.
void PrintGbk(std::FILE* out, const std::string& gbk) { std::fprintf(out, "%s\n", GbkToUtf8(gbk).c_str()); }

// The form for messages. Comparisons use the RecorderKey itself, or the station and recorder as a
// pair, not this joined text.
std::string KeyText(const ord::RecorderKey& k) { return k.station + " / " + k.recorder; }

// In Chinese the state's Chinese name; else both names: "executed (执行)".
std::string StateText(ord::State s) {
    // For people only: the json writers take ord::StateName directly, so the choice of language
    // made here does not reach them.
    if (qb3fdz::MessagesInChinese()) return ord::StateChineseName(s);
    return std::string(ord::StateName(s)) + " (" + ord::StateChineseName(s) + ")";
}

// The store a command works on: the team server where the history chosen is one, else the
// store beside the settings file it names, else that of the folder it runs in.
std::unique_ptr<ord::Store> OpenStore(const std::string& settingsFile) {
    // On failure the reason is already printed and the result is null, so callers only return
    // their status. An empty settingsFile means that the command names no file.
    std::string error;
    auto store = ord::Store::Chosen(settingsFile, error);
    if (!store) std::fprintf(stderr, Tr("fdz order: %s\n"), error.c_str());
    return store;
}

// Fills o only for use after true; the reason for a false is already printed. Callers put it last
// in a chain of ||, after the null test of the store and the check of its event chain, because it
// dereferences the store.
bool GetOrSay(ord::Store& store, const std::string& number, ord::Order& o) {
    std::string error;
    if (store.Get(number, o, error)) return true;
    std::fprintf(stderr, Tr("fdz order: %s\n"), error.c_str());
    return false;
}

// Shared by the commands that stop at a broken chain and by Check, which reports it per file and
// goes on with the next.
std::string BrokenChainText(const ord::Store& store, const ord::ChainVerdict& verdict) {
    return qb3fdz::Format(Tr("the orders in %s are broken at event %lld: %s"), store.Database().c_str(), verdict.firstBad,
                          verdict.problem.c_str());
}

// A refusal when the store's chain of events is broken: no order of such a store is acted on.
bool ChainWholeOrSay(ord::Store& store) {
    // Two different failures end in false: Verify could not do its work, with the reason in error,
    // or it did and found the chain broken, with the place in verdict. The verdict means something
    // only after Verify returned true.
    ord::ChainVerdict verdict;
    std::string error;
    if (!store.Verify(verdict, error)) {
        std::fprintf(stderr, Tr("fdz order: %s\n"), error.c_str());
        return false;
    }
    if (verdict.whole) return true;
    std::fprintf(stderr, Tr("fdz order: %s; nothing is done\n"), BrokenChainText(store, verdict).c_str());
    return false;
}

// ------------------------------------------------------------------------------ new

// The proposed record: a settings file's bytes as they are, or a table imported into the
// current file's settings as fdz import imports it. problems are printed; false then.
bool ReadProposal(CQB3FDZFile& current, const std::string& from, std::vector<BYTE>& record) {
    // The length test comes first because from.size() - n is unsigned: for "a.b" and ".fdz" it
    // would be 3 - 4 and wrap around. The comparison is case-sensitive, so "X.FDZ" is taken for a
    // table.
    const auto ends = [&](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return from.size() >= n && from.compare(from.size() - n, n, tail) == 0;
    };
    if (ends(".fdz")) {
        // The size limit keeps a wrongly named huge file from being read into memory whole. EFBIG
        // is the error that tells of it, and gets its own wording below.
        const qb3fdz::platform::WholeFile whole = qb3fdz::platform::ReadWholeFile(from, 16u * sizeof(QB3_FDZ));
        if (whole.error) {
            std::fprintf(stderr, Tr("%s: cannot be read (%s)\n"), from.c_str(),
                         whole.error == EFBIG ? "larger than a settings file" : whole.reason.c_str());
            return false;
        }
        std::vector<std::string> problems;
        // The bytes are checked against the current file before they become the order's record.
        // Execute repeats the check, since the configuration can change between the two.
        if (!ord::CheckProposed(current, whole.bytes, problems)) {
            for (const std::string& p : problems) {
                std::fprintf(stderr, "%s: ", from.c_str());
                PrintGbk(stderr, p);
            }
            return false;
        }
        record = whole.bytes;
        return true;
    }
    std::string table, reason;
    if (!qb3fdz::ReadTableFile(from, table, reason)) {
        std::fprintf(stderr, "%s: ", from.c_str());
        PrintGbk(stderr, reason);
        return false;
    }
    // The table is imported into a copy, so that current keeps the file's settings. New still
    // needs them unchanged to count the differences and to see whether anything changes at all.
    CQB3FDZFile proposal;
    if (!proposal.Copy(&current)) return false;
    const qb3fdz::ImportOutcome outcome = qb3fdz::ImportSettings(proposal, table);
    // Problems are printed whether or not the import is accepted; Accepted decides below, not
    // their number. A problem with a line is shown as "table.csv:12: ", one without a line as
    // "table.csv: ".
    for (const qb3fdz::ImportProblem& p : outcome.problems) {
        if (p.line > 0) std::fprintf(stderr, "%s:%d: ", from.c_str(), p.line);
        else std::fprintf(stderr, "%s: ", from.c_str());
        PrintGbk(stderr, p.reason);
    }
    if (!outcome.Accepted()) return false;
    // Brings the imported settings into the stored byte form, the one that Execute writes to the
    // file and that Check compares with it.
    record = ord::StoredRecord(proposal);
    return true;
}

int New(const Words& w) {
    if (w.positional.size() != 1 || !w.Has("--number") || !w.Has("--from") || !w.Has("--reason")) return Usage();
    const std::string& path = w.positional[0];
    const std::string number = w.Option("--number");
    // Tested before any file or store is touched. A bad number is a wrong call and gives 2; the
    // failures after it give 1.
    if (!ord::ValidNumber(number)) {
        std::fprintf(stderr, Tr("fdz order: '%s' is not an order number: 1 to 32 letters, digits, '-', '_' or '.'\n"),
                     number.c_str());
        return 2;
    }
    CQB3FDZFile current;
    std::string line;
    if (!Load(path, qb3fdz::ConfigPathFor(path), current, line)) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    // The order is filled here and handed to the store only once the proposal has been accepted
    // and found to change something. A refusal before that leaves no trace in the store.
    ord::Order o;
    if (!ReadProposal(current, w.Option("--from"), o.record)) {
        std::fprintf(stderr, Tr("fdz order: order %s not drafted\n"), number.c_str());
        return 1;
    }
    o.number = number;
    // The recorder comes from the configuration of the current file, not from the proposal.
    // Execute later refuses a file whose configuration gives another key.
    o.recorder = ord::KeyOf(*current.SCFFile());
    // Show loads the file again from this stored path and may run in another folder, where a
    // relative path as typed would lead elsewhere.
    o.file = qb3fdz::history::CanonicalPath(path);
    o.reason = w.Option("--reason");
    CQB3FDZFile proposal;
    // BindRecord reads the record's bytes as a settings file under current's configuration, which
    // is what the counting needs. The value -1 marks a record that could not be bound, and keeps
    // it apart from a true count of 0.
    const int changed = ord::BindRecord(current, o.record, proposal)
                            ? qb3fdz::CountDifferences(*current.FDZFile(), *proposal.FDZFile(), *current.SCFFile())
                            : -1;
    // No differing criterion is not enough to refuse the draft, because the record may differ in
    // bytes that the count does not cover. Only when the stored bytes are equal as well is there
    // nothing to execute.
    if (changed == 0 && ord::StoredRecord(current) == o.record) {
        std::fprintf(stderr, Tr("fdz order: the proposal changes nothing in %s; order %s not drafted\n"), path.c_str(),
                     number.c_str());
        return 1;
    }
    auto store = OpenStore(path);
    if (!store || !ChainWholeOrSay(*store)) return 1;
    std::string error;
    if (!store->Draft(o, w.Option("--comment"), error)) {
        std::fprintf(stderr, Tr("fdz order: %s\n"), error.c_str());
        return 1;
    }
    // Both wordings take the same arguments in the same order; a translation must keep that order,
    // since one argument list serves both.
    std::printf(changed == 1 ? Tr("order %s drafted by %s for %s (%s): %d criterion to change, in %s\n")
                             : Tr("order %s drafted by %s for %s (%s): %d criteria to change, in %s\n"),
                number.c_str(), store->User().c_str(), KeyText(o.recorder).c_str(), path.c_str(), changed,
                store->Database().c_str());
    return 0;
}

// ------------------------------------------------------------------------------ list, show

std::string EventJson(const ord::Event& e) {
    using qb3fdz::json::Quote;
    // State and hash are put between quotes as they are, while user, host, time and comment pass
    // through Quote, which escapes them. A new field of free text needs Quote too.
    std::string out = "{\"id\": " + std::to_string(e.id) + ", \"state\": \"" + ord::StateName(e.state) +
                      "\", \"user\": " + Quote(e.user) + ", \"host\": " + Quote(e.host) +
                      ", \"time\": " + Quote(e.time) + ", \"comment\": " + Quote(e.comment);
    // Only an executed event carries a version. A negative number means that it has none and
    // becomes null, so a reader never meets -1 as a version; PrintEvents leaves the version out in
    // the same case.
    if (e.state == ord::State::Executed)
        out += ", \"version\": " + (e.version < 0 ? std::string("null") : std::to_string(e.version)) +
               ", \"version_hash\": " + Quote(e.versionHash);
    return out + ", \"hash\": \"" + e.hash + "\"}";
}

// Gives the order's data and events but not its record: the proposed bytes are not part of the
// listing. The events keep the order in which the store gave them.
std::string OrderJson(const ord::Order& o) {
    using qb3fdz::json::Quote;
    std::string out = "{\"number\": " + Quote(o.number) + ", \"state\": \"" + ord::StateName(o.Current()) +
                      "\", \"station\": " + Quote(o.recorder.station) + ", \"recorder\": " + Quote(o.recorder.recorder) +
                      ", \"file\": " + Quote(o.file) + ", \"reason\": " + Quote(o.reason) + ", \"events\": [";
    for (std::size_t i = 0; i < o.events.size(); ++i) out += (i ? ", " : "") + EventJson(o.events[i]);
    return out + "]}";
}

void PrintEvents(const ord::Order& o) {
    // One line per event, built in pieces: the comment with its two leading spaces only when there
    // is one, then the version for an executed event, and the newline last.
    for (const ord::Event& e : o.events) {
        std::printf("  %-20s  %-14s  %s@%s%s%s", e.time.c_str(), StateText(e.state).c_str(), e.user.c_str(),
                    e.host.c_str(), e.comment.empty() ? "" : "  ", e.comment.c_str());
        if (e.state == ord::State::Executed && e.version >= 0)
            std::printf(Tr("  (version %lld, %s)"), e.version, e.versionHash.c_str());
        std::printf("\n");
    }
}

int List(const Words& w) {
    if (w.positional.size() > 1) return Usage();
    const std::string format = w.Has("--format") ? w.Option("--format") : "text";
    if (format != "text" && format != "json") return Usage();
    std::optional<ord::State> state;
    if (w.Has("--state")) {
        // An unknown state is refused before the store is opened, with 2 as for a wrong call,
        // rather than giving an empty list that would look like an answer.
        state = ord::StateFromName(w.Option("--state"));
        if (!state) {
            std::fprintf(stderr, Tr("fdz order: '%s' is not a state: drafted, reviewed, approved, executed or void\n"),
                         w.Option("--state").c_str());
            return 2;
        }
    }
    const std::string path = w.positional.empty() ? std::string() : w.positional[0];
    // With a settings file: the orders of its recorder only.
    std::optional<ord::RecorderKey> recorder;
    if (!path.empty()) {
        CQB3FDZFile file;
        // Only the configuration is read, since the recorder's key is all that is needed. The
        // settings file named need not be readable for its orders to be listed.
        if (!file.ReadSCF(qb3fdz::ConfigPathFor(path))) {
            std::fprintf(stderr, Tr("fdz order: cannot read the configuration of %s\n"), path.c_str());
            return 1;
        }
        recorder = ord::KeyOf(*file.SCFFile());
    }
    // A listing shows only what the chain vouches for.
    auto store = OpenStore(path);
    if (!store || !ChainWholeOrSay(*store)) return 1;
    std::vector<ord::Order> orders;
    std::string error;
    if (!store->List(orders, error)) {
        std::fprintf(stderr, Tr("fdz order: %s\n"), error.c_str());
        return 1;
    }
    // Holds pointers into orders, which must therefore neither change nor go away until the output
    // is done.
    std::vector<const ord::Order*> shown;
    // A filter that was not given lets every order pass; two given filters must both hold. "list
    // A.fdz --state approved" shows the approved orders of A.fdz's recorder and no others.
    for (const ord::Order& o : orders)
        if ((!state || o.Current() == *state) && (!recorder || o.recorder == *recorder)) shown.push_back(&o);
    // Comes before the text heading and returns, so that standard output holds nothing but the
    // array. The separator is written ahead of each order, which leaves no comma after the last;
    // with no orders the output is "[]".
    if (format == "json") {
        KeepOutputUtf8();
        Put("[");
        for (std::size_t i = 0; i < shown.size(); ++i) Put(std::string(i ? ",\n " : "\n ") + OrderJson(*shown[i]));
        Put("]\n");
        return 0;
    }
    std::printf(Tr("orders in %s\n"), store->Database().c_str());
    std::printf("%-12s  %-14s  %-20s  %-16s  %s\n", Tr("number"), Tr("state"), Tr("last event (UTC)"),
                Tr("drafted by"), Tr("recorder  reason"));
    // The time is that of the last event and the user that of the first, the one who drafted the
    // order.
    for (const ord::Order* o : shown)
        std::printf("%-12s  %-14s  %-20s  %-16s  %s  %s\n", o->number.c_str(), StateText(o->Current()).c_str(),
                    o->events.empty() ? "" : o->events.back().time.c_str(),
                    o->events.empty() ? "" : o->events.front().user.c_str(), KeyText(o->recorder).c_str(),
                    o->reason.c_str());
    return 0;
}

int Show(const Words& w) {
    if (w.positional.size() != 1) return Usage();
    // The format is settled before the store is opened, so an unknown name costs no work and
    // prints the usage.
    const std::optional<Output> output = OutputFromName(w.Has("--format") ? w.Option("--format") : "text");
    if (!output) return Usage();
    auto store = OpenStore({});
    ord::Order o;
    if (!store || !ChainWholeOrSay(*store) || !GetOrSay(*store, w.positional[0], o)) return 1;
    if (*output != Output::Text) KeepOutputUtf8();
    // In text form the order and its events are printed before its file is loaded, so they are
    // seen even when the comparison below fails. The other formats put nothing ahead of
    // PutComparison, as a heading would spoil their output.
    if (*output == Output::Text) {
        std::printf(Tr("order %s  %s\nrecorder: %s\nfile: %s\nreason: %s\n"), o.number.c_str(),
                    StateText(o.Current()).c_str(), KeyText(o.recorder).c_str(), o.file.c_str(), o.reason.c_str());
        PrintEvents(o);
        std::printf(Tr("against the file's current settings:\n"));
    }
    // The comparison is made with the file as it is now, not as it was at the draft. The
    // differences shown for an order can therefore change from one call to the next while the
    // order stays the same.
    CQB3FDZFile current, proposal;
    std::string line;
    // A failure here gives 2, whereas an order or store that cannot be read gave 1 above; a script
    // can tell the two apart.
    if (!Load(o.file, qb3fdz::ConfigPathFor(o.file), current, line) || !ord::BindRecord(current, o.record, proposal)) {
        std::fprintf(stderr, Tr("fdz order: the order's file cannot be compared: %s\n"), line.c_str());
        return 2;
    }
    const std::vector<qb3fdz::CriterionDifference> diffs = qb3fdz::CompareCriteria(current, proposal);
    PutComparison(*output, o.file, "order " + o.number, {}, diffs);
    return 0;
}

// ------------------------------------------------------------------------------ review, approve, void

int Advance(const Words& w, ord::Action action) {
    // One handler for review, approve and void. Whether the user may take this step from the
    // order's present state is left to the store's Advance, whose reason is printed. Nothing but
    // the store changes here.
    if (w.positional.size() != 1) return Usage();
    auto store = OpenStore({});
    if (!store || !ChainWholeOrSay(*store)) return 1;
    std::string error;
    if (!store->Advance(w.positional[0], action, w.Option("--comment"), error)) {
        std::fprintf(stderr, Tr("fdz order: %s\n"), error.c_str());
        return 1;
    }
    std::printf(Tr("order %s %s by %s\n"), w.positional[0].c_str(), StateText(ord::StateAfter(action)).c_str(),
                store->User().c_str());
    return 0;
}

// ------------------------------------------------------------------------------ execute

int Execute(const Words& w) {
    if (w.positional.size() != 2) return Usage();
    const std::string& number = w.positional[0];
    const std::string& path = w.positional[1];
    // The file's lock from the read to the write, its recording and the marking of the order:
    // no save of this module comes between, and the order names the version this write made.
    const qb3fdz::platform::FileEdit edit(path, kLoadLimit);
    CQB3FDZFile file;
    std::string line;
    // Takes the bytes that edit read under its lock instead of opening the path again. The checks
    // below and the prior state kept for the history then speak of the same content.
    if (!Load(path, qb3fdz::ConfigPathFor(path), edit.Read(), file, line)) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    auto store = OpenStore(path);
    ord::Order o;
    if (!store || !ChainWholeOrSay(*store) || !GetOrSay(*store, number, o)) return 1;
    // Asked before the write, because the file is replaced first and the order marked afterwards.
    // If only the marking tested this, an order not yet approved would already be in the file when
    // it was refused.
    const ord::Verdict verdict = ord::MayApply(o, ord::Action::Execute, store->User());
    if (!verdict.allowed) {
        std::fprintf(stderr, Tr("fdz order: %s; %s is unchanged\n"), verdict.reason.c_str(), path.c_str());
        return 1;
    }
    // Guards against naming the wrong file: the key comes from the configuration beside this path
    // and must equal the one stored with the draft, in station and recorder.
    const ord::RecorderKey key = ord::KeyOf(*file.SCFFile());
    if (!(key == o.recorder)) {
        std::fprintf(stderr, Tr("fdz order: order %s is for %s, and %s belongs to %s; the file is unchanged\n"),
                     number.c_str(), KeyText(o.recorder).c_str(), path.c_str(), KeyText(key).c_str());
        return 1;
    }
    // The configuration may have changed since the draft: the record must still be one this
    // recorder's file takes.
    std::vector<std::string> problems;
    if (!ord::CheckProposed(file, o.record, problems)) {
        for (const std::string& p : problems) {
            std::fprintf(stderr, Tr("order %s: "), number.c_str());
            PrintGbk(stderr, p);
        }
        std::fprintf(stderr, Tr("fdz order: order %s not executed; %s is unchanged\n"), number.c_str(), path.c_str());
        return 1;
    }
    // Must be taken before the replacement, after which the path no longer holds the old bytes.
    // Both ways of recording below hand it to the history as the state before this write.
    const qb3fdz::history::Prior before = qb3fdz::history::Prior::From(edit.Read());
    // Writes the approved record byte for byte, without passing it through the loaded file again.
    // Check later relies on comparing the file's stored record with these same bytes.
    const bool written = qb3fdz::platform::ReplaceFileDurablyWith(path, [&](CFile& f) {
        f.Write(o.record.data(), static_cast<UINT>(o.record.size()));
        return true;
    });
    if (!written) {
        const qb3fdz::platform::ReplaceOutcome failed = qb3fdz::platform::LastReplace();
        SayNotWritten(stderr, path, failed);
        // Bytes that may not survive a power failure are recorded, as every save records them,
        // but they do not execute the order: it stays approved, to be executed again.
        if (failed.replaced)
            ReportRecorded(path, qb3fdz::history::RecordChosen(path, before, o.record.data(), o.record.size(),
                                                               "order " + number));
        std::fprintf(stderr, Tr("fdz order: order %s is not executed\n"), number.c_str());
        return 1;
    }
    // Said as soon as the file has changed. The steps that follow may fail and return 1, and the
    // reader must still learn that the settings are already in place.
    std::printf(Tr("%s: order %s written\n"), path.c_str(), number.c_str());
    // The window's Apply of an order records the same way.
    const ord::Execution execution = ord::RecordExecution(path, before, o, w.Option("--comment"));
    // From here on the file holds the order whatever happens. The three tests below go from a
    // version that waits, through one that was not made, to an order that could not be marked;
    // each returns 1 and names its own case.
    const qb3fdz::history::Recorded& recorded = execution.recorded;
    ReportRecorded(path, recorded);
    // An executed order names the version that holds its bytes; without one it stays approved,
    // to be executed again once the history records.
    if (recorded.queued) {
        std::fprintf(stderr, Tr("fdz order: %s holds order %s, but its version waits in the outbox; the order stays approved, to be executed again once the server is in reach\n"),
                     path.c_str(), number.c_str());
        return 1;
    }
    if (!recorded.ok) {
        std::fprintf(stderr, Tr("fdz order: %s holds order %s, but no history version records it; the order stays approved\n"),
                     path.c_str(), number.c_str());
        return 1;
    }
    // Here the history does hold the version, and only the order's own state lags behind the file.
    if (!execution.marked) {
        std::fprintf(stderr, Tr("fdz order: %s holds order %s, but the order could not be marked executed: %s\n"),
                     path.c_str(), number.c_str(), execution.markError.c_str());
        return 1;
    }
    std::printf(Tr("order %s %s by %s as version %lld (%s)\n"), number.c_str(), StateText(ord::State::Executed).c_str(),
                store->User().c_str(), recorded.number, recorded.hash.c_str());
    // Standard output is buffered, so a full disk or a closed pipe may show only at the flush. The
    // status is then 1 although the order has been executed.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// ------------------------------------------------------------------------------ check

// What a store says of the recorders of the files checked, read once per store and recorder.
struct Audit {
    struct Known {
        // Stays false until the chain is verified and the last orders are read, so a store that
        // failed at any step counts as unreadable and not as one without orders.
        bool chainWhole = false;
        std::string chainProblem;
        // Null until opened. A store that could not be opened is tried again at the next file of
        // its folder; one that was opened but failed its check is not, and its problem is reported
        // for each further file.
        std::unique_ptr<ord::Store> store;
        std::map<std::pair<std::string, std::string>, ord::Order> last;   // by station and recorder
    };
    // On a team server the single entry has the empty string as its key, so all the files share
    // one store and one verification.
    std::map<std::string, Known> stores;   // by folder
};

int Check(const Words& w) {
    if (w.positional.empty()) return Usage();
    const std::string format = w.Has("--format") ? w.Option("--format") : "text";
    if (format != "text" && format != "json") return Usage();
    const bool json = format == "json";
    // Set before the first Put, as the opening bracket already goes out ahead of the loop.
    if (json) KeepOutputUtf8();
    Audit audit;
    std::string chosenError;
    // Opened only to learn whether the history is kept on a server, and to stop early when no
    // store can be had. The loop opens the stores that it reads from itself.
    const auto chosen = ord::Store::ChosenForFolder(".", chosenError);
    if (!chosen) {
        std::fprintf(stderr, Tr("fdz order: %s\n"), chosenError.c_str());
        return 2;
    }
    const bool onServer = chosen->Server();   // then every file's recorder is in that one store
    // Gathered over all the files, since one bad file does not end the run; the exit status is
    // made from them at the end.
    bool unreadable = false, differs = false;
    if (json) Put("[");
    for (std::size_t i = 0; i < w.positional.size(); ++i) {
        const std::string& path = w.positional[i];
        std::string verdict, orderNumber, problem;
        std::vector<qb3fdz::CriterionDifference> diffs;
        CQB3FDZFile file;
        std::string line;
        if (!Load(path, qb3fdz::ConfigPathFor(path), file, line)) {
            verdict = "unreadable";
            problem = line;
            unreadable = true;
        } else {
            const std::string folder =
                onServer ? std::string() : qb3fdz::history::FolderOf(qb3fdz::history::CanonicalPath(path));
            Audit::Known& known = audit.stores[folder];
            std::string error;
            if (!known.store) {
                known.store = onServer ? ord::Store::ChosenForFolder(".", error) : ord::Store::ForFolder(folder, error);
                ord::ChainVerdict chain;
                std::vector<ord::Order> last;
                // A broken chain enters this branch without its orders being read, so last stays
                // empty and chainProblem says where the chain breaks. The else branch is for a
                // store that could not be opened, verified or read, with the reason in error.
                if (known.store && known.store->Verify(chain, error) &&
                    (!chain.whole || known.store->LastExecutedOrders(last, error))) {
                    known.chainWhole = chain.whole;
                    known.chainProblem = chain.whole ? "" : BrokenChainText(*known.store, chain);
                    // The pair copies station and recorder before emplace moves the order into the
                    // map, so the key is not emptied by the move. For a key that is already there,
                    // emplace keeps the first order.
                    for (ord::Order& o : last)
                        known.last.emplace(std::make_pair(o.recorder.station, o.recorder.recorder), std::move(o));
                } else {
                    known.chainProblem = error;
                }
            }
            const ord::RecorderKey key = ord::KeyOf(*file.SCFFile());
            const auto it = known.last.find({key.station, key.recorder});
            // Must be tested before the search result: with a broken chain the map is empty, and
            // the file would otherwise be reported as having no executed order.
            if (!known.chainWhole) {
                verdict = "unreadable";
                problem = known.chainProblem;
                unreadable = true;
            } else if (it == known.last.end()) {
                // Counts as a difference and leads to status 1, because no executed order accounts
                // for the file's settings.
                verdict = "none";
                problem = qb3fdz::Format(Tr("no executed order of %s"), KeyText(key).c_str());
                differs = true;
            } else {
                const ord::Order& o = it->second;
                orderNumber = o.number;
                // The whole stored record is compared, not just the criteria. A file can therefore
                // differ while the list of differences is empty, when the bytes differ elsewhere
                // or the record cannot be bound to the present configuration.
                if (ord::StoredRecord(file) == o.record) {
                    verdict = "holds";
                } else {
                    verdict = "differs";
                    differs = true;
                    CQB3FDZFile proposal;
                    if (ord::BindRecord(file, o.record, proposal)) diffs = qb3fdz::CompareCriteria(file, proposal);
                }
            }
        }
        if (json) {
            using qb3fdz::json::Quote;
            // Each file gives one object with the same leading fields. The order is null for the
            // verdicts "none" and "unreadable", and "problem" appears only when there is a text
            // for it.
            std::string out = std::string(i ? ",\n " : "\n ") + "{\"file\": " + Quote(path) + ", \"verdict\": \"" +
                              verdict + "\", \"order\": " + (orderNumber.empty() ? "null" : Quote(orderNumber));
            if (!problem.empty()) out += ", \"problem\": " + Quote(problem);
            out += ", \"differences\": [";
            for (std::size_t d = 0; d < diffs.size(); ++d)
                out += (d ? ", " : "") + Quote(GbkToUtf8(qb3fdz::FormatDifference(diffs[d])));
            Put(out + "]}");
            continue;
        }
        if (verdict == "holds") std::printf(Tr("%s: holds order %s\n"), path.c_str(), orderNumber.c_str());
        else if (verdict == "differs") {
            std::printf(diffs.size() == 1 ? Tr("%s: differs from order %s in %zu criterion\n")
                                          : Tr("%s: differs from order %s in %zu criteria\n"),
                        path.c_str(), orderNumber.c_str(), diffs.size());
            for (const qb3fdz::CriterionDifference& d : diffs)
                std::printf("  %s\n", GbkToUtf8(qb3fdz::FormatDifference(d)).c_str());
        } else if (verdict == "none") std::printf("%s: %s\n", path.c_str(), problem.c_str());
        else std::printf(Tr("%s: cannot be checked: %s\n"), path.c_str(), problem.c_str());
    }
    if (json) Put("]\n");
    // Unreadable outweighs differing: with one file that holds, one that differs and one
    // unreadable the status is 2. A status of 1 thus means that every file could be checked, and 0
    // that each holds its order.
    return unreadable ? 2 : differs ? 1 : 0;
}

// ------------------------------------------------------------------------------ print

int Print(const Words& w) {
    // The output file has no default, so -o is required although it is written as an option.
    if (w.positional.size() != 1 || !w.Has("-o")) return Usage();
    auto store = OpenStore({});
    ord::Order o;
    if (!store || !ChainWholeOrSay(*store) || !GetOrSay(*store, w.positional[0], o)) return 1;
    std::string error;
    // PrintOrderPdf is given a folder and the number, not the order fetched above. Beside a
    // settings file the folder is where the store's database lies; for a server there is no such
    // folder, and the current one stands in.
    const std::string folder = store->Server() ? std::string(".") : qb3fdz::history::FolderOf(store->Database());
    if (!PrintOrderPdf(folder, o.number, w.Option("-o"), error)) {
        std::fprintf(stderr, Tr("fdz order: order %s not printed: %s\n"), o.number.c_str(), error.c_str());
        return 1;
    }
    std::printf(Tr("order %s printed to %s\n"), o.number.c_str(), w.Option("-o").c_str());
    return 0;
}

}  // namespace

int CmdOrder(const Call& call) {
    // Relies on the parser having refused a call without operands, which the command's minimum
    // number of operands must ensure.
    const std::string& sub = call.Operands()[0];
    Words w;
    // Fills w as well as testing the options, so it must run before the handler that receives w.
    // The conditional expressions below keep that order, and a refused option leads to the usage
    // text without any handler running.
    const auto take = [&](const std::vector<std::string>& allowed) { return FromCall(call, allowed, w); };
    if (sub == "new") return take({"--number", "--from", "--reason", "--comment"}) ? New(w) : Usage();
    if (sub == "list") return take({"--state", "--format"}) ? List(w) : Usage();
    if (sub == "show") return take({"--format"}) ? Show(w) : Usage();
    if (sub == "review" || sub == "approve" || sub == "void") {
        if (!take({"--comment"})) return Usage();
        // The three names were tested above, so what is neither "review" nor "approve" can only be
        // "void". A further subcommand added to that test needs its own case here, or it would
        // void the order.
        return Advance(w, sub == "review" ? ord::Action::Review : sub == "approve" ? ord::Action::Approve
                                                                                  : ord::Action::Void);
    }
    if (sub == "execute") return take({"--comment"}) ? Execute(w) : Usage();
    if (sub == "check") return take({"--format"}) ? Check(w) : Usage();
    if (sub == "print") return take({"-o"}) ? Print(w) : Usage();
    // Reached for a word that is no subcommand.
    return Usage();
}

}  // namespace fdz
