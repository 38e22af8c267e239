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

TEST(FdzHelp, BashCompletionOffersCommandsAndOptionsFromTheHelp) {
    EXPECT_EQ(Complete("fdz ch"), "check");
    EXPECT_EQ(Complete("fdz --v"), "--version");
    EXPECT_EQ(Complete("fdz check --"), "--help");
    EXPECT_EQ(Complete("fdz ex"), "export");
    EXPECT_EQ(Complete("fdz export s.fdz --f"), "--format");
    EXPECT_EQ(Complete("fdz export s.fdz --format \"\""), "csv json");
    EXPECT_EQ(Complete("fdz export s.fdz --format j"), "json");
    EXPECT_EQ(Complete("fdz import s.fdz t.csv --d"), "--dry-run");
}

}  // namespace
