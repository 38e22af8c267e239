// fdz diff: the dumps of a configuration's transformers, in UTF-8, and its failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "support/temp_dir.h"
#include "trm_station.h"

namespace {

// Runs the built fdz program through the shell and checks its exit status, stdout and stderr.
// Outcome carries the results of one run; its status stays -1 when the pipe cannot be opened or
// the child does not exit normally, which no exit code can equal. Fdz does the run, and
// ExpectedUtf8 makes the text to compare with by calling the dump methods of CSCFFile inside the
// test process. The tests that compare dumps therefore read the same file that they hand to the
// command.
struct Outcome {
    int status = -1;
    std::string out;   // stdout only
    std::string err;
};

// The shell splits args at blanks, so one string carries both the path and an optional id, and a
// path containing a space would arrive as two arguments.
Outcome Fdz(const std::string& args, const qb3fdz_test::TempDir& dir) {
    const std::string errFile = dir / "stderr.txt";
    const std::string cmd = std::string(QB3FDZ_BIN_DIR) + "/fdz diff " + args + " 2>" + errFile;
    Outcome r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    // pclose waits for the child to end, so the stderr file is read only after it; read earlier,
    // the file could still lack its tail.
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = qb3fdz_test::ReadAll(errFile);
    return r;
}

// The dumps that fdz diff is to print for the transformer id, made in this process.
std::string ExpectedUtf8(CSCFFile& scf, DWORD id) {
    std::ostringstream gbk;
    QB3C_FDZ_TRM_Id rec;
    scf.TrmFdzId_Init(id, &rec);
    scf.TrmFdzId_DebugInfo(gbk, &rec);
    // The unit pointer is used unchecked, so id must name a stored unit. Winding code 1 adds two
    // more dumps, each set off by a newline.
    if (scf.GetUnit1(id)->Trm.byWinding == 1) {
        QB3C_FDZ_TRM_Idcw cw;
        scf.TrmFdzIdcw_Init(id, &cw);
        gbk << '\n';
        scf.TrmFdzIdcw_DebugInfo(gbk, &cw);
        QB3C_FDZ_TRM_Ido zo;
        scf.TrmFdzIdo_Init(id, &zo);
        gbk << '\n';
        scf.TrmFdzIdo_DebugInfo(gbk, &zo);
    }
    return qb3fdz::GbkToUtf8(gbk.str());
}

TEST(DiffCommand, SampleStationMainTransformer) {
    qb3fdz_test::TempDir dir;
    const std::string sample = std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff";
    CSCFFile scf;
    ASSERT_EQ(scf.Read(sample), 1) << "the sample station is missing";
    DWORD main = 0;
    const auto* units = static_cast<const UNIT1_STRUCT*>(scf.GetUnit(1));
    std::string all;
    for (int i = 0; i < scf.GetCount(1); ++i) {
        if (units[i].type1 != 3) continue;
        if (!main && units[i].type2 == 0) main = units[i].ID;
        if (!all.empty()) all += '\n';
        all += ExpectedUtf8(scf, units[i].ID);
    }
    ASSERT_NE(main, 0u) << "the sample has no main transformer";
    const Outcome r = Fdz(sample, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // This would also hold if both sides left the element uncomputed, hence the separate search
    // for the mask text.
    EXPECT_EQ(r.out, all);
    // The main transformer's element is computed.
    EXPECT_NE(r.out.find("QB3C_FDZ_TRM_Id.MSKA = 0x0001"), std::string::npos) << r.out;

    const Outcome one = Fdz(sample + " " + std::to_string(main), dir);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, ExpectedUtf8(scf, main));
}

TEST(DiffCommand, AutotransformerGetsAllThreeDumps) {
    qb3fdz_test::TempDir dir;
    trmtest::Station s;
    const DWORD two = s.AddTransformer(2, {101, 220}, {}, {115, 10.5}, 100, 0, "2#主变");
    s.AddBranch(two, 140, 120, 10);
    s.AddBranch(two, 150, 1200, 10);
    const DWORD autoTrm = s.AddTransformer(1, {101, 500}, {110, 220}, {115, 35}, 750, 0, "自耦变");
    for (WORD kind : {3, 4, 5}) s.AddBranch(autoTrm, 140, 400, 10, 1.0, 0, kind);
    const DWORD bus = s.b.Bus("Ⅰ母", 220);
    const std::string path = dir / "t.scff";
    ASSERT_EQ(s.scf.Save(path), 1);

    CSCFFile scf;
    ASSERT_EQ(scf.Read(path), 1);
    const Outcome r = Fdz(path, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ExpectedUtf8(scf, two) + "\n" + ExpectedUtf8(scf, autoTrm));
    const std::string headers[] = {"变压器纵向电流差动默认定值", "变压器纵向电流差动默认定值",
                                   "变压器分侧电流差动默认定值", "变压器零序电流差动默认定值"};
    std::size_t at = 0;
    for (const std::string& h : headers) {
        at = r.out.find(h, at);
        ASSERT_NE(at, std::string::npos) << h;
        // The first two headers are the same text, one from each transformer. Stepping one byte
        // past a hit forces the next search to find a later occurrence.
        ++at;
    }

    const Outcome notTrm = Fdz(path + " " + std::to_string(bus), dir);
    EXPECT_EQ(notTrm.status, 1);
    EXPECT_TRUE(notTrm.out.empty());
    EXPECT_NE(notTrm.err.find(std::to_string(bus)), std::string::npos) << notTrm.err;
}

TEST(DiffCommand, Failures) {
    qb3fdz_test::TempDir dir;
    const std::string sample = std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff";
    qb3fdz_test::WriteAll(dir / "junk.scff", std::string(100, '\x5A'));
    // Status 2 is for arguments that are malformed, status 1 for well-formed ones that cannot be
    // served. 4000000000 still fits a 32-bit DWORD and merely names no unit, while 99999999999
    // does not fit and counts as malformed.
    const struct { std::string args; int status; } cases[] = {
        {"", 2},
        {sample + " 1 2", 2},
        {sample + " abc", 2},
        {sample + " 0", 2},
        {sample + " -3", 2},
        {sample + " 99999999999", 2},
        {sample + " 4000000000", 1},
        {dir / "missing.scff", 1},
        {dir / "junk.scff", 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args);
        const Outcome r = Fdz(k.args, dir);
        EXPECT_EQ(r.status, k.status);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
}

}  // namespace
