// qb3fdz-sample: its usage on --help, and no option taken for a file name.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;

// Runs qb3fdz-sample through the shell and checks its exit status, where its usage goes and what
// it writes. Each run starts inside the temporary directory, so a file named after a mistaken
// argument such as "--base" would show up among the directory's entries.
TEST(SampleProgram, HelpPrintsTheUsageAndAnOptionWritesNoFiles) {
    TempDir dir;
    const struct {
        const char* args;
        int status;
        bool usageOnStdout;
    } cases[] = {{"--help", 0, true}, {"-h", 0, true}, {"--base", 2, false}, {"", 2, false}, {"a b", 2, false}};
    for (const auto& c : cases) {
        const std::string out = dir / "stdout", err = dir / "stderr";
        const std::string cmd = "cd " + dir.path() + " && " + std::string(QB3FDZ_BIN_DIR) + "/qb3fdz-sample " +
                                c.args + " >" + out + " 2>" + err;
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(rc != -1 && WIFEXITED(rc)) << c.args;
        EXPECT_EQ(WEXITSTATUS(rc), c.status) << c.args;
        const std::string usage = ReadAll(c.usageOnStdout ? out : err);
        EXPECT_EQ(usage.rfind("usage: qb3fdz-sample BASE", 0), 0u) << c.args;
        // The shell's two redirection files are the only entries allowed; they are overwritten by
        // each case.
        for (const std::string& name : dir.Entries())
            EXPECT_TRUE(name == "stdout" || name == "stderr") << c.args << ": wrote " << name;
    }
}

// /dev/full refuses the usage text, so --help must end with 1 instead of its usual 0.
TEST(SampleProgram, AUsageThatCannotBeWrittenIsAFailure) {
    const std::string cmd = std::string(QB3FDZ_BIN_DIR) + "/qb3fdz-sample --help >/dev/full 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(rc != -1 && WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 1);
}

}  // namespace
