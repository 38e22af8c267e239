// fdz check, defaults, empty and enable on the sample station and broken variants of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <sys/wait.h>

#include <qb3fdz/fdzfile.h>

#include "support/temp_dir.h"

namespace {

using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;

struct Outcome {
    int status;
    std::string out;
};

Outcome Fdz(const std::string& args) {
    const std::string cmd = std::string(QB3FDZ_BIN_DIR) + "/fdz " + args + " 2>&1";
    Outcome r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class CheckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        sampleFdz = ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.fdz");
        sampleScff = ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff");
        ASSERT_EQ(sampleFdz.size(), 6028u) << "the sample settings file is missing";
        ASSERT_FALSE(sampleScff.empty());
        WriteAll(dir / "s.scff", sampleScff);
    }
    // A copy of the sample settings with one change, as the stored bytes.
    std::string Variant(const std::function<void(QB3_FDZ&)>& change) {
        QB3_FDZ r;
        std::memcpy(&r, sampleFdz.data(), sizeof r);
        change(r);
        return std::string(reinterpret_cast<const char*>(&r), sizeof r);
    }
    TempDir dir;
    std::string sampleFdz, sampleScff;
};

TEST_F(CheckCommand, AcceptsTheSample) {
    Outcome r = Fdz("check " + std::string(QB3FDZ_SAMPLE_DIR) + "/station.fdz");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("station.fdz: valid"), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

TEST_F(CheckCommand, NamesTheRuleABrokenFileFails) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"short", sampleFdz.substr(0, 6000), "wrong size: 6000 bytes"},
        {"magic", Variant([](QB3_FDZ& r) { r.szMagic[0] = 'X'; }), "magic"},
        {"version", Variant([](QB3_FDZ& r) { r.wVersion = 5000; }), "version 5000"},
        {"adsp", Variant([](QB3_FDZ& r) { r.nADSP = 7; }), "nADSP 7"},
        {"ddsp", Variant([](QB3_FDZ& r) { r.nDDSP = 9; }), "nDDSP 9"},
#if QB3FDZ_EARLIER_EDITION
        {"contfreq", Variant([](QB3_FDZ& r) { r.nContFreq = 750; }), "sampling frequencies: nContFreq 750"},
        {"crpara", Variant([](QB3_FDZ& r) { r.CR_Para[3] = 230; }), "CR_Para[3] 230 (stored form)"},
#else
        {"contfreq", Variant([](QB3_FDZ& r) { r.nContFreq = 799; }), "sampling frequencies: nContFreq 799"},
        {"sampfreq", Variant([](QB3_FDZ& r) { r.nContFreq = 3000; r.nSampFreq = 25000; }),
         "sampling frequencies: nSampFreq 25000"},
#endif
    };
    for (const Case& c : cases) {
        const std::string path = dir / (std::string(c.name) + ".fdz");
        WriteAll(path, c.bytes);
        WriteAll(dir / (std::string(c.name) + ".scff"), sampleScff);
        Outcome r = Fdz("check " + path);
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(path + ": invalid: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(ReadAll(path), c.bytes) << c.name;   // checking changes nothing
    }
}

TEST_F(CheckCommand, AnUnreadableConfigurationIsNamed) {
    WriteAll(dir / "a.fdz", sampleFdz);   // no a.scff
    Outcome r = Fdz("check " + dir / "a.fdz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(dir / "a.scff" + ": invalid: the configuration cannot be read"), std::string::npos) << r.out;

    WriteAll(dir / "a.scff", "not a configuration");
    r = Fdz("check " + dir / "a.fdz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(dir / "a.scff"), std::string::npos) << r.out;

    r = Fdz("check " + dir / "missing.fdz");   // its configuration is missing too
    EXPECT_EQ(r.status, 1);
}

TEST_F(CheckCommand, UsageErrors) {
    for (const char* args : {"check", "check -x", "defaults", "empty -x", "enable a b"}) {
        Outcome r = Fdz(args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.out;
        EXPECT_NE(r.out.find("usage"), std::string::npos) << args;
    }
}

TEST_F(CheckCommand, EmptyEnableAndDefaultsWriteTheFileBack) {
    const std::string path = dir / "s.fdz";
    WriteAll(path, sampleFdz);
    Outcome r = Fdz("empty " + path);
    ASSERT_EQ(r.status, 0) << r.out;
    r = Fdz("enable " + path);
    ASSERT_EQ(r.status, 0) << r.out;
    CQB3FDZFile f;
    ASSERT_TRUE(f.ReadSCF(dir / "s.scff"));
    ASSERT_TRUE(f.ReadFile(path));
    const QB3_FDZ* rec = f.FDZFile();
    const int n = f.SCFFile()->GetHead()->wAChnlCount;
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(rec->AC[i].MSKB, rec->AC[i].MSKA & 0x0FEF) << i;

    r = Fdz("defaults " + path);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(f.ReadFile(path));
    for (int i = 0; i < n; ++i) EXPECT_EQ(f.FDZFile()->AC[i].MSKB & 0x0F1F, 0) << i;

    // An invalid file is reported and left as it was.
    const std::string bad = sampleFdz.substr(0, 100);
    WriteAll(path, bad);
    r = Fdz("defaults " + path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadAll(path), bad);
}

// Restoring the defaults can make a record that its own load check refuses (a sampling
// frequency that 1000 Hz does not divide, a configuration without analog DSPs): such a
// result is reported and the file that loads is kept.
TEST_F(CheckCommand, DefaultsThatWouldNotLoadAreNotWritten) {
    CSCFFile empty;
    ASSERT_TRUE(empty.Save(dir / "nodsp.scff"));
    const struct Case {
        const char* name;
        std::string fdz;
        std::string scff;
        const char* reason;
    } cases[] = {
        {"samp6400", Variant([](QB3_FDZ& r) { r.nContFreq = 0; r.nSampFreq = 6400; }), sampleScff,
#if QB3FDZ_EARLIER_EDITION
         nullptr},
#else
         "nSampFreq 6400 Hz is not a multiple of nContFreq 1000 Hz"},
#endif
        {"nodsp", sampleFdz, ReadAll(dir / "nodsp.scff"), "nADSP 0"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / (std::string(c.name) + ".fdz");
        WriteAll(path, c.fdz);
        WriteAll(dir / (std::string(c.name) + ".scff"), c.scff);
        ASSERT_EQ(Fdz("check " + path).status, 0) << c.name;
        Outcome r = Fdz("defaults " + path);
        if (!c.reason) {   // the earlier edition does not check nSampFreq
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.out;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(path + ": not written"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(ReadAll(path), c.fdz) << c.name;
        EXPECT_EQ(Fdz("check " + path).status, 0) << c.name;
    }
}

}  // namespace
