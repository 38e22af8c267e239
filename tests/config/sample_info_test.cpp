// The sample station that the build writes, and `fdz info` on it and on files it cannot read.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "scf_files.h"
#include "support/legacy_files.h"
#include "support/station_builder.h"
#include "support/temp_dir.h"

using qb3fdz_test::ReadAll;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;
using namespace scf_test;

namespace {

// The two folders are macros that the compiler gets from outside and that have to expand to string
// values. Neither path is checked here, so each test that needs one asks Exists first and skips
// itself when the build has not made it.
const std::string kSample = std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff";
const std::string kFdz = std::string(QB3FDZ_BIN_DIR) + "/fdz";

// F_OK asks only whether the path is there. An fdz that exists but cannot be run is therefore not
// skipped; it shows up as a wrong exit status.
bool Exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// The status stays -1 until Info fills it in, so a run that gave no exit code is not mistaken for
// success.
struct CmdRun {
    int status = -1;
    std::string out, err;
};

// Runs the program through the shell with both output streams sent to files in dir, then reads the
// files back. The redirections truncate them, so one TempDir serves many calls, but a result has
// to be taken before the next call starts.
CmdRun Info(const std::string& file, const TempDir& dir) {
    CmdRun r;
    const std::string out = dir / "out.txt", err = dir / "err.txt";
    // Single quotes keep spaces and the like in a path from being split by the shell. A path that
    // itself holds a single quote would end the quoting, so callers must not pass one.
    const std::string cmd = "'" + kFdz + "' info '" + file + "' >'" + out + "' 2>'" + err + "'";
    const int s = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code: a program ending with 1 gives 256 on
    // Linux, and WEXITSTATUS turns that into 1. When the shell did not exit normally the result is
    // -1.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

}  // namespace

TEST(SampleStation, IsAComputable220kVSubstation) {
    if (!Exists(kSample)) GTEST_SKIP() << "the sample station has not been built";
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(kSample));
    // The fields of the head hold GBK, so the expected UTF-8 literal is converted before the
    // comparison.
    EXPECT_EQ(qb3fdz::FieldText(cfg.GetHead()->szStation), GBK("江南220kV变电站"));
    EXPECT_EQ(cfg.GetCount(10), 2);
    EXPECT_EQ(cfg.GetCount(11), 2);
    EXPECT_EQ(cfg.GetUsedACCount(), 32);
    int buses = 0, lines = 0;
    // Stays null when no primary unit has type1 3; the ASSERT_NE below then ends the test before
    // anything is read through it. With several such units the last one would be taken.
    const UNIT1_STRUCT* trm = nullptr;
    const auto* u = static_cast<const UNIT1_STRUCT*>(cfg.GetUnit(1));
    for (int i = 0; i < cfg.GetCount(1); ++i) {
        // A comparison adds 1 or 0, so one pass counts both kinds and finds the transformer.
        buses += u[i].type1 == 1;
        lines += u[i].type1 == 2;
        if (u[i].type1 == 3) trm = &u[i];
    }
    EXPECT_EQ(buses, 2);
    EXPECT_EQ(lines, 4);
    ASSERT_NE(trm, nullptr);
    EXPECT_EQ(trm->Trm.byWinding, 3);
    EXPECT_EQ(trm->Trm.HV.byConn, 101);
    EXPECT_EQ(trm->Trm.MV.byConn, 110);
    EXPECT_EQ(trm->Trm.LV.byConn, 115);
    // The longitudinal differential sees three sides through codes 140, 160 and 150, and
    // the transformer's phase-A currents are rated 5 A.
    for (WORD code : {140, 160, 150})
        for (BYTE ph = 5; ph <= 7; ++ph) {
            // Three codes with three phases each make nine lookups. The assertion has to stop the
            // test on a null entry, because the entry is dereferenced right after it.
            const U1U2CH_MAP* e = cfg.GetU1U2CHMap(trm->ID, code, 3, ph);
            ASSERT_NE(e, nullptr) << code << " " << int(ph);
            if (ph == 5) {
                // The unary plus makes a copy of the value. The records are packed, and gtest
                // takes its arguments by reference, which cannot bind to a packed field.
                EXPECT_EQ(+cfg.GetAChnl(e->wAChnl)->dRated, 5.0);
            }
        }
}

TEST(SampleStation, ReadThenSaveGivesTheSameBytes) {
    if (!Exists(kSample)) GTEST_SKIP() << "the sample station has not been built";
    TempDir dir;
    CSCFFile cfg;
    ASSERT_TRUE(cfg.Read(kSample));
    ASSERT_TRUE(cfg.Save(dir / "again.scff"));
    // Compares the whole files, so a change in the head, in the order of records or in bytes
    // without a known meaning fails the test too.
    EXPECT_EQ(ReadAll(dir / "again.scff"), ReadAll(kSample));

    // With every uninterpreted byte patterned and extra data as well.
    qb3fdz::test::FillUninterpreted(cfg, 0x5A);
    // Five bytes of extra data, an odd length, so the end of the file does not fall on a record
    // boundary.
    const BYTE ex[5] = {9, 8, 7, 6, 5};
    ASSERT_TRUE(cfg.SetExData(ex, 5));
    ASSERT_TRUE(cfg.Save(dir / "a.scff"));
    CSCFFile back;
    ASSERT_TRUE(back.Read(dir / "a.scff"));
    ASSERT_TRUE(back.Save(dir / "b.scff"));
    // The comparison is with a.scff, not with the sample: the pattern and the extra data have
    // already changed the configuration, and only the second read and save must change nothing.
    EXPECT_EQ(ReadAll(dir / "b.scff"), ReadAll(dir / "a.scff"));
}

// Checks the counts in the section titles and a few texts, not the layout; the alignment of the
// columns has a test of its own below.
TEST(FdzInfo, PrintsTheSample) {
    if (!Exists(kSample) || !Exists(kFdz)) GTEST_SKIP() << "fdz or the sample has not been built";
    TempDir dir;
    const CmdRun r = Info(kSample, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    // The literals are UTF-8 while the file's own texts are GBK, so the Chinese ones are found
    // only if the program has converted them.
    for (const char* text : {"江南220kV变电站", "1#故障录波器", "Primary units (8)", "Secondary units (10)", "直流母线电压",
                             "Analog channels in use (32 of 32)", "Digital channels in use (40 of 64)",
                             "Map entries (31)", "1#主变高压侧CT", "三卷变, 180 MVA", "HV Y 220 kV"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    EXPECT_EQ(qb3fdz::GbkToUtf8(qb3fdz::Utf8ToGbk(r.out)), r.out);   // UTF-8 throughout
}

namespace {

// Terminal columns of one character: two for CJK ideographs, kana, hangul and full-width
// forms, one for the rest ("Ⅰ", "°" and the like are one column wide).
std::size_t Columns(char32_t c) {
    // For example 母 (U+6BCD) lies in the first range and takes two columns, while Ⅰ (U+2160) lies
    // below it and takes one.
    const bool wide = (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
    return wide ? 2 : 1;
}

// The characters of a UTF-8 line with the terminal column each starts at.
std::vector<std::pair<std::size_t, char32_t>> Cells(const std::string& utf8) {
    std::vector<std::pair<std::size_t, char32_t>> cells;
    std::size_t col = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone gives the length of the sequence, without validation, so the input
        // has to be well-formed UTF-8.
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        // Each further byte adds six bits: E2 85 A0 gives 2, then 0x85, then 0x2160, which is Ⅰ.
        // The bound on i + k keeps a sequence cut off at the end of the line from reading past it.
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
        cells.emplace_back(col, c);
        // The column moves by the width and the index by the byte length. "Ⅰ母 x" gives the columns
        // 0, 1, 3 and 4 from the byte offsets 0, 3, 6 and 7.
        col += Columns(c);
        i += n;
    }
    return cells;
}

// Whether a column's text starts at terminal column col: a character other than a space
// starts there, after a space.
bool StartsAt(const std::string& line, std::size_t col) {
    const auto cells = Cells(line);
    // Starts at the second cell because the one before it is looked at, so column 0 does not count
    // as a start. A wide character lying across col, or a line ending before it, leaves no cell at
    // col and gives false.
    for (std::size_t i = 1; i < cells.size(); ++i)
        if (cells[i].first == col) return cells[i].second != U' ' && cells[i - 1].second == U' ';
    return false;
}

}  // namespace

TEST(FdzInfo, ColumnsAfterChineseTextLineUpInATerminal) {
    // The sample's names hold "Ⅰ" and "Ⅱ" (two GBK bytes, one column) beside ideographs
    // (two bytes, two columns): a column after such a text starts where its header does.
    if (!Exists(kSample) || !Exists(kFdz)) GTEST_SKIP() << "fdz or the sample has not been built";
    TempDir dir;
    const CmdRun r = Info(kSample, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const struct {
        const char* title;
        const char* column;
    } columns[] = {
        {"Primary units", "name"},          {"Secondary units", "name"},
        {"Analog channels in use", "code"}, {"Analog channels in use", "type"},
        {"Digital channels in use", "function"},
    };
    // Each section is found by its title at the start of a line; the next line is its header and
    // the rows follow.
    for (const auto& t : columns) {
        std::size_t at = r.out.find(std::string("\n") + t.title);
        ASSERT_NE(at, std::string::npos) << t.title;
        at = r.out.find('\n', at + 1) + 1;
        std::size_t end = r.out.find('\n', at);
        const std::string header = r.out.substr(at, end - at);
        // In an ASCII header the byte offset is the terminal column. A title that is not found
        // gives npos + 1, which is 0, and StartsAt refuses column 0, so a missing header fails
        // rather than passes.
        const std::size_t col = header.find(std::string(" ") + t.column) + 1;   // ASCII header
        int rows = 0;
        // A section's rows end at a blank line or at the end of the output. The step to end + 1
        // needs every row to be closed by a newline.
        for (at = end + 1; at < r.out.size() && r.out[at] != '\n'; at = end + 1) {
            end = r.out.find('\n', at);
            const std::string line = r.out.substr(at, end - at);
            if (line.compare(0, 10, std::string(10, ' ')) == 0) continue;   // a transformer's detail line
            EXPECT_TRUE(StartsAt(line, col)) << t.title << ", " << t.column << ": " << line;
            ++rows;
        }
        // Without this a section with no rows, or with detail lines only, would pass with nothing
        // compared.
        EXPECT_GT(rows, 0) << t.title;
    }
}

TEST(FdzInfo, NamesTheFileAndTheReaderOwnReasonWhenItCannotRead) {
    if (!Exists(kFdz)) GTEST_SKIP() << "fdz has not been built";
    TempDir dir;
    CSCFFile cfg;
    SmallStation(cfg);
    const Bytes good = Image(cfg);
    Bytes longer = good;
    longer.push_back(0);
    Bytes manyDsps = good;
    manyDsps[210] = 7;
    Bytes manyChannels = good;
    // The station has one analog DSP, which carries 16 channels, so 17 is the smallest count that
    // is refused.
    SetHeadField<WORD>(manyChannels, 212, 17);
    Bytes unit2Pos = good;
    // A shift of one byte leaves the file's length right, so the reason has to come from the
    // position of the block.
    SetHeadField<DWORD>(unit2Pos, 184, HeadField<DWORD>(good, 184) + 1);
    WriteAll(dir / "longer.scff", Str(longer));
    WriteAll(dir / "dsps.scff", Str(manyDsps));
    WriteAll(dir / "channels.scff", Str(manyChannels));
    WriteAll(dir / "unit2pos.scff", Str(unit2Pos));
    WriteAll(dir / "head.scff", Str(Bytes(good.begin(), good.begin() + 100)));
    WriteAll(dir / "text.scff", "just some text that is no configuration at all\n");
    WriteAll(dir / "empty.scff", "");

    // Legacy files: a version-2.00 file that is one byte short, one with 7 DSPs, one whose line
    // block starts elsewhere; version-3.00 files with an element missing, too many elements,
    // and a station name without its end.
    qb3fdz::test::Con2File con2;
    con2.buses.push_back({"Ⅰ母", 100.0, 220.0});
    con2.lines.push_back({.name = "甲线", .bus = 0});
    const std::string v2 = con2.Bytes();
    std::string v2dsps = v2;
    v2dsps[221] = 7;
    std::string v2lines = v2;
    v2lines[210] = static_cast<char>(v2lines[210] + 1);
    WriteAll(dir / "short.con", v2.substr(0, v2.size() - 1));
    WriteAll(dir / "dsps.con", v2dsps);
    WriteAll(dir / "lines.con", v2lines);
    qb3fdz::test::Con3File con3;
    con3.elements.push_back({.name = "甲线"});
    con3.elements.push_back({.name = "乙线"});
    const std::string v3 = con3.Bytes();
    std::string v3many = v3;
    v3many[2] = 17;
    std::string v3station = v3;
    // Fills the whole 40-byte field, offsets 30 to 69, so that no NUL is left to end the name.
    for (int i = 30; i < 70; ++i) v3station[i] = 'S';
    WriteAll(dir / "element.cfg", v3.substr(0, v3.size() - 1));
    WriteAll(dir / "many.cfg", v3many);
    WriteAll(dir / "station.cfg", v3station);

    const struct {
        std::string file;
        const char* reason;
    } cases[] = {
        {dir / "missing.scff", "No such file or directory"},
        {dir / "longer.scff", "inconsistent sizes: the head describes"},
        {dir / "dsps.scff", "7 analog and 1 digital DSPs"},
        {dir / "channels.scff", "the head counts 17 analog"},
        {dir / "unit2pos.scff", "inconsistent sizes: the secondary units start at"},
        {dir / "head.scff", "truncated: 100 bytes, shorter than the 352-byte head"},
        {dir / "text.scff", "not a configuration file of a known format"},
        {dir / "empty.scff", "the file is empty"},
        {dir.path(), "is a folder"},
        {dir / "short.con", "version-2.00 file: inconsistent sizes: the head describes"},
        {dir / "dsps.con", "version-2.00 file: the head asks for 7 DSPs (at most 6)"},
        {dir / "lines.con", "version-2.00 file: inconsistent sizes: the lines start at"},
        {dir / "element.cfg", "as a version-3.00 file: truncated: the file ends inside the element records"},
        {dir / "many.cfg", "as a version-3.00 file: the element count at offset 2 is 17, the limit is 16"},
        {dir / "station.cfg", "as a version-3.00 file: the station name fills its 40 bytes"},
    };
    for (const auto& c : cases) {
        const CmdRun r = Info(c.file, dir);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_TRUE(r.out.empty()) << c.file;
        // "fdz info: " is 10 characters long, so the path has to follow the prefix directly.
        EXPECT_EQ(r.err.find(c.file), r.err.find("fdz info: ") + 10) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // The first newline is also the last character, which means exactly one line was printed.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}
