// fdz commands that read, change and write one settings file at the same time: each holds the
// file's save lock from its read through its write and its recording, so no change is lost
// while both report success, and the history's newest version is what the file holds.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <qb3fdz/history.h>
#include <qb3fdz/records.h>

#include "support/run_fdz.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz_test::ReadAll;
using qb3fdz_test::RunShell;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

const std::string kFdz = std::string(QB3FDZ_BIN_DIR) + "/fdz";

float ChangeThreshold(const std::string& bytes, int channel) {
    float v = 0;
    std::memcpy(&v, bytes.data() + offsetof(QB3_FDZ, AC) + channel * sizeof(FDZ_AC_STRUCT) + offsetof(FDZ_AC_STRUCT, fVal),
                sizeof v);
    return v;
}

// The newest version in the file's history, or a text saying why there is none.
std::string NewestVersion(const std::string& path) {
    namespace hist = qb3fdz::history;
    std::string error;
    auto h = hist::History::Open(path, error);
    if (!h) return "no history: " + error;
    std::vector<hist::Version> listed;
    hist::Version v;
    if (!h->List(listed, error) || listed.empty() || !h->Get(listed.back().number, v, error)) return "unread: " + error;
    return std::string(v.content.begin(), v.content.end());
}

TEST(ConcurrentCommands, TwoImportsAtOnceLoseNoChangeAndTheNewestVersionIsTheFile) {
    TempDir dir;
    const std::string path = dir / "s.fdz";
    const std::string sample = ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.fdz");
    WriteAll(dir / "s.scff", ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff"));
    const std::string head = "section,index,criterion,name,unit,available,on,value,minimum\r\n";
    WriteAll(dir / "a.csv", head + "AC,1,change,,V,1,1,3.5,\r\n");
    WriteAll(dir / "b.csv", head + "AC,2,change,,V,1,1,4.5,\r\n");
    const std::string both = "cd " + dir.path() + " && (" + kFdz + " import s.fdz a.csv >oa 2>ea; echo $? >sa) & (cd " +
                             dir.path() + " && " + kFdz + " import s.fdz b.csv >ob 2>eb; echo $? >sb) & wait";
    int bothWritten = 0;
    for (int round = 0; round < 100; ++round) {
        WriteAll(path, sample);
        ASSERT_EQ(RunShell(both).status, 0);
        const bool a = ReadAll(dir / "sa") == "0\n", b = ReadAll(dir / "sb") == "0\n";
        const std::string now = ReadAll(path);
        ASSERT_EQ(now.size(), sample.size());
        if (a) EXPECT_EQ(ChangeThreshold(now, 0), 3.5f) << "round " << round << ": a reported written, its change is lost";
        if (b) EXPECT_EQ(ChangeThreshold(now, 1), 4.5f) << "round " << round << ": b reported written, its change is lost";
        if (!a) EXPECT_NE(ReadAll(dir / "ea"), "") << "round " << round;
        if (!b) EXPECT_NE(ReadAll(dir / "eb"), "") << "round " << round;
        bothWritten += a && b;
        ASSERT_EQ(NewestVersion(path), now) << "round " << round << ": the newest version is not what the file holds";
        if (HasFailure()) break;
    }
    // One waits for the other: on an idle or a busy machine both go through.
    EXPECT_EQ(bothWritten, 100);
}

// Saves of every read-modify-write command racing each other: whatever order they take, the
// history ends with what the file holds, and its chain is whole.
TEST(ConcurrentCommands, RacingCommandsRecordInTheOrderTheySaved) {
    TempDir dir;
    const std::string path = dir / "s.fdz";
    WriteAll(path, ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.fdz"));
    WriteAll(dir / "s.scff", ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff"));
    WriteAll(dir / "a.csv", "section,index,criterion,name,unit,available,on,value,minimum\r\nAC,1,change,,V,1,1,3.5,\r\n");
    ASSERT_EQ(RunShell("cd " + dir.path() + " && " + kFdz + " enable s.fdz").status, 0);   // a version to restore
    std::string race = "cd " + dir.path() + " && ";
    for (const char* command : {"empty s.fdz", "enable s.fdz", "defaults s.fdz", "import s.fdz a.csv", "restore s.fdz 0",
                                "empty s.fdz", "enable s.fdz", "import s.fdz a.csv"})
        race += "(" + kFdz + " " + command + " >/dev/null 2>&1) & ";
    race += "wait";
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(RunShell(race).status, 0);
        ASSERT_EQ(NewestVersion(path), ReadAll(path)) << "round " << round;
    }
    const auto verify = qb3fdz_test::RunFdz("history " + path + " --verify");
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
}

}  // namespace
