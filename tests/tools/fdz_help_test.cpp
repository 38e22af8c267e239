// fdz --version, fdz --help and fdz COMMAND --help, and what is made from them: the manual
// page fdz(1) and the bash completion.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_fdz.h"

namespace {

using qb3fdz_test::RunFdz;
using qb3fdz_test::RunShell;

std::vector<std::string> Commands() {
    const auto help = RunFdz("--help");
    EXPECT_EQ(help.status, 0);
    std::vector<std::string> names;
    const std::regex line("\n  fdz ([a-z][a-z0-9-]*)");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), line); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

// What the bash completion offers for the words typed so far (the last one being completed).
std::string Complete(const std::string& words) {
    const std::string script = std::string(QB3FDZ_SOURCE_DIR) + "/cmake/fdz.bash-completion";
    const auto r = RunShell("PATH='" QB3FDZ_BIN_DIR "':$PATH bash -c '. " + script + "; COMP_WORDS=(" + words +
                            "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _fdz; echo ${COMPREPLY[*]}'");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

TEST(FdzHelp, VersionAndUsageGoToStandardOutput) {
    const auto version = RunFdz("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("fdz [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;

    const auto help = RunFdz("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: fdz COMMAND ARGS\n", 0), 0u) << help.out;
    EXPECT_TRUE(help.err.empty());

    const auto wrong = RunFdz("nonsense");   // a mistake is not help: standard error, status 2
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("unknown command 'nonsense'"), std::string::npos);
    EXPECT_NE(wrong.err.find("usage: fdz COMMAND ARGS"), std::string::npos);
}

TEST(FdzHelp, EveryCommandHasItsHelpAndTheManualPageHoldsIt) {
    const auto commands = Commands();
    ASSERT_GE(commands.size(), 8u);
    const auto man = RunShell("zcat '" QB3FDZ_BIN_DIR "/../man/fdz.1.gz'");
    ASSERT_EQ(man.status, 0) << man.err;
    for (const std::string& c : commands) {
        // Help is asked for anywhere on the line and wins over a missing or wrong argument.
        for (const std::string& args : {c + " --help", c + " -h", c + " some.fdz --help"}) {
            const auto r = RunFdz(args);
            EXPECT_EQ(r.status, 0) << args;
            EXPECT_EQ(r.out.rfind("usage: fdz " + c, 0), 0u) << args << ":\n" << r.out;
        }
        std::string title;   // troff writes a minus as \-
        for (const char ch : c) title += ch == '-' ? std::string("\\-") : std::string(1, ch);
        EXPECT_NE(man.out.find("\n.SS \"fdz " + title), std::string::npos) << c << " is missing from fdz(1)";
        // Every option line of the help is a tagged paragraph of the page.
        const std::string help = RunFdz(c + " --help").out;
        const std::regex option("\n  (-[^ ]*( [^ ]+)*)  ");
        for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
            std::string tag;   // as troff writes it: a minus is \-
            for (const char ch : std::string((*it)[1])) tag += ch == '-' ? std::string("\\-") : std::string(1, ch);
            EXPECT_NE(man.out.find("\n.TP\n\\fB" + tag + "\\fR\n"), std::string::npos) << c << ": " << tag;
        }
    }
}

TEST(FdzHelp, EachCommandsHelpGivesItsOptionsAndExitStatusesAndTheManualPageToo) {
    const auto compare = RunFdz("compare --help");
    EXPECT_NE(compare.out.find("\nOptions:\n  --format text|csv|json  "), std::string::npos) << compare.out;
    EXPECT_NE(compare.out.find("\n  --tolerance X  "), std::string::npos) << compare.out;
    EXPECT_NE(compare.out.find("--tolerance X           count two thresholds as equal when they lie X"), std::string::npos) << compare.out;
    EXPECT_NE(compare.out.find("\nExit status:\n  0  nothing differs\n  1  something differs\n  2  a file cannot be read"),
              std::string::npos)
        << compare.out;
    for (const char* rule : {"above_range", "below_resolution", "low_above_high", "phase_mismatch", "non_finite"})
        EXPECT_NE(RunFdz("lint --help").out.find(std::string("\n  ") + rule + "  "), std::string::npos) << rule;

    const auto man = RunShell("zcat '" QB3FDZ_BIN_DIR "/../man/fdz.1.gz'");
    ASSERT_EQ(man.status, 0) << man.err;
    const std::size_t exits = man.out.find("\n.SH EXIT STATUS\n");
    ASSERT_NE(exits, std::string::npos);
    // The statuses of compare, lint and history --verify are their own: 1 a difference or a
    // finding, 2 a file that cannot be read.
    for (const char* c : {"compare", "lint", "history"})
        EXPECT_NE(man.out.find(std::string("\n.SS \"fdz ") + c + "\"\n.TP\n\\fB0\\fR\n", exits), std::string::npos) << c;
    EXPECT_NE(man.out.find("something differs", exits), std::string::npos);
    EXPECT_NE(man.out.find("(\\-\\-verify) the chain is broken", exits), std::string::npos);
    const std::size_t files = man.out.find("\n.SH FILES\n");
    ASSERT_NE(files, std::string::npos);
    for (const char* name : {".qb3fdz\\-history.sqlite\n", ".qb3fdz\\-history.sqlite\\-wal", "history.sqlite\\-shm"})
        EXPECT_NE(man.out.find(name, files), std::string::npos) << name;
    // man renders it without a warning.
    const auto rendered = RunShell("zcat '" QB3FDZ_BIN_DIR "/../man/fdz.1.gz' | groff -man -Tutf8 -ww -z 2>&1");
    EXPECT_EQ(rendered.out, "");
}

// A wrong call says what is wrong and how to call the command, on standard error with status 2;
// the same options are taken as --name value and --name=value.
TEST(FdzHelp, WrongCallsAreRefusedWithTheirReason) {
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {"compare a.fdz", "too few arguments"},
        {"compare a.fdz b.fdz c.fdz", "too many arguments"},
        {"compare a.fdz b.fdz --colour", "unknown option '--colour'"},
        {"compare a.fdz b.fdz --format", "the option '--format' needs a value (text|csv|json)"},
        {"compare a.fdz b.fdz --format=xml", "'xml' is not one of text|csv|json (--format)"},
        {"compare a.fdz b.fdz --tolerance -1", "the tolerance '-1' is not a number of 0 or more"},
        {"compare a.fdz b.fdz --format csv --format json", "the option '--format' is given twice"},
        {"history a.fdz --verify --show 1", "the options '--verify' and '--show' exclude each other"},
        {"history a.fdz --verify=yes", "the option '--verify' takes no value"},
        {"restore a.fdz x", "'x' is not a version number"},
        {"info -x", "unknown option '-x'"},
    };
    for (const auto& c : cases) {
        const auto r = RunFdz(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args;
        const std::string name = std::string(c.args).substr(0, std::string(c.args).find(' '));
        EXPECT_EQ(r.err.rfind("fdz " + name + ": " + c.reason + "\nusage: fdz " + name + " ", 0), 0u) << r.err;
    }
    // "--" ends the options: a file may be named like one.
    const auto dashed = RunFdz("info -- -x.scff");
    EXPECT_EQ(dashed.status, 1) << dashed.err;
    EXPECT_NE(dashed.err.find("-x.scff"), std::string::npos) << dashed.err;
    EXPECT_EQ(RunFdz("compare a.fdz b.fdz --format=json --tolerance=0.5").status,
              RunFdz("compare a.fdz b.fdz --format json --tolerance 0.5").status);
}

TEST(FdzHelp, BashCompletionOffersCommandsAndOptionsFromTheHelp) {
    EXPECT_EQ(Complete("fdz ch"), "check");
    EXPECT_EQ(Complete("fdz --v"), "--version");
    EXPECT_EQ(Complete("fdz check --"), "--config --help");
    EXPECT_EQ(Complete("fdz info --"), "--help");
    EXPECT_EQ(Complete("fdz ex"), "export");
    EXPECT_EQ(Complete("fdz export s.fdz --f"), "--format");
    EXPECT_EQ(Complete("fdz export s.fdz --format \"\""), "csv json");
    EXPECT_EQ(Complete("fdz export s.fdz --format j"), "json");
    EXPECT_EQ(Complete("fdz import s.fdz t.csv --d"), "--dry-run");
}

}  // namespace
