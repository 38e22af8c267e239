// fdz history / restore: the versions of a settings file that this module's saves recorded.
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/history.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>
#include <qb3fdz/vxfile.h>

#include "cli/commands.h"
#include "filemodel/fdzcheck.h"

namespace fdz {

namespace hist = qb3fdz::history;

// Lists, shows, verifies and restores the recorded versions of a settings file. CmdHistory picks
// List, Show or Verify by the shape of its arguments, and each of them opens the history through
// OpenOrSay, which has already printed the reason when it returns null. CmdRestore goes the other
// way, from the history to the file: it verifies the chain, fetches the version, checks its bytes,
// writes them and then records that write as a save of its own. ReportRecorded tells the user how
// that recording went.
void ReportRecorded(const std::string& path, const hist::Recorded& r) {
    // The settings file is already on disk at this point, so a failed recording is reported on
    // stderr but nothing is returned that could turn the save into a failure.
    if (!r.ok) {
        std::fprintf(stderr, "fdz: %s was written, but its history could not record it: %s\n", path.c_str(),
                     r.error.c_str());
        return;
    }
    std::printf("%s: recorded as version %lld of its history in %s\n", path.c_str(), r.number,
                r.place.database.c_str());
    if (r.place.fallback)
        std::printf("%s: the history is kept in the user's data folder, since the file's folder does not allow it: %s\n",
                    path.c_str(), r.place.reason.c_str());
}

namespace {

bool ParseNumber(const std::string& text, long long& n) {
    // Only digits pass, so a sign or a space is refused and n cannot be negative. The limit of 15
    // digits keeps strtoll in range: the largest accepted value, 999999999999999, fits a long
    // long.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 15) return false;
    n = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

// The caller owns the returned history. Null means the message is already out, so callers just
// return their exit status.
std::unique_ptr<hist::History> OpenOrSay(const std::string& path) {
    std::string error;
    auto h = hist::History::Open(path, error);
    if (!h) std::fprintf(stderr, "fdz: %s: %s\n", path.c_str(), error.c_str());
    return h;
}

void SayWhere(const std::string& path, const hist::History& h) {
    std::printf("%s: history in %s%s\n", path.c_str(), h.Where().database.c_str(),
                h.Where().fallback ? " (the user's data folder)" : "");
}

// A negative count is shown as "-", which keeps it apart from a real count of 0.
std::string Changed(int n) { return n < 0 ? "-" : std::to_string(n); }

int List(const std::string& path) {
    auto h = OpenOrSay(path);
    if (!h) return 1;
    std::vector<hist::Version> versions;
    std::string error;
    // The versions are fetched before anything goes to standard output, so a failed read leaves no
    // table heading behind.
    if (!h->List(versions, error)) {
        std::fprintf(stderr, "fdz: %s: %s\n", h->Where().database.c_str(), error.c_str());
        return 1;
    }
    SayWhere(path, *h);
    std::printf("%6s  %-20s  %-16s  %-18s  %s\n", "number", "time (UTC)", "user", "origin", "changed criteria");
    for (const hist::Version& v : versions)
        std::printf("%6lld  %-20s  %-16s  %-18s  %s\n", v.number, v.time.c_str(), v.user.c_str(), v.origin.c_str(),
                    Changed(v.changed).c_str());
    return 0;
}

int Show(const std::string& path, long long n) {
    auto h = OpenOrSay(path);
    if (!h) return 1;
    hist::Version v;
    std::string error;
    if (!h->Get(n, v, error)) {
        std::fprintf(stderr, "fdz: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::printf("version %lld: %s  %s@%s  %s%s%s  changed criteria %s\n", v.number, v.time.c_str(), v.user.c_str(),
                v.host.c_str(), v.origin.c_str(), v.hostText.empty() ? "" : "  ", v.hostText.c_str(),
                Changed(v.changed).c_str());
    // Numbering starts at 0. Version 0 has to leave here, because the next step asks for n - 1,
    // which would be -1.
    if (n == 0) {
        std::printf("the first version: nothing before it to compare with\n");
        return 0;
    }
    // A version is shown as its difference from the one just before it: --show 5 fetches 4 and
    // compares 4 with 5.
    hist::Version before;
    if (!h->Get(n - 1, before, error)) {
        std::fprintf(stderr, "fdz: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    // Criteria are named by the configuration the file has now.
    const std::string cfgPath = qb3fdz::ConfigPathFor(path);
    CSCFFile config;
    // The version's own line has been printed by now, so a missing configuration costs the list of
    // differences, not the heading, and still gives status 1.
    if (!config.Read(cfgPath)) {
        std::fprintf(stderr, "fdz: cannot read the configuration '%s' (needed to name the criteria)\n",
                     cfgPath.c_str());
        return 1;
    }
    std::vector<std::string> lines;
    if (!hist::DifferenceLines(before, v, config, lines)) {
        std::printf("version %lld or %lld is not a settings file that loads: nothing to compare\n", n - 1, n);
        return 1;
    }
    // The difference lines are in GBK and are converted one at a time for the terminal.
    for (const std::string& line : lines) std::printf("%s\n", qb3fdz::GbkToUtf8(line).c_str());
    return 0;
}

// Exit status 0 means a whole history, 1 a broken one and 2 that it could not be checked, so a
// script can tell damage from a failed read.
int Verify(const std::string& path) {
    auto h = OpenOrSay(path);
    if (!h) return 2;
    hist::Verdict verdict;
    std::string error;
    if (!h->Verify(verdict, error)) {
        std::fprintf(stderr, "fdz: %s: %s\n", h->Where().database.c_str(), error.c_str());
        return 2;
    }
    if (!verdict.whole) {
        std::printf("%s: history broken at version %lld: %s\n", path.c_str(), verdict.firstBad,
                    verdict.problem.c_str());
        return 1;
    }
    std::printf("%s: history whole, %zu versions (%s)\n", path.c_str(), verdict.versions,
                h->Where().database.c_str());
    return 0;
}

}  // namespace

int CmdHistory(const Args& args) {
    long long n = 0;
    if (args.size() == 1 && !args[0].empty() && args[0][0] != '-') return List(args[0]);
    if (args.size() == 2 && args[1] == "--verify") return Verify(args[0]);
    // ParseNumber is part of the condition, so a bad number such as "--show x" falls through to
    // the usage text.
    if (args.size() == 3 && args[1] == "--show" && ParseNumber(args[2], n)) return Show(args[0], n);
    std::fprintf(stderr, "usage: fdz history FILE.fdz [--show N | --verify]\n");
    return 2;
}

int CmdRestore(const Args& args) {
    long long n = 0;
    // The size test comes first because the tests after it index args[0] and args[1].
    if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || !ParseNumber(args[1], n)) {
        std::fprintf(stderr, "usage: fdz restore FILE.fdz N\n");
        return 2;
    }
    const std::string& path = args[0];
    auto h = OpenOrSay(path);
    if (!h) return 1;
    // A version goes back to a recorder's file only while the chain up to it is whole.
    hist::Verdict verdict;
    std::string error;
    if (!h->Verify(verdict, error)) {
        std::fprintf(stderr, "fdz: %s: %s\n", h->Where().database.c_str(), error.c_str());
        return 1;
    }
    // A break after the wanted version does not block it: with the chain broken at 7, version 5
    // can be restored, while 7 and 8 are refused.
    if (!verdict.whole && verdict.firstBad <= n) {
        std::printf("%s: not restored, the history is broken at version %lld: %s; the file is unchanged\n",
                    path.c_str(), verdict.firstBad, verdict.problem.c_str());
        return 1;
    }
    hist::Version v;
    if (!h->Get(n, v, error)) {
        std::fprintf(stderr, "fdz: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    // Only what a settings file's load check accepts goes back; the bytes are written as they
    // were recorded, not as a load would repair them.
    const qb3fdz::FdzCheck check = qb3fdz::CheckFdzImage(v.content.data(), static_cast<DWORD>(v.content.size()));
    if (check.rule != qb3fdz::FdzRule::Valid) {
        std::printf("%s: version %lld is not a settings file that loads; the file is unchanged\n", path.c_str(), n);
        return 1;
    }
    CVxFile image;
    // The image gets its full length before the copy below, which writes straight into its buffer.
    if (!image.SetLength(static_cast<DWORD>(v.content.size()))) {
        std::printf("%s: out of memory; the file is unchanged\n", path.c_str());
        return 1;
    }
    std::copy(v.content.begin(), v.content.end(), image.Data());
    // This must come before WriteFile, which replaces the content that Prior takes from the path.
    // RecordSave needs it to know what the file was before this save.
    const hist::Prior before = hist::Prior::Of(path);
    if (!image.WriteFile(path)) {
        std::printf("%s: cannot be written (%s); the file is unchanged\n", path.c_str(),
                    qb3fdz::platform::ErrorText(qb3fdz::platform::LastReplace().error).c_str());
        return 1;
    }
    std::printf("%s: version %lld restored and written\n", path.c_str(), n);
    // The bytes recorded are the ones just written, and the origin names the source, such as "fdz
    // restore 5". The status stays 0 even if the recording fails, since the file itself was
    // restored.
    ReportRecorded(path, hist::RecordSave(path, before, v.content.data(), v.content.size(),
                                          "fdz restore " + std::to_string(n)));
    return 0;
}

}  // namespace fdz
