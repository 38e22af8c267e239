// fdz history / restore: the versions of a settings file that this module's saves recorded.
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>
#include <qb3fdz/vxfile.h>

#include "cli/commands.h"
#include "cli/load.h"
#include "platform/messages.h"
#include "filemodel/fdzcheck.h"
#include "history/identity.h"
#include "history/server.h"
#include "history/stores.h"

namespace fdz {

namespace hist = qb3fdz::history;
using qb3fdz::Tr;

void ReportRecorded(const std::string& path, const hist::Recorded& r) {
    if (!r.ok && r.failure.notTrusted) {
        std::fprintf(stderr, "fdz: %s was written, but its history is not trusted and records nothing: %s\n",
                     path.c_str(), r.error.c_str());
        return;
    }
    if (r.queued) {
        std::fprintf(stderr, Tr("fdz: %s was written; its version is not yet in the history: %s\n"), path.c_str(),
                     r.error.c_str());
        return;
    }
    if (!r.ok) {
        std::fprintf(stderr, Tr("fdz: %s was written, but its history could not record it: %s\n"), path.c_str(),
                     r.error.c_str());
        return;
    }
    std::printf(Tr("%s: recorded as version %lld of its history in %s\n"), path.c_str(), r.number,
                r.place.database.c_str());
    if (r.place.fallback)
        std::printf(Tr("%s: the history is kept in the user's data folder, since the file's folder does not allow it: %s\n"),
                    path.c_str(), r.place.reason.c_str());
}

namespace {

// A field of the history as text for the terminal: a history is a file that others may have
// written, and an escape sequence in a user's name must not reach the terminal as one. Control
// characters (C0, DEL, C1) and the backslash are written as \xNN.
std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    char code[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c == '\\') {
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        } else if (c1) {
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(text[++i]));
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool ParseNumber(const std::string& text, long long& n) {
    // Only digits pass, so a sign or a space is refused and n cannot be negative. The limit of 15
    // digits keeps strtoll in range: the largest accepted value, 999999999999999, fits a long
    // long.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 15) return false;
    n = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

std::unique_ptr<hist::Versions> OpenOrSay(const std::string& path) {
    std::string error;
    auto h = hist::OpenChosen(path, error);
    if (!h || !error.empty()) std::fprintf(stderr, Tr("fdz: %s: %s\n"), path.c_str(), error.c_str());   // or offline
    return h;
}

void SayWhere(const std::string& path, const hist::Versions& h) {
    std::printf(Tr("%s: history in %s%s, key %s\n"), path.c_str(), h.Where().c_str(),
                h.Fallback() ? Tr(" (the user's data folder)") : "", Printable(h.Key()).c_str());
}

// A negative count is shown as "-", which keeps it apart from a real count of 0.
std::string Changed(int n) { return n < 0 ? "-" : std::to_string(n); }

void PrintHeading() {
    std::printf("%6s  %-20s  %-16s  %-18s  %s\n", "number", "time (UTC)", "user", "origin", "changed criteria");
}

// The user the machine reported, and on the team history the server's name of who recorded it.
std::string Who(const hist::Version& v) {
    return v.databaseUser.empty() || v.databaseUser == v.user ? v.user : v.user + " (" + v.databaseUser + ")";
}

void PrintVersion(const hist::Version& v, const char* note = "") {
    // A pending version's number is not known while the server is out of reach.
    const std::string number = v.number < 0 ? "?" : std::to_string(v.number);
    std::printf("%6s  %-20s  %-16s  %-18s  %s%s\n", number.c_str(), Printable(v.time).c_str(), Printable(Who(v)).c_str(),
                Printable(v.origin).c_str(), Changed(v.changed).c_str(), note);
}

bool ListOrSay(hist::Versions& h, std::vector<hist::Version>& versions) {
    std::string error;
    if (h.List(versions, error)) return true;
    std::fprintf(stderr, Tr("fdz: %s: %s\n"), h.Where().c_str(), error.c_str());
    return false;
}

int List(const std::string& path) {
    auto h = OpenOrSay(path);
    if (!h) return 1;
    std::vector<hist::Version> versions;
    if (!ListOrSay(*h, versions)) return 1;
    const std::vector<hist::Version> pending = h->Pending();
    SayWhere(path, *h);
    PrintHeading();
    for (const hist::Version& v : versions) PrintVersion(v);
    for (const hist::Version& v : pending) PrintVersion(v, Tr("  (pending: in the outbox)"));
    if (!pending.empty())
        std::fprintf(stderr,
                     pending.size() == 1 ? Tr("fdz: %s: %zu version is not yet on the server, waiting in the outbox %s\n")
                                         : Tr("fdz: %s: %zu versions are not yet on the server, waiting in the outbox %s\n"),
                     path.c_str(), pending.size(), h->Outbox().c_str());
    return 0;
}

// ------------------------------------------------------------------------------ --at TIME

// A moment or a whole day on the local clock, or in UTC when the text ends in Z:
// YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS (a space may stand for the T).
struct When {
    std::time_t from = 0;   // the moment, or the day's first second
    std::time_t to = 0;     // the moment, or the next day's first second
    bool day = false;
    bool utc = false;
};

// Seconds since the epoch of a date and time on the local clock or in UTC, normalised (the
// 32nd of a month is the next month's first).
std::time_t Normalised(int y, int mo, int d, int h, int mi, int s, bool utc, std::tm& tm) {
    tm = std::tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return utc ? ::timegm(&tm) : std::mktime(&tm);
}

// The same for a date and time that must exist: -1 for the 30th of February or 25:00 (and for
// a local time in the hour a change to summer time skips).
std::time_t Seconds(int y, int mo, int d, int h, int mi, int s, bool utc) {
    std::tm tm;
    const std::time_t t = Normalised(y, mo, d, h, mi, s, utc, tm);
    const bool moved = tm.tm_year != y - 1900 || tm.tm_mon != mo - 1 || tm.tm_mday != d || tm.tm_hour != h ||
                       tm.tm_min != mi || tm.tm_sec != s;
    return t == -1 || moved ? -1 : t;
}

// Whether text has the shape of pattern: 9 a digit, T a 'T' or a space, anything else itself.
bool Shaped(const std::string& text, const char* pattern) {
    if (text.size() != std::strlen(pattern)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i], p = pattern[i];
        if (p == '9' ? !(c >= '0' && c <= '9') : p == 'T' ? !(c == 'T' || c == ' ') : c != p) return false;
    }
    return true;
}

bool ParseWhen(std::string text, When& w) {
    w = When{};
    if (!text.empty() && text.back() == 'Z') {
        w.utc = true;
        text.pop_back();
    }
    w.day = Shaped(text, "9999-99-99");
    if (!w.day && !Shaped(text, "9999-99-99T99:99") && !Shaped(text, "9999-99-99T99:99:99")) return false;
    const auto field = [&](std::size_t at, std::size_t n) {
        return at + n <= text.size() ? std::atoi(text.substr(at, n).c_str()) : 0;
    };
    const int y = field(0, 4), mo = field(5, 2), d = field(8, 2);
    w.from = Seconds(y, mo, d, field(11, 2), field(14, 2), field(17, 2), w.utc);
    if (w.from == -1) return false;
    if (!w.day) {
        w.to = w.from;
        return true;
    }
    // The next day's first second (a day of the local clock may have 23 or 25 hours).
    std::tm next;
    w.to = Normalised(y, mo, d + 1, 0, 0, 0, w.utc, next);
    return w.to != -1;
}

// The last version (by number, which is the order of the saves) recorded before limit, or at
// it when inclusive; none when there is none. A version whose time cannot be read counts as
// recorded at an unknown time and is passed over.
std::optional<std::size_t> LastBefore(const std::vector<hist::Version>& versions, std::time_t limit, bool inclusive) {
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const std::time_t t = hist::UtcSeconds(versions[i].time);
        if (t != -1 && (t < limit || (inclusive && t == limit))) last = i;
    }
    return last;
}

// Which version the file held at a moment, or which it held during a day: the one it held when
// the day began and every one saved during it. A version is held from the time it was recorded
// until the next one was.
int At(const std::string& path, const std::string& text) {
    When w;
    if (!ParseWhen(text, w)) {
        std::fprintf(stderr, Tr("fdz: '%s' is not a time: YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, local time unless it ends in Z\n"), text.c_str());
        return 2;
    }
    auto h = OpenOrSay(path);
    if (!h) return 1;
    std::vector<hist::Version> versions;
    if (!ListOrSay(*h, versions)) return 1;
    const char* clock = w.utc ? "UTC" : Tr("local time");
    const std::optional<std::size_t> last = w.day ? LastBefore(versions, w.to, false) : LastBefore(versions, w.from, true);
    if (!last) {
        std::printf(Tr("%s: no version of its history is as old as %s (%s)%s%s\n"), path.c_str(), text.c_str(), clock,
                    versions.empty() ? "" : Tr("; the oldest was recorded at "),
                    versions.empty() ? "" : Printable(versions.front().time).c_str());
        return 1;
    }
    SayWhere(path, *h);
    if (!w.day) {
        std::printf(Tr("at %s (%s; %s) the file held version %lld\n"), text.c_str(), clock, hist::UtcText(w.from).c_str(),
                    versions[*last].number);
        PrintHeading();
        PrintVersion(versions[*last]);
        return 0;
    }
    const std::optional<std::size_t> first = LastBefore(versions, w.from, false);
    const std::size_t from = first.value_or(0);
    std::printf(Tr("on %s (%s; %s to %s) the file held "), text.c_str(), clock, hist::UtcText(w.from).c_str(),
                hist::UtcText(w.to).c_str());
    if (from == *last) std::printf(Tr("version %lld\n"), versions[from].number);
    else std::printf(Tr("versions %lld to %lld\n"), versions[from].number, versions[*last].number);
    PrintHeading();
    for (std::size_t i = from; i <= *last; ++i)
        PrintVersion(versions[i], first && i == from ? Tr("  (held when the day began)") : "");
    return 0;
}

int Show(const std::string& path, const std::string& cfgPath, long long n) {
    auto h = OpenOrSay(path);
    if (!h) return 1;
    hist::Version v;
    std::string error;
    if (!h->Get(n, v, error)) {
        std::fprintf(stderr, Tr("fdz: %s: %s\n"), path.c_str(), error.c_str());
        return 1;
    }
    std::printf("version %lld: %s  %s@%s  %s%s%s  changed criteria %s\n", v.number, Printable(v.time).c_str(),
                Printable(Who(v)).c_str(), Printable(v.host).c_str(), Printable(v.origin).c_str(),
                v.hostText.empty() ? "" : "  ", Printable(v.hostText).c_str(), Changed(v.changed).c_str());
    if (v.file != h->File()) std::printf("recorded as %s\n", Printable(v.file).c_str());
    if (n == 0) {
        std::printf(Tr("the first version: nothing before it to compare with\n"));
        return 0;
    }
    hist::Version before;
    if (!h->Get(n - 1, before, error)) {
        std::fprintf(stderr, Tr("fdz: %s: %s\n"), path.c_str(), error.c_str());
        return 1;
    }
    // Criteria are named by the configuration the file has now.
    CSCFFile config;
    if (!config.Read(cfgPath)) {
        std::fprintf(stderr, Tr("fdz: cannot read the configuration '%s' (needed to name the criteria)\n"),
                     cfgPath.c_str());
        return 1;
    }
    std::vector<std::string> lines;
    if (!hist::DifferenceLines(before, v, config, lines)) {
        std::printf(Tr("version %lld or %lld is not a settings file that loads: nothing to compare\n"), n - 1, n);
        return 1;
    }
    for (const std::string& line : lines) std::printf("%s\n", qb3fdz::GbkToUtf8(line).c_str());
    return 0;
}

// A head is a version's hash as --verify prints it: 64 hexadecimal digits.
bool IsHash(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

int Verify(const std::string& path, const std::string& head) {
    auto h = OpenOrSay(path);
    if (!h) return 2;
    hist::Verdict verdict;
    std::string error;
    if (!h->Verify(verdict, error, head)) {
        std::fprintf(stderr, Tr("fdz: %s: %s\n"), h->Where().c_str(), error.c_str());
        return 2;
    }
    if (!verdict.whole) {
        std::printf(Tr("%s: history broken at version %lld: %s\n"), path.c_str(), verdict.firstBad,
                    verdict.problem.c_str());
        return 1;
    }
    std::printf(Tr("%s: history whole, %zu versions (%s, key %s)\n"), path.c_str(), verdict.versions,
                h->Where().c_str(), Printable(h->Key()).c_str());
    std::printf("newest version %lld, hash %s\n", verdict.newest, verdict.newestHash.c_str());
    if (head.empty()) return 0;
    if (verdict.headAt < 0) {
        std::printf("%s: the history does not lead to head %s: it was rewritten since that head was written down, "
                    "or the head is of another file\n", path.c_str(), head.c_str());
        return 1;
    }
    std::printf("leads to head %s (version %lld)%s\n", head.c_str(), verdict.headAt,
                verdict.headAt == verdict.newest ? "" : ", with the later versions chained to it");
    return 0;
}

// Copies the embedded history of a file onto the chosen server.
int Push(const std::string& path) {
    const hist::Choice choice = hist::ChooseHistory();
    if (!choice.error.empty() || !choice.server) {
        std::fprintf(stderr, "fdz: --push copies the history beside %s to the team history, and %s\n", path.c_str(),
                     choice.error.empty() ? "none is chosen: set QB3FDZ_HISTORY (or history = in qb3fdz.conf)"
                                          : choice.error.c_str());
        return 2;
    }
    hist::Pushed pushed;
    std::string error;
    if (!hist::PushEmbeddedHistory(path, choice.conninfo, pushed, error)) {
        std::fprintf(stderr, "fdz: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::printf(pushed.sent == 1 ? Tr("%s: %zu version pushed to %s, %zu already there\n")
                                 : Tr("%s: %zu versions pushed to %s, %zu already there\n"),
                path.c_str(), pushed.sent, pushed.where.c_str(), pushed.already);
    return 0;
}

}  // namespace

int CmdSetupHistory(const Call& call) {
    if (!call.Has("--engineers")) return call.Usage("--engineers ROLE is required: the role that may read and append");
    std::string done, error;
    if (!hist::SetupServerHistory(call.Operands()[0], call.Value("--engineers"), done, error)) {
        std::fprintf(stderr, "fdz: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", done.c_str());
    return 0;
}

int CmdHistory(const Call& call) {
    const std::string& path = call.Operands()[0];
    if (call.Has("--push")) return Push(path);
    if (call.Has("--head") && !call.Has("--verify")) return call.Usage("--head goes with --verify");
    if (call.Has("--verify")) {
        if (!call.Has("--head")) return Verify(path, {});
        if (!IsHash(call.Value("--head")))
            return call.Usage("'" + call.Value("--head") + "' is not a head: the 64 hexadecimal digits of a version's hash");
        return Verify(path, call.Value("--head"));
    }
    if (call.Has("--at")) return At(path, call.Value("--at"));
    if (call.Has("--show")) {
        long long n = 0;
        if (!ParseNumber(call.Value("--show"), n))
            return call.Usage(qb3fdz::Format(Tr("'%s' is not a version number"), call.Value("--show").c_str()));
        return Show(path, ConfigOf(call, path), n);
    }
    return List(path);
}

int CmdRestore(const Call& call) {
    const std::string& path = call.Operands()[0];
    long long n = 0;
    if (!ParseNumber(call.Operands()[1], n))
        return call.Usage(qb3fdz::Format(Tr("'%s' is not a version number"), call.Operands()[1].c_str()));
    auto h = OpenOrSay(path);
    if (!h) return 1;
    // A version goes back to a recorder's file only while the chain up to it is whole.
    hist::Verdict verdict;
    std::string error;
    if (!h->Verify(verdict, error)) {
        std::fprintf(stderr, Tr("fdz: %s: %s\n"), h->Where().c_str(), error.c_str());
        return 1;
    }
    if (!verdict.whole && verdict.firstBad <= n) {
        std::printf(Tr("%s: not restored, the history is broken at version %lld: %s; the file is unchanged\n"),
                    path.c_str(), verdict.firstBad, verdict.problem.c_str());
        return 1;
    }
    hist::Version v;
    if (!h->Get(n, v, error)) {
        std::fprintf(stderr, Tr("fdz: %s: %s\n"), path.c_str(), error.c_str());
        return 1;
    }
    // Only what a settings file's load check accepts goes back; the bytes are written as they
    // were recorded, not as a load would repair them.
    const qb3fdz::FdzCheck check = qb3fdz::CheckFdzImage(v.content.data(), static_cast<DWORD>(v.content.size()));
    if (check.rule != qb3fdz::FdzRule::Valid) {
        std::printf(Tr("%s: version %lld is not a settings file that loads; the file is unchanged\n"), path.c_str(), n);
        return 1;
    }
    CVxFile image;
    if (!image.SetLength(static_cast<DWORD>(v.content.size()))) {
        std::printf(Tr("%s: out of memory; the file is unchanged\n"), path.c_str());
        return 1;
    }
    std::copy(v.content.begin(), v.content.end(), image.Data());
    // The file's lock from the read of what it holds to the write and its recording.
    const qb3fdz::platform::FileEdit edit(path, kLoadLimit);
    const hist::Prior before = hist::Prior::From(edit.Read());
    const std::string origin = "fdz restore " + std::to_string(n);
    if (!image.WriteFile(path)) {
        const qb3fdz::platform::ReplaceOutcome failed = qb3fdz::platform::LastReplace();
        SayNotWritten(stdout, path, failed);
        if (failed.replaced) ReportRecorded(path, hist::RecordChosen(path, before, v.content.data(), v.content.size(), origin));
        return 1;
    }
    std::printf(Tr("%s: version %lld restored and written\n"), path.c_str(), n);
    ReportRecorded(path, hist::RecordChosen(path, before, v.content.data(), v.content.size(), origin));
    return 0;
}

}  // namespace fdz
