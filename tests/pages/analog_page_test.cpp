// The analog-channel page: table, values, validation and write-back, defaults, print rows.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>

#include <qb3fdz/qb3fdz.h>
#include <qb3fdz/text.h>

#include "grid/GridModel.h"
#include "pages/FVAnalog.h"
#include "support/gui_support.h"
#include "support/station_builder.h"
#include "tests/pages/page_harness.h"

using namespace qb3fdz::grid;
using qb3fdz::test::ScriptedMessageBoxes;

namespace {

// Channel indices of the station below.
enum : int { kUa = 0, kIa = 4, kIb = 5, kIc = 6, kOneAmp = 8, kHalfAmp = 9, kDc = 10, kUnused = 12 };

// One analog DSP: a bus PT (Ua Ub Uc 3Uo, 57.74 V), a line CT (Ia Ib Ic 3Io, 5 A), two
// channels rated 1 A and 0.5 A, a DC voltage; channels 11 to 15 are not in use.
struct AnalogStation {
    CSCFFile cfg;
    AnalogStation() {
        qb3fdz::test::StationBuilder b(cfg);
        b.Dsps(1, 1);
        const DWORD bus = b.Bus("Ⅰ母", 220);
        const DWORD pt = b.Pt(bus, "Ⅰ母PT", 220000, 100);
        const char* u[] = {"Ua", "Ub", "Uc", "3Uo"};
        for (int i = 0; i < 4; ++i) b.AChnl(i, pt, BYTE(1 + i), 57.74, 120, u[i]);
        const DWORD line = b.Line("线路一", bus);
        const DWORD ct = b.Ct(line, "线路一CT", 600, 5);
        const char* ia[] = {"Ia", "Ib", "Ic", "3Io"};
        for (int i = 0; i < 4; ++i) b.AChnl(4 + i, ct, BYTE(5 + i), 5, 100, ia[i]);
        // A second CT on the same line, with one channel rated exactly 1 A and one below it: the
        // two sides of the switch from three to five decimals.
        const DWORD ct1 = b.Ct(line, "线路一CT2", 600, 1, 1);
        b.AChnl(kOneAmp, ct1, 5, 1.0, 20, "I1A");
        b.AChnl(kHalfAmp, ct1, 6, 0.5, 10, "I05A");
        const DWORD dc = b.Unit2(3, bus, "直流屏");
        b.AChnl(kDc, dc, 16, 220, 300, "直流电压");
    }
    // Analog criteria offered on every channel in use, values set, all switched off.
    QB3_FDZ Record() const {
        QB3_FDZ rec = qb3fdz::test::MakeRecord(cfg);
        for (int i = 0; i <= kDc; ++i) {
            // Dim selects the unit the page shows: 1 and 3 give (V), for the bus voltages and the
            // DC voltage, and 2 gives (A).
            rec.AC[i].Dim = i < 4 ? 1 : i == kDc ? 3 : 2;
            // Slot k holds 1 + k, so a value read back tells which slot it came from: 2 is
            // fVal[1], 12 is fVal[11].
            for (int k = 0; k < 12; ++k) rec.AC[i].fVal[k] = 1.0f + k;
        }
        return rec;
    }
};

using AnalogHarness = pagetest::Harness<CFVAnalog>;

// Row 0 is the header, so channel 4 is in row 5.
int Row(int channel) { return channel + 1; }

}  // namespace

TEST(AnalogPage, TableHeadersUnitsCrossesAndUnusedRows) {
    AnalogStation s;
    QB3_FDZ rec = s.Record();
    // 0x0F0F offers bits 0 to 3 and 8 to 11, the eight criteria of the table. Clearing bit 8
    // leaves 0x0E0F and takes out the criterion at table position 3: positions and bits do not run
    // in the same order.
    rec.AC[kIa].MSKA = 0x0F0F & ~0x0100;   // no 2nd harmonic on Ia
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    CGridCtrl& g = h.Grid();

    // One header row and 16 channel rows; unused channels keep theirs. The 21 columns are the
    // name, eight values, eight switches and four units.
    EXPECT_EQ(g.GetRowCount(), 17);
    EXPECT_EQ(g.GetColumnCount(), 21);
    EXPECT_EQ(g.GetFixedRowCount(), 1);
    EXPECT_EQ(g.GetFixedColumnCount(), 1);
    EXPECT_EQ(h.Text(0, 0), "通道名称和编号");
    EXPECT_EQ(g.GetColumnWidth(0), 200);
    const char* headers[] = {"突变量", "高越限", "低越限", "２次谐波越限(%)", "３次谐波越限(%)",
                             "５次谐波越限(%)", "非周期初始值", "非周期时间常数(S)"};
    const int widths[] = {68, 68, 68, 108, 108, 108, 108, 118};
    // A criterion with a unit takes three columns (value 1, unit 2, switch 3) and one without
    // takes two (value 10, switch 11); -1 stands for no unit column.
    const int units[] = {2, 5, 8, -1, -1, -1, 17, -1};
    const int switches[] = {3, 6, 9, 11, 13, 15, 18, 20};
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(headers[c]);
        const int v = CFVAnalog::ValueColumn(c);
        EXPECT_EQ(h.Text(0, v), headers[c]);
        EXPECT_EQ(g.GetColumnWidth(v), widths[c]);
        EXPECT_EQ(CFVAnalog::UnitColumn(c), units[c]);
        EXPECT_EQ(CFVAnalog::SwitchColumn(c), switches[c]);
        if (units[c] >= 0) {
            EXPECT_EQ(h.Text(0, units[c]), "量纲");
            EXPECT_EQ(g.GetColumnWidth(units[c]), 40);
            EXPECT_EQ(h.Text(Row(kUa), units[c]), "(V)");
            EXPECT_EQ(h.Text(Row(kIa), units[c]), "(A)");
            EXPECT_EQ(h.Text(Row(kDc), units[c]), "(V)");
            EXPECT_EQ(g.GetItemBkColour(Row(kIa), units[c]), COLOUR_GREY_CELL);
        }
        // The flag replaces a header text; a right click on such a cell switches the whole column,
        // as a later test shows.
        EXPECT_EQ(g.GetItemImage(0, switches[c]), IMG_FLAG);
        EXPECT_EQ(h.Text(0, switches[c]), "");
        EXPECT_EQ(g.GetColumnWidth(switches[c]), 32);
        EXPECT_EQ(g.GetItemFormat(0, v) & FMT_CENTER, FMT_CENTER);
    }
    EXPECT_EQ(h.Text(Row(kIa), 0), " 5: Ia");
    EXPECT_EQ(g.GetItemFormat(Row(kIa), 0) & (FMT_CENTER | FMT_RIGHT), 0u);

    // The criterion Ia does not offer is crossed out and has no value.
    EXPECT_EQ(g.GetItemImage(Row(kIa), 11), IMG_UNAVAILABLE);
    EXPECT_EQ(g.GetItemBkColour(Row(kIa), 11), COLOUR_GREY_CELL);
    // Value and switch of position 3 are columns 10 and 11. Both are closed to input, so nothing
    // can be entered for a criterion that is not offered.
    EXPECT_EQ(g.GetItemBkColour(Row(kIa), 10), COLOUR_GREY_CELL);
    EXPECT_EQ(h.Text(Row(kIa), 10), "");
    EXPECT_EQ(g.GetItemInputKind(Row(kIa), 10), INPUT_NONE);
    EXPECT_EQ(g.GetItemInputKind(Row(kIa), 11), INPUT_NONE);
    EXPECT_EQ(g.GetItemImage(Row(kIa), 13), IMG_OFF);

    // A channel not in use: grey throughout, no images, nothing to edit.
    EXPECT_EQ(h.Text(Row(kUnused), 0), "13: 〈空通道〉");
    for (int c = 1; c < 21; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(g.GetItemBkColour(Row(kUnused), c), COLOUR_GREY_CELL);
        EXPECT_EQ(g.GetItemImage(Row(kUnused), c), IMG_NONE);
        EXPECT_EQ(g.GetItemInputKind(Row(kUnused), c), INPUT_NONE);
        EXPECT_EQ(h.Text(Row(kUnused), c), "");
    }
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(AnalogPage, ValuesHaveFiveDecimalsBelowOneRatedUnit) {
    AnalogStation s;
    QB3_FDZ rec = s.Record();
    rec.AC[kHalfAmp].fVal[0] = 0.025f;
    rec.AC[kOneAmp].fVal[0] = 0.025f;
    rec.AC[kIa].fVal[0] = 0.5f;
    // Bit 0 is the step change, in columns 1 to 3. Bit 1 stays clear, so column 6 shows its
    // criterion as off.
    rec.AC[kIa].MSKB = 0x0001;
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    CGridCtrl& g = h.Grid();
    // The decimals follow the rating, not the value: 0.025 on the 0.5 A channel gets five, the
    // same number on the 1 A channel three, and even 2 is shown as 2.00000 on the former.
    EXPECT_EQ(h.Text(Row(kHalfAmp), 1), "0.02500");
    EXPECT_EQ(h.Text(Row(kHalfAmp), 4), "2.00000");
    EXPECT_EQ(h.Text(Row(kOneAmp), 1), "0.025");
    EXPECT_EQ(h.Text(Row(kIa), 1), "0.500");
    EXPECT_EQ(h.Text(Row(kIa), 19), "12.000");
    EXPECT_EQ(g.GetItemFormat(Row(kIa), 1) & FMT_RIGHT, FMT_RIGHT);
    EXPECT_EQ(g.GetItemInitText(Row(kIa), 1), "0.500");
    EXPECT_FALSE(g.IsItemModified(Row(kIa), 1));
    EXPECT_EQ(g.GetItemInputKind(Row(kIa), 1), INPUT_EDIT);
    EXPECT_EQ(g.GetItemInputKind(Row(kIa), 3), INPUT_TOGGLE);
    EXPECT_EQ(g.GetItemImage(Row(kIa), 3), IMG_ON);
    EXPECT_EQ(g.GetItemImage(Row(kIa), 6), IMG_OFF);
}

TEST(AnalogPage, SwitchedOffCriterionWithEmptyCellSavesZeroSilently) {
    AnalogStation s;
    QB3_FDZ rec = s.Record();
    rec.AC[kIa].fVal[0] = 0.5f;
    rec.AC[kIa].MSKB = 0x0003;
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    CGridCtrl& g = h.Grid();
    g.Model()->SetText(Row(kIa), 1, "");
    g.ClickCell(Row(kIa), 3, Qt::LeftButton);   // switch the step change off
    ASSERT_EQ(g.GetItemImage(Row(kIa), 3), IMG_OFF);
    EXPECT_TRUE(h.page->Save());
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(h.Rec().AC[kIa].fVal[0], 0.0f);
    EXPECT_EQ(h.Rec().AC[kIa].MSKB, 0x0002);
}

// A switched-on value against its minimum: the number as read is compared, the stored value
// is written either way, and the bit is set only when the value passes.
struct MinimumCase {
    int channel;
    int criterion;        // position in the table's order
    const char* text;
    bool accepted;
    const char* message;  // UTF-8, when refused
};

TEST(AnalogPage, SwitchedOnValuesAreCheckedAgainstTheirMinimums) {
    const MinimumCase cases[] = {
        {kIa, 0, "0.09", false, "Ia 的 突变量 定值 0.0900 不能小于 0.1000。"},
        {kIa, 0, "0.1", true, nullptr},
        {kDc, 0, "0", true, nullptr},
        {kDc, 0, "-0.1", false, "直流电压 的 突变量 定值 -0.1000 不能小于 0.0000。"},
        {kIa, 3, "0.05", false, "Ia 的 ２次谐波越限 定值 0.050% 不能小于 0.100%。"},
        {kIa, 5, "0.1", true, nullptr},
        {kUa, 1, "0.5", false, "Ua 的 高越限 定值 0.5000 不能小于 0.5774。"},
        {kUa, 2, "0.5774", true, nullptr},
        {3, 0, "0.69", false, "3Uo 的 突变量 定值 0.6900 不能小于 0.6929。"},   // f = 0.06
        {kIa, 6, "-0.001", false, "Ia 的 非周期初始值 定值 -0.001 不能小于 0.000。"},
    };
    for (const MinimumCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + " " + std::to_string(c.criterion) + " " + c.text);
        AnalogStation s;
        QB3_FDZ rec = s.Record();
        const int bit = CFVAnalog::CriterionBit(c.criterion);
        rec.AC[c.channel].MSKB = WORD(1u << bit);
        AnalogHarness h;
        ScriptedMessageBoxes boxes;
        ASSERT_TRUE(h.Open(s.cfg, rec));
        h.Type(Row(c.channel), CFVAnalog::ValueColumn(c.criterion), c.text);
        h.Rec().AC[c.channel].MSKB = 0;   // shows whether the save sets the bit
        EXPECT_EQ(h.page->Save(), c.accepted ? TRUE : FALSE);
        EXPECT_EQ(h.Rec().AC[c.channel].fVal[bit], float(*CDZForm::ReadNumber(c.text)));
        if (c.accepted) {
            EXPECT_EQ(boxes.Count(), 0);
            EXPECT_EQ(h.Rec().AC[c.channel].MSKB, WORD(1u << bit));
        } else {
            ASSERT_EQ(boxes.Count(), 1);
            EXPECT_EQ(boxes.Text(0), c.message);
            EXPECT_EQ(boxes.Calls()[0].type & 0xF0, qb3fdz::ui::MB_ICONINFORMATION);
            EXPECT_EQ(h.Rec().AC[c.channel].MSKB, 0);
        }
    }
}

// A text that is not wholly a number is refused, switched on or off, with the words of an
// import's refusal: nothing of it is written, the cell keeps it in the invalid colour until it
// is corrected.
TEST(AnalogPage, TextThatIsNoNumberIsRefusedOnOrOff) {
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"3,5", true}, {"2.5V", true}, {"abc", false}, {"1.2.3", false}, {"３,５", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.on ? " on" : " off"));
        AnalogStation s;
        QB3_FDZ rec = s.Record();
        rec.AC[kUa].MSKB = c.on ? 0x0001 : 0x0000;
        AnalogHarness h;
        ScriptedMessageBoxes boxes;
        ASSERT_TRUE(h.Open(s.cfg, rec));
        const QB3_FDZ before = h.Rec();
        h.Type(Row(kUa), 1, c.text);
        EXPECT_EQ(h.Grid().GetItemBkColour(Row(kUa), 1), RGBColour(255, 160, 160));
        EXPECT_FALSE(h.page->Save());
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Text(0), "第 2 行的第 1 项数据错误。\n定值“" + std::string(c.text) + "”不是数");
        EXPECT_EQ(std::memcmp(&before, &h.Rec(), sizeof before), 0);
        EXPECT_EQ(h.Text(Row(kUa), 1), c.text);
        h.Type(Row(kUa), 1, "３．５");   // full-width, as an input method types it
        EXPECT_EQ(h.Grid().GetItemBkColour(Row(kUa), 1), COLOUR_DEFAULT);
        EXPECT_TRUE(h.page->Save());
        EXPECT_EQ(h.Rec().AC[kUa].fVal[0], 3.5f);
    }
}

// A committed number is shown at once as a stored one is (three decimals, five below one rated
// unit); the cell stands for what was typed, to the bit, and is marked while that differs from
// the file's value, even where the shown text is the file's. What is no number, or beyond the
// stored range, stays as typed for the save to refuse.
TEST(AnalogPage, ACommittedNumberIsShownFormattedAndStandsForWhatWasTyped) {
    const struct {
        int channel, column;
        const char* typed;
        const char* shown;
        float stored;   // what the save writes
        bool modified;
    } cases[] = {
        {kUa, 1, "3.5", "3.500", 3.5f, true},
        {kUa, 1, " ３．５ ", "3.500", 3.5f, true},
        {kUa, 1, "1.0004", "1.000", 1.0004f, true},   // the file's text, not the file's value
        {kUa, 1, "1", "1.000", 1.0f, false},
        {kHalfAmp, 1, "0.025", "0.02500", 0.025f, true},
        {kOneAmp, 4, "0.01", "0.010", 0.01f, true},   // the minimum, read as typed: accepted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        AnalogStation s;
        QB3_FDZ rec = s.Record();
        rec.AC[kOneAmp].MSKB = 0x0002;   // its high limit on
        AnalogHarness h;
        ScriptedMessageBoxes boxes;
        ASSERT_TRUE(h.Open(s.cfg, rec));
        h.Type(Row(c.channel), c.column, c.typed);
        EXPECT_EQ(h.Text(Row(c.channel), c.column), c.shown);
        EXPECT_EQ(h.Grid().IsItemModified(Row(c.channel), c.column), c.modified);
        EXPECT_TRUE(h.page->Save());
        EXPECT_EQ(boxes.Count(), 0);
        const int bit = c.column == 1 ? 0 : 1;
        EXPECT_EQ(std::memcmp(&h.Rec().AC[c.channel].fVal[bit], &c.stored, sizeof c.stored), 0)
            << h.Rec().AC[c.channel].fVal[bit];
    }

    AnalogStation s;
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, s.Record()));
    for (const char* kept : {"3,5", "1e39"}) {
        h.Type(Row(kUa), 1, kept);
        EXPECT_EQ(h.Text(Row(kUa), 1), kept);
    }
    // The editor opens with the number typed, so that committing it unchanged changes nothing;
    // typing the file's text over it takes the mark off and the file's value back.
    h.Type(Row(kUa), 1, "1.0004");
    const QModelIndex cell = h.Grid().Model()->index(Row(kUa), 1);
    EXPECT_EQ(cell.data(Qt::EditRole).toString().toStdString(), "1.0004");
    EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().endsWith(QString::fromUtf8("\n输入的值 1.0004")));
    h.Type(Row(kUa), 1, cell.data(Qt::EditRole).toString().toStdString());
    EXPECT_EQ(h.Text(Row(kUa), 1), "1.000");
    EXPECT_TRUE(h.Grid().IsItemModified(Row(kUa), 1));
    EXPECT_TRUE(h.page->Save());
    EXPECT_EQ(h.Rec().AC[kUa].fVal[0], 1.0004f);
    h.Type(Row(kUa), 1, "1.000");
    EXPECT_EQ(cell.data(Qt::EditRole).toString().toStdString(), "1.000");
    EXPECT_FALSE(cell.data(Qt::ToolTipRole).toString().contains(QString::fromUtf8("输入的值")));
    EXPECT_FALSE(h.Grid().IsItemModified(Row(kUa), 1));
    EXPECT_TRUE(h.page->Save());
    EXPECT_EQ(h.Rec().AC[kUa].fVal[0], 1.0f);
}

TEST(AnalogPage, FailedSaveKeepsTheEntriesWrittenBeforeIt) {
    AnalogStation s;
    QB3_FDZ rec = s.Record();
    // Ia starts with both criteria on and Ib with the step change alone, so the same click on
    // column 6 switches Ia's over-limit off and Ib's on.
    rec.AC[kIa].MSKB = 0x0003;
    rec.AC[kIb].MSKB = 0x0001;
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    CGridCtrl& g = h.Grid();
    h.Type(Row(kIa), 1, "0.5");
    h.Type(Row(kIa), 4, "6");
    g.ClickCell(Row(kIa), 6, Qt::LeftButton);    // Ia over-limit off
    h.Type(Row(kIb), 1, "0.2");
    h.Type(Row(kIb), 4, "0.01");                 // below 0.05 once switched on
    g.ClickCell(Row(kIb), 6, Qt::LeftButton);
    h.Type(Row(kIb), 7, "3");                    // after the failure: not written
    h.Type(Row(kIc), 1, "0.3");

    // Channels are saved in order and, within one, criterion by criterion, up to the first
    // refusal: Ia is complete, Ib stops at its second criterion and Ic is not reached.
    EXPECT_FALSE(h.page->Save());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0), "Ib 的 高越限 定值 0.0100 不能小于 0.0500。");
    const FDZ_AC_STRUCT& ia = h.Rec().AC[kIa];
    const FDZ_AC_STRUCT& ib = h.Rec().AC[kIb];
    EXPECT_EQ(ia.fVal[0], 0.5f);
    EXPECT_EQ(ia.fVal[1], 6.0f);
    EXPECT_EQ(ia.MSKB, 0x0001);
    EXPECT_EQ(ib.fVal[0], 0.2f);
    EXPECT_EQ(ib.fVal[1], 0.01f);   // the failing value is stored, its bit unchanged
    EXPECT_EQ(ib.MSKB, 0x0001);
    EXPECT_EQ(ib.fVal[2], 3.0f);    // 1 + 2: as loaded
    EXPECT_EQ(h.Rec().AC[kIc].fVal[0], 1.0f);

    // The grid still holds the entries the first save did not reach, so once the bad one is
    // corrected a second save writes Ic's 0.3 as well.
    h.Type(Row(kIb), 4, "0.05");
    boxes.Clear();
    EXPECT_TRUE(h.page->Save());
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(h.Rec().AC[kIb].MSKB, 0x0003);
    EXPECT_EQ(h.Rec().AC[kIc].fVal[0], 0.3f);
}

// A threshold at its minimum is not below it, as the record holds both: a file at the minimum
// saves untouched, and a typed minimum saves again after the page is filled with it; what is
// below it as a float is refused.
TEST(AnalogPage, AThresholdAtItsMinimumIsAcceptedAtEverySave) {
    AnalogStation s;
    QB3_FDZ rec = s.Record();
    rec.AC[kOneAmp].MSKB = 0x0002;     // the high limit of a 1 A channel: at least 0.01 A
    rec.AC[kOneAmp].fVal[1] = 0.01f;   // the float just below 0.01
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    EXPECT_TRUE(h.page->Save());
    h.Type(Row(kOneAmp), 4, "0.01");
    EXPECT_TRUE(h.page->Save());
    h.page->FillValues();              // as coming back to the tab does
    EXPECT_TRUE(h.page->Save());
    EXPECT_EQ(boxes.Count(), 0);
    h.Type(Row(kOneAmp), 4, "0.0099");
    EXPECT_FALSE(h.page->Save());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0), "I1A 的 高越限 定值 0.0099 不能小于 0.0100。");
}

TEST(AnalogPage, ValueBeyondTheStoredRangeIsRefusedUnwritten) {
    AnalogStation s;
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, s.Record()));
    h.Type(Row(kIa), 4, "1e39");   // switched off, still never stored as infinity
    // A float ends near 3.4e38, so 1e39 cannot be stored, and the range is checked even though the
    // criterion is off. In the message, grid row 5, counted from 0, is named 6, since the header
    // counts as the first; the column keeps its index 4.
    EXPECT_FALSE(h.page->Save());
    ASSERT_EQ(boxes.Count(), 1);
    // The usual first line, then the channel and the criterion as the other messages name them.
    EXPECT_EQ(boxes.Text(0), "第 6 行的第 4 项数据错误。\n" + qb3fdz::GbkToUtf8(qb3fdz::FieldText(h.Cfg().GetAChnl(kIa)->szName)) +
                                 " 的 高越限 定值 1e39 超出定值记录能保存的范围。");
    EXPECT_EQ(boxes.Calls()[0].type & 0xF0, qb3fdz::ui::MB_ICONSTOP);
    // Still 1 + 1 as loaded, while a value under its minimum is written before it is refused.
    EXPECT_EQ(h.Rec().AC[kIa].fVal[1], 2.0f);
}

TEST(AnalogPage, DefaultsRefillAndMarkWhatChanged) {
    AnalogStation s;
    QB3_FDZ rec = s.Record();
    // 0.7 differs from the default 0.5, so this cell ends up marked as modified; its neighbour,
    // already at 5.5, does not.
    rec.AC[kIa].fVal[0] = 0.7f;
    rec.AC[kIa].fVal[1] = 5.5f;   // the default already
    rec.AC[kIa].MSKB = 0x0003;
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    CGridCtrl& g = h.Grid();
    h.page->Defaults();
    EXPECT_EQ(h.Text(Row(kIa), 1), "0.500");
    EXPECT_TRUE(g.IsItemModified(Row(kIa), 1));
    EXPECT_EQ(h.Text(Row(kIa), 4), "5.500");
    EXPECT_FALSE(g.IsItemModified(Row(kIa), 4));
    // Defaults also switches the channel's criteria off, and the record shows it at once, without
    // a save.
    EXPECT_EQ(g.GetItemImage(Row(kIa), 3), IMG_OFF);
    EXPECT_EQ(h.Rec().AC[kIa].MSKB, 0);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(AnalogPage, PrintRowsOnePerChannelWithAnalogCriteria) {
    AnalogStation s;
    QB3_FDZ rec = s.Record();
    rec.AC[kIa].MSKA = 0x0F0F & ~0x0008;   // no 3rd harmonic
    // Bits 0, 8 and 11 are on: step change, 2nd harmonic and time constant. These three print a
    // value; the others offered print 退出, and the missing one ×.
    rec.AC[kIa].MSKB = 0x0001 | 0x0100 | 0x0800;
    rec.AC[kIa].fVal[0] = 0.5f;
    rec.AC[kIa].fVal[8] = 30.0f;
    rec.AC[kIa].fVal[11] = 0.1f;
    rec.AC[kIb].MSKA = 0x00E0;   // sequence criteria only: no row
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    EXPECT_EQ(h.page->BuildPrintRows(), 10);   // channels 0..10 in use, less Ib
    const auto& rows = h.page->m_printRows;
    ASSERT_EQ(rows.size(), 10u);
    std::vector<std::string> ia;
    for (const std::string& cell : rows[kIa]) ia.push_back(qb3fdz::GbkToUtf8(cell));
    const std::vector<std::string> expected = {" 5: Ia", "0.500(A)", "退出", "退出", "30.000%",
                                               "×", "退出", "退出", "0.100S"};
    EXPECT_EQ(ia, expected);
    // With Ib left out, row index and channel index part here: row 5 is channel 6.
    EXPECT_EQ(qb3fdz::GbkToUtf8(rows[kIa + 1][0]), " 7: Ic");
    const auto& columns = h.page->m_printColumns;
    ASSERT_EQ(columns.size(), 9u);
    // The printed title drops the (S) of the grid header, as the cell itself carries the unit:
    // 0.100S.
    EXPECT_EQ(qb3fdz::GbkToUtf8(columns[8].title), "非周期时间常数");
    // Weights count GBK bytes: seven characters of two bytes make 14.
    EXPECT_EQ(columns[0].weight, 14u);   // "通道编号和名称": longer than every name row
    EXPECT_EQ(columns[1].weight, 8u);    // "0.500(A)" is longer than "突变量"
    h.page->FreePrintRows();
}

TEST(AnalogPage, RightClickOnAFlaggedHeaderTogglesTheColumnOf96Channels) {
    CSCFFile cfg;
    qb3fdz::test::BuildLargest(cfg);
    QB3_FDZ rec = qb3fdz::test::MakeRecord(cfg);
    // Channel 10 is in row 11, which has to stay crossed out through both clicks.
    rec.AC[10].MSKA &= ~1;   // no step change on channel 10
    for (FDZ_AC_STRUCT& ac : rec.AC) ac.fVal[1] = 1e4f;   // over-limits that pass once on
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(cfg, rec));
    CGridCtrl& g = h.Grid();
    ASSERT_EQ(g.GetRowCount(), 97);
    // The first click finds the column off and switches it on; the second switches it back.
    for (int on : {IMG_ON, IMG_OFF}) {
        g.ClickCell(0, 3, Qt::RightButton);
        for (int r = 1; r <= 96; ++r) {
            EXPECT_EQ(g.GetItemImage(r, 3), r == 11 ? IMG_UNAVAILABLE : on) << r;
            EXPECT_EQ(g.GetItemImage(r, 6), IMG_OFF) << r;
        }
    }
    g.ClickCell(0, 6, Qt::RightButton);
    EXPECT_EQ(g.GetItemImage(96, 6), IMG_ON);
    ASSERT_TRUE(h.page->Save());
    // Just the over-limit bit: the second click had turned the step change off again.
    EXPECT_EQ(h.Rec().AC[95].MSKB, 0x0002);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(AnalogPage, ViewOnlyCellsAreReadOnlyAndSaveWritesNothing) {
    AnalogStation s;
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, s.Record(), /*viewOnly*/ true));
    CGridCtrl& g = h.Grid();
    EXPECT_EQ(g.GetItemInputKind(Row(kIa), 1), INPUT_NONE);
    EXPECT_EQ(g.GetItemInputKind(Row(kIa), 3), INPUT_NONE);
    g.Model()->SetText(Row(kIa), 1, "-5");
    g.Model()->SetImage(Row(kIa), 3, IMG_ON);
    EXPECT_TRUE(h.page->Save());
    EXPECT_EQ(h.Rec().AC[kIa].fVal[0], 1.0f);
    EXPECT_EQ(h.Rec().AC[kIa].MSKB, 0);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(AnalogPage, ToolTipsTellTheMinimumTheFilesValueWhyACellIsCrossedAndTheFullName) {
    AnalogStation s;
    QB3_FDZ rec = s.Record();
    rec.AC[kIa].MSKA = 0x0F0F & ~0x0100;   // no 2nd harmonic on Ia
    rec.AC[kIa].fVal[1] = 5.123456f;
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    const auto tip = [&](int row, int column) { return qb3fdz::GbkToUtf8(h.page->CellToolTip(row, column)); };
    // Position 4 is the 3rd harmonic, stored in fVal[3], hence the 4% below.
    const int high = CFVAnalog::ValueColumn(1), third = CFVAnalog::ValueColumn(4);
    // The tip gives the file's value in full where the cell shows three decimals, and without
    // trailing zeros: 2, not 2.000.
    EXPECT_EQ(tip(Row(kIa), high), "投入时不能小于 0.0500(A)\n文件中的值 5.123456(A)");
    EXPECT_EQ(tip(Row(kUa), high), "投入时不能小于 0.5774(V)\n文件中的值 2(V)");
    EXPECT_EQ(tip(Row(kIa), third), "投入时不能小于 0.100%\n文件中的值 4%");
    h.Type(Row(kIa), high, "7");   // the file's value stays what the file holds
    EXPECT_EQ(tip(Row(kIa), high), "投入时不能小于 0.0500(A)\n文件中的值 5.123456(A)");
    for (int column : {CFVAnalog::ValueColumn(3), CFVAnalog::SwitchColumn(3)})
        EXPECT_EQ(tip(Row(kIa), column), "录波器不提供该通道的 ２次谐波越限 判据。");
    EXPECT_EQ(tip(0, CFVAnalog::ValueColumn(0)), "通道突变量");
    EXPECT_EQ(tip(0, CFVAnalog::SwitchColumn(1)), "通道有效值高越限");
    EXPECT_EQ(tip(Row(kUnused), high), "");
    EXPECT_EQ(tip(Row(kIa), 0), "");
    // The grid shows them: every cell's tool tip role holds the page's text.
    const QAbstractItemModel* model = h.Grid().Model();
    for (const auto& [row, column] : {std::pair{0, 1}, std::pair{Row(kUa), high}, std::pair{Row(kIa), 11}})
        EXPECT_EQ(model->index(row, column).data(Qt::ToolTipRole).toString().toStdString(), tip(row, column));
}

TEST(AnalogPage, FillingNinetySixChannelsAnnouncesEachRowAtMostOnce) {
    CSCFFile cfg;
    qb3fdz::test::BuildLargest(cfg);
    AnalogHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(cfg, qb3fdz::test::MakeRecord(cfg)));
    CGridCtrl& g = h.Grid();
    ASSERT_EQ(g.GetRowCount(), 97);
    std::vector<std::pair<int, int>> announced;   // rows of each dataChanged
    QObject::connect(g.Model(), &QAbstractItemModel::dataChanged, g.Model(),
                     [&](const QModelIndex& a, const QModelIndex& b) { announced.push_back({a.row(), b.row()}); });
    const auto atMostOncePerRow = [&] {
        // One counter for the header and each of the 96 channels. Both ends of a range are
        // included, so overlapping signals show up as a count of 2.
        std::vector<int> seen(97, 0);
        for (auto [first, last] : announced)
            for (int r = first; r <= last; ++r) ++seen[std::size_t(r)];
        return std::all_of(seen.begin(), seen.end(), [](int n) { return n <= 1; }) && announced.size() <= 97;
    };
    h.page->FillValues();
    EXPECT_TRUE(atMostOncePerRow()) << announced.size();
    announced.clear();
    h.page->OnUpdate();   // build table and fill values: the build resets the model
    EXPECT_TRUE(atMostOncePerRow()) << announced.size();
    announced.clear();
    h.page->SetAll(1);
    EXPECT_TRUE(atMostOncePerRow()) << announced.size();
    // Without this, a SetAll that announced nothing would pass the check above.
    EXPECT_FALSE(announced.empty());
}

// A switch carries the modified mark while it differs from what the file holds: toggled, set
// by a command, and no longer once it is back.
TEST(AnalogPage, AToggledSwitchIsMarkedUntilItIsBack) {
    AnalogStation s;
    QB3_FDZ rec = s.Record();
    rec.AC[kIa].MSKB = 0x0001;
    AnalogHarness h;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    CGridCtrl& g = h.Grid();
    const int change = CFVAnalog::SwitchColumn(0), high = CFVAnalog::SwitchColumn(1);
    EXPECT_FALSE(g.IsItemModified(Row(kIa), change));
    g.ClickCell(Row(kIa), change, Qt::LeftButton);
    EXPECT_TRUE(g.IsItemModified(Row(kIa), change));
    g.Model()->ToggleCell(Row(kIa), change);   // Space
    EXPECT_FALSE(g.IsItemModified(Row(kIa), change));
    h.page->SetAll(1);
    EXPECT_TRUE(g.IsItemModified(Row(kIa), high));
    EXPECT_FALSE(g.IsItemModified(Row(kIa), change));   // it was on already
    h.page->SetAll(0);
    EXPECT_TRUE(g.IsItemModified(Row(kIa), change));
    EXPECT_FALSE(g.IsItemModified(Row(kIa), high));
}
