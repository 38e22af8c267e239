// fdz export and fdz import on a copy of the sample station: the table on standard output or
// in a file, an import that changes exactly the bytes of one threshold, a refused import that
// writes nothing, and --dry-run.
#include <string>

#include <gtest/gtest.h>

#include "support/run_fdz.h"
#include "support/temp_dir.h"

namespace {

using qb3fdz_test::ReadAll;
using qb3fdz_test::RunFdz;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

// Byte offset in the settings file of the four-byte float that the CSV row AC,1,change shows as
// its value: 164, so the import test expects a difference only in bytes 164 to 167.
constexpr std::size_t kChangeOfChannel1 = 156 + 8;   // AC[0].fVal[0]

// Each test runs the command on its own copy in a temporary directory, so an import may overwrite
// s.fdz. The untouched bytes stay in sample for comparison afterwards.
class ExchangeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        sample = ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.fdz");
        // The fixed offset above holds only for this layout; a fatal failure here keeps the test
        // body from running.
        ASSERT_EQ(sample.size(), 6028u);
        // The configuration gets the same stem as s.fdz, since the commands are given only the
        // .fdz path.
        WriteAll(dir / "s.scff", ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff"));
        WriteAll(path, sample);
    }
    // The sample's CSV with the value of channel 1's change criterion replaced.
    std::string WithChange(const std::string& value) {
        std::string csv = RunFdz("export " + path).out;
        const std::string row = "\r\nAC,1,change,";
        // The leading CRLF ties the match to the start of a row; at + 2 then steps over it.
        const std::size_t at = csv.find(row);
        const std::size_t end = csv.find("\r\n", at + 2);
        const std::string line = csv.substr(at + 2, end - at - 2);
        // Counted from the right, so commas inside a quoted name could not shift it: the last
        // comma precedes the minimum, the one before it the value. With "3.5", "...,1,1,2.887,m"
        // becomes "...,1,1,3.5,m".
        const std::size_t value8 = line.rfind(',', line.rfind(',') - 1);   // the 8th field
        const std::string edited = line.substr(0, value8 + 1) + value + line.substr(line.rfind(','));
        return csv.replace(at + 2, line.size(), edited);
    }
    // Must stay declared before path, whose initializer uses it: members are initialized in
    // declaration order.
    TempDir dir;
    const std::string path = dir / "s.fdz";
    std::string sample;
};

TEST_F(ExchangeCommand, ExportsCsvOrJsonToStandardOutputOrAFile) {
    const auto csv = RunFdz("export " + path);
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out.rfind("\xEF\xBB\xBFsection,index,criterion,name,unit,available,on,value,minimum\r\n", 0), 0u);
    EXPECT_NE(csv.out.find("\r\nAC,1,change,Ⅰ母Ua  突变量,V,1,1,2.887,"), std::string::npos);

    const auto json = RunFdz("export " + path + " --format json");
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out.rfind("{\n  \"file\": \"" + path + "\",\n  \"station\": \"", 0), 0u) << json.out.substr(0, 200);
    EXPECT_NE(json.out.find("{\"section\": \"AC\", \"index\": 1, \"criterion\": \"change\", \"name\": \"Ⅰ母Ua  突变量\", "
                            "\"unit\": \"V\", \"available\": true, \"on\": true, \"value\": 2.887, \"minimum\": "),
              std::string::npos);

    // -o writes the file; a name ending in .json chooses JSON.
    EXPECT_EQ(RunFdz("export " + path + " -o " + (dir / "t.csv")).status, 0);
    EXPECT_EQ(ReadAll(dir / "t.csv"), csv.out);
    EXPECT_EQ(RunFdz("export " + path + " -o " + (dir / "t.json")).status, 0);
    EXPECT_EQ(ReadAll(dir / "t.json"), json.out);

    // Status 2 answers a wrong command line, status 1 a file that cannot be read.
    EXPECT_EQ(RunFdz("export " + path + " --format xml").status, 2);
    EXPECT_EQ(RunFdz("export").status, 2);
    EXPECT_EQ(RunFdz("export " + (dir / "none.fdz")).status, 1);
    EXPECT_EQ(ReadAll(path), sample) << "export changed the settings file";
}

TEST_F(ExchangeCommand, AnImportChangesExactlyTheBytesOfTheThresholdItSets) {
    WriteAll(dir / "t.csv", WithChange("3.5"));
    const auto r = RunFdz("import " + path + " " + (dir / "t.csv"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(path + ": 1 criterion changed and written\n" + path + ": recorded as version 1 of its history", 0), 0u)
        << r.out;
    const std::string after = ReadAll(path);
    // Fatal, because the loop below indexes sample by the length of after.
    ASSERT_EQ(after.size(), sample.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i >= kChangeOfChannel1 && i < kChangeOfChannel1 + 4) continue;
        ASSERT_EQ(after[i], sample[i]) << "byte " << i << " changed";
    }
    const float f = 3.5f;
    // Compares with the host's own float representation; on a little-endian machine 3.5f is 00 00
    // 60 40.
    EXPECT_EQ(after.substr(kChangeOfChannel1, 4), std::string(reinterpret_cast<const char*>(&f), 4));

    // The file's own export imports without a change and without a write.
    WriteAll(dir / "own.json", RunFdz("export " + path + " --format json").out);
    const auto own = RunFdz("import " + path + " " + (dir / "own.json"));
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.out, path + ": no criterion changed; the file is not written\n");
    // Compared with after, not sample: the threshold is 3.5 by now, and the second import must
    // keep it.
    EXPECT_EQ(ReadAll(path), after);
}

TEST_F(ExchangeCommand, ABadRowWritesNothingAndIsNamedWithItsLine) {
    // A well-formed number, so it is the minimum that refuses it; the row is switched on, and only
    // then does the minimum apply.
    const std::string table = WithChange("-1");
    WriteAll(dir / "t.csv", table);
    const auto r = RunFdz("import " + path + " " + (dir / "t.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // In English outside a Chinese locale (the channel's and the criterion's names are data).
    EXPECT_NE(r.err.find((dir / "t.csv") + ":6: Ⅰ母Ua: the 突变量 threshold -1.0000 may not be below 0.5774.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(path + ": not written: 1 bad row in "), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(path), sample);
    // The three are s.scff, s.fdz and t.csv.
    EXPECT_EQ(dir.Entries().size(), 3u) << "a temporary file was left behind";

    const auto missing = RunFdz("import " + path + " " + (dir / "none.csv"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.csv: cannot be opened: No such file or directory"), std::string::npos)
        << missing.err;
    EXPECT_EQ(RunFdz("import " + path).status, 2);
    EXPECT_EQ(RunFdz("import " + path + " a b").status, 2);
}

TEST_F(ExchangeCommand, DryRunPrintsTheDifferencesAsCompareDoesAndWritesNothing) {
    WriteAll(dir / "t.csv", WithChange("3.5"));
    const auto r = RunFdz("import " + path + " " + (dir / "t.csv") + " --dry-run");
    EXPECT_EQ(r.status, 0) << r.err;
    // Matches the whole output, with values at three decimals. A difference still gives status 0.
    EXPECT_EQ(r.out, "Ⅰ母Ua  突变量  2.887(V) → 3.500(V)\n共 1 项不同\n");
    EXPECT_EQ(ReadAll(path), sample);
}

}  // namespace
