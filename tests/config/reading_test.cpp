// The one reading path: the cursor the parsers read with, the inputs they take bytes from,
// and the reasons the readers and checks give for a refusal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <qb3fdz/scffile.h>

#include "config/cursor.h"
#include "config/layout.h"
#include "config/reason.h"
#include "platform/file_safety.h"
#include "platform/input.h"
#include "scf_files.h"
#include "support/legacy_files.h"
#include "support/temp_dir.h"

using qb3fdz::config::Block;
using qb3fdz::config::Cursor;
using qb3fdz::config::Fault;
using qb3fdz::config::Format;
using qb3fdz::config::Reason;
using qb3fdz_test::TempDir;
using qb3fdz_test::WriteAll;
using namespace scf_test;

TEST(Cursor, ReadsInOrderAndFailsForGoodPastTheEnd) {
    const BYTE bytes[] = {1, 2, 0, 'a', 'b', 0, 'c', 9};
    Cursor c(bytes, sizeof bytes);
    EXPECT_EQ(c.get<BYTE>(), 1);
    EXPECT_EQ(c.get<WORD>(), 2);
    EXPECT_EQ(c.text(4), "ab");   // up to the first NUL of the field, the field skipped whole
    EXPECT_EQ(c.remaining(), 1u);
    EXPECT_TRUE(c.holds(1, 1));
    EXPECT_FALSE(c.holds(1, 2));
    EXPECT_EQ(c.get<WORD>(), 0);   // one byte short: zeros, and failed from here on
    EXPECT_FALSE(c.ok());
    EXPECT_EQ(c.get<BYTE>(), 0);   // the byte that is there is not read any more
    EXPECT_EQ(c.remaining(), 0u);

    // Records taken whole are cursors of their own; fields by offset stay inside them.
    Cursor d(bytes, sizeof bytes);
    const Cursor rec = d.take(3);
    EXPECT_EQ(rec.at(1).get<BYTE>(), 2);
    EXPECT_FALSE(rec.at(2).take(2).ok());   // beyond the record, not into the next bytes
    EXPECT_EQ(d.get<BYTE>(), 'a');
    EXPECT_FALSE(d.take(6).ok());
    EXPECT_FALSE(d.ok());

    // A head of whatever length the input has, zero-filled.
    Cursor e(bytes, 2);
    const auto padded = e.padded<std::uint32_t>();
    EXPECT_EQ(padded, 0x0201u);
    EXPECT_TRUE(e.ok());
    EXPECT_FALSE(Cursor(nullptr, 5).holds(1, 1));
}

TEST(Layout, IsWhatSaveWritesAndWhatTheCheckAssumes) {
    CSCFFile cfg;
    SmallStation(cfg);
    const Bytes image = Image(cfg);
    const QB2FSCF_HEAD h = *cfg.GetHead();   // a copy: gtest binds references, the record is packed
    const auto l = qb3fdz::config::LayoutOf(
        qb3fdz::config::ScffCounts{h.wUnit1Count, h.wUnit2Count, h.wAChnlCount, h.wDChnlCount, h.wMapCount, h.dwExSize});
    EXPECT_EQ(l.unit2Pos, DWORD{h.dwUnit2Pos});
    EXPECT_EQ(l.analogPos, DWORD{h.dwAChnlPos});
    EXPECT_EQ(l.digitalPos, DWORD{h.dwDChnlPos});
    EXPECT_EQ(l.exPos, DWORD{h.dwExPos});
    EXPECT_EQ(l.size, image.size());
    EXPECT_EQ(l.size, cfg.GetSize());
    EXPECT_EQ(qb3fdz::config::BlocksWithin(l, l.size), 6u);
    EXPECT_EQ(qb3fdz::config::BlocksWithin(l, l.digitalPos), 3u);   // the analog channels end there
    EXPECT_EQ(qb3fdz::config::BlocksWithin(l, 100), 0u);
}

// A reader leaves a descriptor, a CFile and a memory file just after the records it read,
// wherever it started, so that a caller can read what follows.
TEST(ReadingPath, EveryInputKindIsLeftAfterTheConfiguration) {
    CSCFFile cfg;
    SmallStation(cfg);
    const Bytes image = Image(cfg);
    qb3fdz::test::Con2File con2;
    con2.buses.push_back({"Ⅰ母", 100.0, 220.0});
    con2.lines.push_back({.name = "甲线", .bus = 0});
    qb3fdz::test::Con3File con3;
    con3.elements.push_back({.name = "甲线"});
    const std::string prefix = "PREFIX", suffix = "and what follows";
    TempDir dir;
    for (const std::string& body : {Str(image), con2.Bytes(), con3.Bytes()}) {
        const std::string path = dir / "input";
        WriteAll(path, prefix + body + suffix);
        const auto after = static_cast<std::uint64_t>(prefix.size() + body.size());

        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, static_cast<off_t>(prefix.size()), SEEK_SET), static_cast<off_t>(prefix.size()));
        CSCFFile byHandle;
        EXPECT_TRUE(byHandle.Read(fd));
        EXPECT_EQ(static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_CUR)), after);
        {
            CFile file(fd);
            file.Seek(static_cast<std::int64_t>(prefix.size()), CFile::begin);
            CSCFFile byFile;
            EXPECT_TRUE(byFile.Read(&file));
            EXPECT_EQ(file.GetPosition(), after);
            EXPECT_EQ(Image(byFile), Image(byHandle));
        }
        ::close(fd);

        CSharedFile mem;
        mem.SetBytes(FromStr(prefix + body + suffix));
        mem.Seek(static_cast<std::int64_t>(prefix.size()), CFile::begin);
        CSCFFile byMemory;
        EXPECT_TRUE(byMemory.Read(&mem));
        EXPECT_EQ(mem.GetPosition(), after);
        EXPECT_EQ(Image(byMemory), Image(byHandle));
    }
}

// A write in place that was interrupted leaves the file marked, part new, and its old bytes
// aside: Read by path gives the old configuration, with the file's own time.
TEST(ReadingPath, AnInterruptedWriteInPlaceReadsAsTheOldBytes) {
    CSCFFile cfg;
    SmallStation(cfg);
    const Bytes image = Image(cfg);
    TempDir dir;
    const std::string path = dir / "station.scff";
    WriteAll(path, Str(image));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    WriteAll(dir / qb3fdz::platform::detail::BackupName(st.st_dev, st.st_ino), Str(image));
    WriteAll(path, std::string(image.size() / 2, 'n') + Str(image).substr(image.size() / 2));
    // Where the file system keeps no extended attributes, readers always look.
    const int marked = ::setxattr(path.c_str(), qb3fdz::platform::detail::kCopyAsideMark, "", 0, 0);
    ASSERT_TRUE(marked == 0 || errno == ENOTSUP);
    CSCFFile back;
    ASSERT_TRUE(back.Read(path));
    EXPECT_EQ(Image(back), image);
    EXPECT_EQ(back.GetTime(), qb3fdz::platform::ModificationTimeOf(path));
}

// A pipe cannot tell its length: the native head is read from it, nothing beyond is trusted.
TEST(ReadingPath, APipeGivesTheNativeHeadAndNothingMore) {
    CSCFFile empty;
    const Bytes head = Image(empty);   // the default head alone: no records at all
    CSCFFile station;
    SmallStation(station);
    const Bytes image = Image(station);
    for (const Bytes* input : {&head, &image}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::write(fds[1], input->data(), input->size()), static_cast<ssize_t>(input->size()));
        ::close(fds[1]);
        CSCFFile cfg;
        EXPECT_EQ(cfg.ReadScff(fds[0]), input == &head ? 1 : 0);
        ::close(fds[0]);
    }
}

namespace {

struct Broken {
    const char* what;
    std::string bytes;
    Fault fault;
    Format format;
    Block block;
};

}  // namespace

// Each broken file is refused by the rule it breaks, with that rule's figures, by the check
// and by Read(path) alike; the readers on an open file name what they stopped at.
TEST(Reasons, NameTheRuleThatIsBrokenWithItsFigures) {
    CSCFFile cfg;
    SmallStation(cfg);
    const Bytes good = Image(cfg);
    auto damaged = [&](auto change) {
        Bytes b = good;
        change(b);
        return Str(b);
    };
    qb3fdz::test::Con2File con2;
    con2.buses.push_back({"Ⅰ母", 100.0, 220.0});
    const std::string v2 = con2.Bytes();
    qb3fdz::test::Con3File con3;
    con3.elements.push_back({.name = "甲线"});
    const std::string v3 = con3.Bytes();
    auto set = [](std::string s, std::size_t at, char v) {
        s[at] = v;
        return s;
    };
    const Broken cases[] = {
        {"native, one byte more", Str(good) + "x", Fault::Size, Format::Scff, Block::Head},
        {"native, 7 analog DSPs", damaged([](Bytes& b) { b[210] = 7; }), Fault::DspCount, Format::Scff, Block::Head},
        {"native, primary units elsewhere", damaged([](Bytes& b) { SetHeadField<DWORD>(b, 180, 353); }),
         Fault::BlockStart, Format::Scff, Block::Units1},
        {"native, digital channels elsewhere",
         damaged([](Bytes& b) { SetHeadField<DWORD>(b, 192, HeadField<DWORD>(b, 192) + 128); }), Fault::BlockStart,
         Format::Scff, Block::Digital},
        {"version 2.00, one byte short", v2.substr(0, v2.size() - 1), Fault::Size, Format::Con, Block::Head},
        {"version 2.00, 7 DSPs", set(v2, 221, 7), Fault::DspCount, Format::Con, Block::Head},
        {"version 2.00, analog block elsewhere", set(v2, 212, static_cast<char>(v2[212] + 1)), Fault::BlockStart,
         Format::Con, Block::Analog},
        {"version 3.00, an element short", v3.substr(0, v3.size() - 1), Fault::Truncated, Format::Con1,
         Block::Elements},
        {"version 3.00, 5 DSPs", set(v3, 92, 5), Fault::HeadField, Format::Con1, Block::Head},
        {"empty", "", Fault::Empty, Format::Con1, Block::Head},
    };
    TempDir dir;
    for (const Broken& c : cases) {
        const std::string path = dir / "broken";
        WriteAll(path, c.bytes);
        const Reason checked = qb3fdz::config::CheckPath(path);
        EXPECT_EQ(checked.fault, c.fault) << c.what;
        EXPECT_EQ(checked.format, c.format) << c.what;
        EXPECT_EQ(checked.block, c.block) << c.what;
        EXPECT_FALSE(CSCFFile::CheckFile(path)) << c.what;
        CSCFFile read;
        const Reason r = qb3fdz::config::ReadPath(read, path);
        EXPECT_EQ(r.fault, c.fault) << c.what;
        EXPECT_FALSE(qb3fdz::config::Describe(r).empty()) << c.what;
    }

    // The figures of a size mismatch and of too many DSPs.
    WriteAll(dir / "longer", Str(good) + "xy");
    const Reason size = qb3fdz::config::CheckPath(dir / "longer");
    EXPECT_EQ(size.have, good.size() + 2);
    EXPECT_EQ(size.want, good.size());
    EXPECT_EQ(qb3fdz::config::Describe(size), "inconsistent sizes: the head describes " +
                                                   std::to_string(good.size()) + " bytes, the file has " +
                                                   std::to_string(good.size() + 2));
    WriteAll(dir / "dsps", damaged([](Bytes& b) { b[211] = 9; }));
    EXPECT_EQ(qb3fdz::config::Describe(qb3fdz::config::CheckPath(dir / "dsps")),
              "the head asks for 1 analog and 9 digital DSPs (at most 6 and 8)");
}

TEST(Reasons, TheReaderOnAnOpenFileNamesTheBlockItStoppedIn) {
    CSCFFile cfg;
    SmallStation(cfg);
    const Bytes good = Image(cfg);
    const DWORD analogPos = HeadField<DWORD>(good, 188);
    TempDir dir;
    const std::string path = dir / "cut";
    // Read(path) refuses the cut file by its size; the reader on the open file by the block.
    WriteAll(path, Str(Bytes(good.begin(), good.begin() + analogPos + 5)));
    CSCFFile byPath;
    EXPECT_EQ(qb3fdz::config::ReadPath(byPath, path).fault, Fault::Size);
    const int fd = ::open(path.c_str(), O_RDONLY);
    CSCFFile byHandle;
    EXPECT_FALSE(byHandle.ReadScff(fd));
    ::close(fd);
    // What was read before the cut stays: both unit lists.
    EXPECT_EQ(byHandle.GetCount(1), cfg.GetCount(1));
    EXPECT_EQ(byHandle.GetCount(2), cfg.GetCount(2));
    EXPECT_EQ(qb3fdz::config::Describe(qb3fdz::config::Truncated(Format::Scff, Block::Analog)),
              "truncated: the file ends inside the analog channels");
}
