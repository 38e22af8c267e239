// Text dumps of the differential records: exact GBK lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "trm_station.h"

namespace {

using trmtest::Station;

// Builds transformer differential records from a small Station or with the blanking functions,
// dumps them through the DebugInfo functions into string streams and compares the text with
// expected lines. Join puts an expected list together from a header, filled branches,
// BlankBranches runs and a settings tail; ExpectDump converts it to GBK and matches it line by
// line. The last test looks at one branch block only and then dumps into a stream that refuses its
// output. Splitting at the newline works on GBK text because the second byte of a GBK character
// never has that value.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The dump is GBK; expected lines are written in UTF-8 here and converted for the comparison.
void ExpectDump(const std::string& gbk, const std::vector<std::string>& expectedUtf8) {
    // The comparison is made on the GBK bytes; the UTF-8 forms serve the failure message alone.
    std::vector<std::string> expected;
    for (const std::string& l : expectedUtf8) expected.push_back(qb3fdz::Utf8ToGbk(l));
    const std::vector<std::string> got = Lines(gbk);
    // Runs to the longer of the two lists, so missing and surplus lines both fail: a dump of 3
    // lines against 4 expected ones compares <missing> with the fourth.
    for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        const std::string g = i < got.size() ? qb3fdz::GbkToUtf8(got[i]) : "<missing>";
        const std::string e = i < expected.size() ? expectedUtf8[i] : "<none>";
        // A failing ASSERT leaves this helper at the first differing line, but the calling test
        // goes on.
        ASSERT_EQ(i < got.size() ? got[i] : "<missing>", i < expected.size() ? expected[i] : "<none>")
            << "line " << i + 1 << ": got \"" << g << "\", expected \"" << e << "\"";
    }
    // Lines gives the same list with or without a last newline, so that newline needs its own
    // check. With a non-empty expected list the text cannot be empty here, which back() requires.
    EXPECT_EQ(gbk.back(), '\n');
}

// Expected lines of unused branches, numbered from 1 with both ends included: 2 to 4 with the
// matrix gives nine lines. An unused branch has no CT or channel lines.
std::vector<std::string> BlankBranches(int from, int to, bool matrix, const std::string& prefix) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i) {
        lines.push_back(prefix + "K[" + std::to_string(i) + "]");
        lines.push_back("\t平衡系数 = 0.000000");
        if (matrix) lines.push_back("\t补偿矩阵 = [0, 0, 0]");
    }
    return lines;
}

// The comma fold appends the parts from left to right, so argument order is line order. A bare
// brace list cannot be deduced for V, so callers must spell out the vector type.
template <class... V> std::vector<std::string> Join(V&&... parts) {
    std::vector<std::string> all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

TEST(TrmDump, BlankRecord) {
    Station s;
    QB3C_FDZ_TRM_Id rec;
    CSCFFile::BlankTrmId(&rec);
    std::ostringstream out;
    s.scf.TrmFdzId_DebugInfo(out, &rec);
    // With UID 0 no DEV_TRM lines are expected: the empty line follows the UID at once.
    const std::vector<std::string> head = {"[SCFF_DEBUG_INFO 变压器纵向电流差动默认定值]",
                                           "QB3C_FDZ_TRM_Id.UID = 0", "",
                                           "--------------------分支参数表--------------------"};
    const std::vector<std::string> tail = {"", "--------------------用户定值表--------------------",
                                           "QB3C_FDZ_TRM_Id.MSKA = 0x0000", "QB3C_FDZ_TRM_Id.MSKB = 0x0000",
                                           "QB3C_FDZ_TRM_Id.纵向差动电流启动定值 = 0.000000(A)"};
    ExpectDump(out.str(), Join(head, BlankBranches(1, 7, true, "QB3C_FDZ_TRM_Id."), tail));
}

// The worked two-winding example with a reversed low-voltage branch and self-compensating CTs.
TEST(TrmDump, ComputedTwoWindingRecord) {
    Station s;
    // A middle side is passed too, but with winding 2 the expected header lists only the high and
    // low sides. Connection 101 is printed as Y and 115 as D11.
    const DWORD trm = s.AddTransformer(2, {101, 220}, {102, 110}, {115, 10.5}, 100, 1);
    s.AddBranch(trm, 140, 120, 10);
    // The last argument goes into the map record of phase A only. It shows up as polarity position
    // -1 and as the minus sign of the balance coefficient.
    s.AddBranch(trm, 150, 1200, 10, 5.0, 1);
    QB3C_FDZ_TRM_Id rec = s.Id(trm);
    std::ostringstream out;
    s.scf.TrmFdzId_DebugInfo(out, &rec);
    const std::string id = std::to_string(trm);
    // AddCT multiplies the ratio by 5 A, so 120 is printed as 600 : 5. The coefficient 0.577350 is
    // 1/√3, next to a matrix row that subtracts two phases.
    const std::vector<std::string> head = {
        "[SCFF_DEBUG_INFO 变压器纵向电流差动默认定值]",
        "QB3C_FDZ_TRM_Id.UID = " + id,
        "\tDEV_TRM.ID - szName = " + id + " - 1#主变",
        "\tDEV_TRM.type1 = 3, 变压器",
        "\tDEV_TRM.type2 = 0, 主变",
        "\tDEV_TRM.额定容量 = 100.00(MVA)",
        "\tDEV_TRM.绕组数 = 2, 两卷变",
        "\tDEV_TRM.TA是否自补偿 = 1",
        "\tDEV_TRM.高压侧.一次额定电压 = 220.00(KV)",
        "\tDEV_TRM.高压侧.分支数 = 1",
        "\tDEV_TRM.高压侧.type = Y",
        "\tDEV_TRM.低压侧.一次额定电压 = 10.50(KV)",
        "\tDEV_TRM.低压侧.分支数 = 1",
        "\tDEV_TRM.低压侧.type = D11",
        "",
        "--------------------分支参数表--------------------",
        "QB3C_FDZ_TRM_Id.K[1]",
        "\tTA = TA140",
        "\tTA变比 = 600.00(A) : 5.00(A) = 120.00",
        "\tTA极性端位置 = 1",
        "\tIA_Chnl = 1 : I140A",
        "\tIB_Chnl = 2 : I140B",
        "\tIC_Chnl = 3 : I140C",
        "\t平衡系数 = 0.577350",
        "\t补偿矩阵 = [1, -1, 0]",
    };
    // The size of the coefficient is voltage times CT ratio relative to the high side: 10.5 * 1200
    // / (220 * 120) = 12600 / 26400 = 0.477273. Channels are stored from 0 and printed from 1, so
    // 3 to 5 appear as 4 to 6.
    const std::vector<std::string> low = {
        "QB3C_FDZ_TRM_Id.K[5]",
        "\tTA = TA150",
        "\tTA变比 = 6000.00(A) : 5.00(A) = 1200.00",
        "\tTA极性端位置 = -1",
        "\tIA_Chnl = 4 : I150A",
        "\tIB_Chnl = 5 : I150B",
        "\tIC_Chnl = 6 : I150C",
        "\t平衡系数 = -0.477273",
        "\t补偿矩阵 = [1, 0, 0]",
    };
    const std::vector<std::string> tail = {"", "--------------------用户定值表--------------------",
                                           "QB3C_FDZ_TRM_Id.MSKA = 0x8001", "QB3C_FDZ_TRM_Id.MSKB = 0x8001",
                                           "QB3C_FDZ_TRM_Id.纵向差动电流启动定值 = 1.500000(A)"};
    ExpectDump(out.str(), Join(head, BlankBranches(2, 4, true, "QB3C_FDZ_TRM_Id."), low,
                               BlankBranches(6, 7, true, "QB3C_FDZ_TRM_Id."), tail));
}

TEST(TrmDump, PerSideAndZeroSequenceOfAnAutotransformer) {
    Station s;
    const DWORD trm = s.AddTransformer(1, {101, 500}, {110, 220}, {115, 35}, 750);
    s.scf.GetUnit1(trm)->type2 = 7;   // no use name
    // Map kind 4 replaces AddBranch's default of 3. The application code decides the slot (140 in
    // K[1], 160 in K[3], 143 in K[5]), while channels follow the order of these calls: 0, 3 and 6,
    // printed as 1, 4 and 7.
    s.AddBranch(trm, 140, 400, 10, 1.0, 0, 4);
    s.AddBranch(trm, 160, 1000, 10, 1.0, 0, 4);
    s.AddBranch(trm, 143, 200, 20, 1.0, 0, 4);
    QB3C_FDZ_TRM_Idcw cw;
    s.scf.TrmFdzIdcw_Init(trm, &cw);
    std::ostringstream out;
    s.scf.TrmFdzIdcw_DebugInfo(out, &cw);
    const std::string id = std::to_string(trm);
    // The eight lines of a filled branch without a matrix. ratio and k are complete lines; ch is
    // the printed number of phase A's channel, and B and C follow it.
    const auto branch = [](int i, int code, const char* ratio, int ch, const char* k) {
        const std::string c = std::to_string(code);
        return std::vector<std::string>{
            "QB3C_FDZ_TRM_Idcw.K[" + std::to_string(i) + "]", "\tTA = TA" + c, ratio,
            "\tTA极性端位置 = 1",
            "\tIA_Chnl = " + std::to_string(ch) + " : I" + c + "A",
            "\tIB_Chnl = " + std::to_string(ch + 1) + " : I" + c + "B",
            "\tIC_Chnl = " + std::to_string(ch + 2) + " : I" + c + "C", k};
    };
    const std::vector<std::string> head = {
        "[SCFF_DEBUG_INFO 变压器分侧电流差动默认定值]",
        "QB3C_FDZ_TRM_Idcw.UID = " + id,
        "\tDEV_TRM.ID - szName = " + id + " - 1#主变",
        "\tDEV_TRM.type1 = 3, 变压器",
        "\tDEV_TRM.type2 = 7, ",
        "\tDEV_TRM.额定容量 = 750.00(MVA)",
        "\tDEV_TRM.绕组数 = 1, 自藕变",
        "\tDEV_TRM.TA是否自补偿 = 0",
        "\tDEV_TRM.高压侧.一次额定电压 = 500.00(KV)",
        "\tDEV_TRM.高压侧.分支数 = 1",
        "\tDEV_TRM.高压侧.type = Y",
        "\tDEV_TRM.中压侧.一次额定电压 = 220.00(KV)",
        "\tDEV_TRM.中压侧.分支数 = 1",
        "\tDEV_TRM.中压侧.type = Y12",
        "\tDEV_TRM.低压侧.一次额定电压 = 35.00(KV)",
        "\tDEV_TRM.低压侧.分支数 = 1",
        "\tDEV_TRM.低压侧.type = D11",
        "",
        "--------------------分支参数表--------------------",
    };
    const std::vector<std::string> tail = {"", "--------------------用户定值表--------------------",
                                           "QB3C_FDZ_TRM_Idcw.MSKA = 0x0001", "QB3C_FDZ_TRM_Idcw.MSKB = 0x0001",
                                           "QB3C_FDZ_TRM_Idcw.分侧差动电流启动定值 = 0.300000(A)"};
    // K[3] has 1000 / 400 = 2.5, its CT ratio over that of K[1]. K[5] stays at 1.000000 although
    // its ratio is 200, so it is not scaled to K[1].
    ExpectDump(out.str(),
               Join(head, branch(1, 140, "\tTA变比 = 2000.00(A) : 5.00(A) = 400.00", 1, "\t平衡系数 = 1.000000"),
                    BlankBranches(2, 2, false, "QB3C_FDZ_TRM_Idcw."),
                    branch(3, 160, "\tTA变比 = 5000.00(A) : 5.00(A) = 1000.00", 4, "\t平衡系数 = 2.500000"),
                    BlankBranches(4, 4, false, "QB3C_FDZ_TRM_Idcw."),
                    branch(5, 143, "\tTA变比 = 1000.00(A) : 5.00(A) = 200.00", 7, "\t平衡系数 = 1.000000"),
                    tail));

    // The zero-sequence dump of a blank record: its own header, prefix and start label.
    QB3C_FDZ_TRM_Ido zo;
    // The zero-sequence record is blanked by the same function as the per-side one.
    CSCFFile::BlankTrmIdcw(&zo);
    std::ostringstream zout;
    s.scf.TrmFdzIdo_DebugInfo(zout, &zo);
    ExpectDump(zout.str(),
               Join(std::vector<std::string>{"[SCFF_DEBUG_INFO 变压器零序电流差动默认定值]",
                                             "QB3C_FDZ_TRM_Ido.UID = 0", "",
                                             "--------------------分支参数表--------------------"},
                    BlankBranches(1, 5, false, "QB3C_FDZ_TRM_Ido."),
                    std::vector<std::string>{"", "--------------------用户定值表--------------------",
                                             "QB3C_FDZ_TRM_Ido.MSKA = 0x0000", "QB3C_FDZ_TRM_Ido.MSKB = 0x0000",
                                             "QB3C_FDZ_TRM_Ido.零序差动电流启动定值 = 0.000000(A)"}));
}

TEST(TrmDump, ChannelBytesOutsideTheConfigurationAndFailingStreams) {
    Station s;
    const DWORD trm = s.AddTransformer(2, {101, 220}, {}, {115, 10.5}, 100);
    QB3C_FDZ_TRM_Id rec;
    CSCFFile::BlankTrmId(&rec);
    // A set UID brings in the DEV_TRM lines, so the block of K[1] has no fixed line number and is
    // searched for below.
    rec.UID = trm;
    rec.K[0].IA_Chnl = 200;   // a caller's record naming no channel
    rec.K[0].IB_Chnl = 255;
    rec.K[0].IC_Chnl = 16;
    rec.K[0].Flag = 0xF7;
    std::ostringstream out;
    s.scf.TrmFdzId_DebugInfo(out, &rec);
    const std::vector<std::string> lines = Lines(qb3fdz::GbkToUtf8(out.str()));
    const std::vector<std::string> k1 = {"QB3C_FDZ_TRM_Id.K[1]", "\tTA = ", "\tTA变比 = 0.00(A) : 0.00(A) = 0.00",
                                         "\tTA极性端位置 = -1", "\tIA_Chnl = 201 : ", "\tIB_Chnl = 256 : ",
                                         "\tIC_Chnl = 17 : "};
    const auto at = std::find(lines.begin(), lines.end(), k1[0]);
    ASSERT_NE(at, lines.end());
    // Both checks must come before the range is built: at + k1.size() would otherwise run past the
    // end of the lines.
    ASSERT_GE(lines.end() - at, static_cast<long>(k1.size()));
    EXPECT_EQ(std::vector<std::string>(at, at + k1.size()), k1);

    // Stream errors are ignored, also when the stream reports them by exceptions.
    struct FailingBuf : std::streambuf {
        // The buffer has no put area, so characters written to it end up here and fail, which
        // makes the stream set badbit.
        int overflow(int) override { return traits_type::eof(); }
    } buf;
    std::ostream failing(&buf);
    // From here on setting badbit throws, so the dump functions must keep the exception from their
    // caller.
    failing.exceptions(std::ios::badbit);
    EXPECT_NO_THROW(s.scf.TrmFdzId_DebugInfo(failing, &rec));
    QB3C_FDZ_TRM_Idcw cw;
    CSCFFile::BlankTrmIdcw(&cw);
    EXPECT_NO_THROW(s.scf.TrmFdzIdcw_DebugInfo(failing, &cw));
}

}  // namespace
