// fdz list: the settings list of a settings file on stdout, in UTF-8, without style codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "support/temp_dir.h"

namespace {

// Runs the fdz program through the shell and judges it by exit status and captured stdout. The
// sample's list must begin with the expected heading and hold no @ style code. A file it cannot
// read must give status 1, a wrong number of arguments status 2.
struct FdzRun {
    int status = -1;
    std::string out;
};

FdzRun Fdz(const std::string& args) {
    FdzRun r;
    const std::string command = std::string(QB3FDZ_BIN_DIR) + "/fdz " + args + " 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = ::pclose(p);
    // Only a normal exit has a code; a run ended by a signal keeps -1, which no test here accepts.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(FdzList, PrintsTheSamplesListInUtf8WithoutStyleCodes) {
    const FdzRun r = Fdz("list " + std::string(QB3FDZ_SAMPLE_DIR) + "/station.fdz");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("·控制参数\n    连续记录采样频率    ：", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n ·模拟量通道启动定值\n"), std::string::npos);
    EXPECT_EQ(r.out.find('@'), std::string::npos);
    EXPECT_NE(r.out.find("通道突变量"), std::string::npos);
}

TEST(FdzList, RefusesWhatItCannotRead) {
    qb3fdz_test::TempDir dir;
    qb3fdz_test::WriteAll(dir / "bad.fdz", "not a settings file");
    EXPECT_EQ(Fdz("list " + (dir / "bad.fdz")).status, 1);   // no configuration next to it
    EXPECT_EQ(Fdz("list").status, 2);
    EXPECT_EQ(Fdz("list a b").status, 2);
}

}  // namespace
