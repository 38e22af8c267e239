// The transformer differential page: eligible transformers, adopted defaults, the settings
// table with its list cells, check and save, change of a group's transformer, the branch table
// and its layout; and the sample station's window with all three pages.
#include <QAction>
#include <QTabBar>
#include <cstring>
#include <gtest/gtest.h>

#include <qb3fdz/qb3fdz.h>
#include <qb3fdz/text.h>

#include "pages/FVAnalog.h"
#include "pages/FVTrmId.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "support/gui_support.h"
#include "support/station_builder.h"
#include "tests/pages/page_harness.h"

using namespace qb3fdz::grid;
using qb3fdz::test::ScriptedMessageBoxes;

namespace {

// Two-winding, Y 220 kV / D11 10.5 kV, 100 MVA: the differential defaults' worked example.
qb3fdz::test::TrmSpec TwoWinding() {
    // Each winding pair holds its connection code and its rated voltage in kV. The middle winding
    // stays at zero because only two windings are in use. The expected balance coefficients in the
    // branch table tests depend on these numbers, so changing one means recomputing those texts.
    qb3fdz::test::TrmSpec params;
    params.winding = 2;
    params.mva = 100;
    params.hv = {101, 220};
    params.mv = {0, 0};
    params.lv = {115, 10.5};
    return params;
}

// The configuration is declared before the builder because members are constructed in declaration
// order and the builder is handed the configuration. The counter holds the next free channel
// number and is shared by all branches, so channel numbers follow the order in which branches are
// added.
struct TrmStation {
    CSCFFile cfg;
    qb3fdz::test::StationBuilder b{cfg};
    int next = 0;

    TrmStation() { b.Dsps(2, 1); }

    // A CT branch: a CT unit with the slot's application code, phase channels Ia, Ib, Ic
    // rated 5 A with range 10 A, and the map records of the longitudinal differential.
    void Branch(DWORD trm, BYTE code, double primaryA, const std::string& name, BYTE polarityA = 0) {
        const DWORD ct = b.Ct(trm, name + "CT", primaryA, 5, 0, code);
        // Phases A, B and C take three consecutive channels with codes 5, 6 and 7. The map record
        // repeats the phase code so that channel, transformer and CT are tied together. Only phase
        // A's record carries the caller's polarity; the other two get 0.
        for (int p = 0; p < 3; ++p) {
            b.AChnl(next + p, ct, BYTE(5 + p), 5, 10, name + char('A' + p));
            b.Map(WORD(next + p), code, 3, BYTE(5 + p), trm, ct, p == 0 ? polarityA : 0);
        }
        // Moving on by three keeps the next branch's channels apart from these. A two-branch
        // transformer therefore uses six channels, and the third transformer of a station starts
        // at channel 12.
        next += 3;
    }
    // The worked example: CT ratios 120 (high side) and 1200 (low side).
    DWORD Worked(const std::string& name, BYTE lvCode = 150, BYTE lvPolarity = 0) {
        // The high side is added first, so it gets the lower three channels. The ratios follow
        // from 600/5 = 120 and 6000/5 = 1200. Callers can change the low side's code or polarity
        // to test another branch slot or a reversed CT.
        const DWORD t = b.Transformer(name, TwoWinding());
        Branch(t, 140, 600, name + "高压");
        Branch(t, lvCode, 6000, name + "低压", lvPolarity);
        return t;
    }
    QB3_FDZ Record() const { return qb3fdz::test::MakeRecord(cfg, 0); }
};

using TrmHarness = pagetest::Harness<CFVTrmId>;

// Cell text comes out of the grid in GBK while the literals here are UTF-8, so it must be
// converted before the two are compared.
std::string Utf8(const std::string& gbk) { return qb3fdz::GbkToUtf8(gbk); }

}  // namespace

// The second transformer has a rating but no CT branches, which keeps it out of the eligible list.
// With a single candidate there is nothing to choose, so the transformer cell is fixed text and
// the second group's row is collapsed.
TEST(TrmIdPage, OneEligibleTransformer) {
    TrmStation s;
    const DWORD t = s.Worked("1#主变");
    s.b.Transformer("2#主变");   // no branches: not eligible
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, s.Record()));
    CGridCtrl& g = h.Grid();

    EXPECT_EQ(h.page->EligibleIds(), std::vector<DWORD>{t});
    EXPECT_EQ(h.Rec().Trm_Id[0].UID, t);   // the empty slot adopted the defaults
    EXPECT_FLOAT_EQ(h.Rec().Trm_Id[0].fStart, 1.5f);
    EXPECT_EQ(h.Rec().Trm_Id[1].UID, 0u);

    // The header and both groups have rows even when only one group is shown. A group's row is
    // therefore its index plus one, whatever is hidden.
    EXPECT_EQ(g.GetRowCount(), 3);
    EXPECT_EQ(g.GetColumnCount(), 4);
    const char* headers[] = {"定值项", "相关变压器", "整定值(A)", ""};
    const int widths[] = {218, 168, 78, 32};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(h.Text(0, c), headers[c]);
        EXPECT_EQ(g.GetColumnWidth(c), widths[c]);
    }
    EXPECT_EQ(g.GetItemImage(0, 3), IMG_FLAG);
    EXPECT_EQ(g.GetItemFormat(0, 2) & FMT_RIGHT, FMT_RIGHT);
    EXPECT_EQ(h.Text(1, 0), "第1组主变纵向差动启动定值");
    EXPECT_EQ(h.Text(2, 0), "第2组主变纵向差动启动定值");
    EXPECT_EQ(h.Text(1, 1), "1#主变");
    EXPECT_EQ(g.GetItemBkColour(1, 1), RGBColour(190, 240, 218));
    EXPECT_EQ(h.Text(1, 2), "1.500");
    EXPECT_EQ(g.GetItemInputKind(1, 2), INPUT_EDIT);
    EXPECT_EQ(g.GetItemImage(1, 3), IMG_ON);
    EXPECT_EQ(g.GetItemInputKind(1, 3), INPUT_TOGGLE);
    EXPECT_GT(g.GetRowHeight(1), 0);
    // The unused group is hidden by a zero row height and not removed, so the row count above
    // stays at 3.
    EXPECT_EQ(g.GetRowHeight(2), 0);

    EXPECT_EQ(g.GetItemInputKind(1, 1), INPUT_NONE);
    EXPECT_FALSE(g.BeginEdit(1, 1));

    // Focus can be set on the hidden row from code, so the page has to map it back to a group that
    // is in use. The branch table then still shows group 1's two branches under its header.
    g.SetFocusCell(2, 2);   // beyond the eligible transformers: still group 1
    EXPECT_EQ(h.page->SelectedGroup(), 0);
    EXPECT_EQ(h.page->SecondGrid()->GetRowCount(), 3);
    EXPECT_EQ(boxes.Count(), 0);
}

// Empty groups are filled in eligible order, the first with A and the second with B. C is left
// over, which makes it the target for the change of group 1 through the list.
TEST(TrmIdPage, ThreeEligibleFillBothEmptySlotsAndOfferTheList) {
    TrmStation s;
    const DWORD a = s.Worked("A主变"), b = s.Worked("B主变"), c = s.Worked("C主变");
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, s.Record()));
    CGridCtrl& g = h.Grid();
    EXPECT_EQ(h.page->EligibleIds(), (std::vector<DWORD>{a, b, c}));
    EXPECT_EQ(h.Rec().Trm_Id[0].UID, a);
    EXPECT_EQ(h.Rec().Trm_Id[1].UID, b);
    EXPECT_GT(g.GetRowHeight(2), 0);
    EXPECT_EQ(Utf8(g.GetItemText(2, 1)), "B主变");
    EXPECT_EQ(g.GetItemListIndex(2, 1), 1);
    // The list values are transformer UIDs in the same order as the eligible list, so entry 1 is B
    // and entry 2 is C.
    EXPECT_EQ(g.GetItemListValues(2, 1), (std::vector<DWORD>{a, b, c}));
    EXPECT_EQ(g.GetItemInputKind(1, 1), INPUT_DROPLIST);

    g.ClickCell(1, 1, Qt::LeftButton);   // one click opens the list
    ASSERT_TRUE(g.IsEditing());
    g.SelectListEntry(2);   // group 1 now belongs to C
    EXPECT_EQ(h.Rec().Trm_Id[0].UID, c);
    EXPECT_EQ(h.Text(1, 1), "C主变");
    // A's two branches use channels 0 to 5 and B's use 6 to 11, so C's high side phase A is
    // channel 12. This shows that the group's branch data moved with the transformer, not just its
    // UID.
    EXPECT_EQ(h.Rec().Trm_Id[0].K[0].IA_Chnl, 12);
    EXPECT_EQ(boxes.Count(), 0);
}

// The reference channel is rated 5 A, so the minimum is 0.01 * 5 = 0.05 A. The test covers a value
// below the limit, the limit itself, and a value below it with the group switched off.
TEST(TrmIdPage, StartSettingMinimumIsOnePercentOfTheReferenceRating) {
    TrmStation s;
    s.Worked("1#主变");
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, s.Record()));
    CGridCtrl& g = h.Grid();

    h.Type(1, 2, "0.04");
    EXPECT_FALSE(h.page->Save());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0), "【第1组主变纵向电流差动】定值 0.040 不能小于 0.050。");
    // The mask 0xF0 picks the icon bits out of the message box type, so the button bits do not
    // affect the comparison.
    EXPECT_EQ(boxes.Calls()[0].type & 0xF0, qb3fdz::ui::MB_ICONINFORMATION);
    // A refused save leaves the record at its earlier value; the typed 0.04 exists only in the
    // grid.
    EXPECT_FLOAT_EQ(h.Rec().Trm_Id[0].fStart, 1.5f);

    // The limit is inclusive: exactly 0.05 is accepted and written.
    h.Type(1, 2, "0.05");
    EXPECT_TRUE(h.page->Save());
    EXPECT_EQ(h.Rec().Trm_Id[0].fStart, 0.05f);
    EXPECT_EQ(h.Rec().Trm_Id[0].MSKB, 0x0001);

    g.ClickCell(1, 3, Qt::LeftButton);   // switched off: not validated
    h.Type(1, 2, "0.01");
    EXPECT_TRUE(h.page->Save());
    EXPECT_EQ(h.Rec().Trm_Id[0].fStart, 0.01f);
    EXPECT_EQ(h.Rec().Trm_Id[0].MSKB, 0x0000);
    // The count is still 1 from the first refusal, so neither of the later saves raised a message.
    EXPECT_EQ(boxes.Count(), 1);
}

// A start setting that is no number is refused, switched on or off, and nothing is written.
TEST(TrmIdPage, StartSettingThatIsNoNumberIsRefusedOnOrOff) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        TrmStation s;
        s.Worked("1#主变");
        TrmHarness h;
        ScriptedMessageBoxes boxes;
        ASSERT_TRUE(h.Open(s.cfg, s.Record()));
        // The click switches the group off in the grid only. Range checking is skipped for a group
        // that is off, but the text must still parse as a number.
        if (!on) h.Grid().ClickCell(1, 3, Qt::LeftButton);
        h.Type(1, 2, "1,5");
        EXPECT_FALSE(h.page->Save());
        // The message counts rows from one with the header included, so grid row 1 is reported as
        // row 2. The item number equals the grid's column index 2.
        EXPECT_EQ(boxes.LastText(), "第 2 行的第 2 项数据错误。\n定值“1,5”不是数");
        EXPECT_FLOAT_EQ(h.Rec().Trm_Id[0].fStart, 1.5f);
        // The switch bit is still set in the record even in the pass where the grid shows the
        // group as off, so a refused save does not write the switch either.
        EXPECT_EQ(h.Rec().Trm_Id[0].MSKB, 0x0001);
    }
}

// Without a reference channel there is no rating to take one percent of, and the limit falls to
// zero. Negative values are still refused, while zero itself is accepted.
TEST(TrmIdPage, GroupWithoutReferenceChannelHasMinimumZero) {
    TrmStation s;
    const DWORD t = s.Worked("1#主变");
    QB3_FDZ rec = s.Record();
    // Filling the slot first gives it a UID, so the page treats the group as taken and does not
    // adopt fresh defaults over the channel number changed next.
    s.cfg.TrmFdzId_Init(t, &rec.Trm_Id[0]);
    rec.Trm_Id[0].K[0].IA_Chnl = 255;   // kept from the file: it names the transformer
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    h.Type(1, 2, "-0.1");
    EXPECT_FALSE(h.page->Save());
    EXPECT_EQ(boxes.LastText(), "【第1组主变纵向电流差动】定值 -0.100 不能小于 0.000。");
    h.Type(1, 2, "0");
    EXPECT_TRUE(h.page->Save());
    EXPECT_EQ(h.Rec().Trm_Id[0].fStart, 0.0f);
}

// A transformer change first stores what has been typed on the page, so an unsaved edit in the
// other group reaches the record and is still there, marked as modified, when the table is shown
// again.
TEST(TrmIdPage, GroupTwoEditSurvivesAChangeOfGroupOnesTransformer) {
    TrmStation s;
    s.Worked("A主变");
    const DWORD b = s.Worked("B主变"), c = s.Worked("C主变");
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, s.Record()));
    CGridCtrl& g = h.Grid();
    h.Type(2, 2, "2.5");
    // The last argument is the list index, and the text is left empty for a list cell. Index 2 is
    // C.
    g.CommitEdit(1, 1, "", 2);   // group 1: C
    EXPECT_EQ(h.Rec().Trm_Id[0].UID, c);
    EXPECT_FLOAT_EQ(h.Rec().Trm_Id[0].fStart, 1.5f);
    EXPECT_EQ(h.Rec().Trm_Id[1].UID, b);
    EXPECT_EQ(h.Rec().Trm_Id[1].fStart, 2.5f);
    EXPECT_EQ(h.Text(2, 2), "2.500");
    EXPECT_TRUE(g.IsItemModified(2, 2));
    EXPECT_EQ(boxes.Count(), 0);
}

// Because a transformer change runs the same check as a save, a bad value in one group blocks a
// change in the other. The cell must then return to its own group's transformer, and the message
// must wait for the event loop.
TEST(TrmIdPage, RefusedChangePutsTheGroupsTransformerBackAndTellsAfterTheEdit) {
    TrmStation s;
    s.Worked("A主变");
    const DWORD b = s.Worked("B主变"), c = s.Worked("C主变");
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, s.Record()));
    CGridCtrl& g = h.Grid();
    g.CommitEdit(1, 1, "", 2);   // accepted: group 1 is C
    ASSERT_EQ(h.Rec().Trm_Id[0].UID, c);

    h.Type(1, 2, "0.01");        // group 1 now fails its check
    g.CommitEdit(2, 1, "", 0);   // group 2: A, refused
    EXPECT_EQ(boxes.Count(), 0) << "the message waits until the grid has finished the edit";
    // Group 1 holds C at index 2 and group 2 holds B at index 1. Since the two indexes differ,
    // restoring from the wrong group would show up here.
    EXPECT_EQ(g.GetItemListIndex(2, 1), 1);   // B again, not the other group's last entry
    EXPECT_EQ(h.Text(2, 1), "B主变");
    EXPECT_EQ(h.Rec().Trm_Id[1].UID, b);
    EXPECT_EQ(h.Text(1, 2), "0.010");         // nothing else changed
    // Running the event loop delivers the postponed message. It names group 1, whose value failed,
    // although the edit was made in group 2.
    qb3fdz::test::ProcessEvents();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0), "【第1组主变纵向电流差动】定值 0.010 不能小于 0.050。");
    EXPECT_EQ(boxes.Calls()[0].type & 0xF0, qb3fdz::ui::MB_ICONINFORMATION);
}

TEST(TrmIdPage, BranchTableOfTheWorkedExample) {
    TrmStation s;
    s.Worked("1#主变");
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, s.Record()));
    CGridCtrl& t = *h.page->SecondGrid();
    ASSERT_EQ(t.GetRowCount(), 3);
    ASSERT_EQ(t.GetColumnCount(), 6);
    const char* headers[] = {"分支", "A相通道", "B相通道", "C相通道", "TA极性端", "平衡系数K"};
    const int widths[] = {88, 192, 192, 192, 72, 568};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(Utf8(t.GetItemText(0, c)), headers[c]);
        EXPECT_EQ(t.GetColumnWidth(c), widths[c]);
        EXPECT_EQ(t.GetItemFormat(0, c) & FMT_CENTER, FMT_CENTER);
    }
    // Channel labels count from one, so channel 0 reads as 1. K scales each branch to the high
    // side: the Y side gets 1/√3 = 0.57735 because its matrix row is a difference of two phases,
    // and the low side gets (10.5 * 1200) / (220 * 120) = 0.47727.
    const std::vector<std::vector<std::string>> rows = {
        {"高压侧1分支", " 1:1#主变高压A", " 2:1#主变高压B", " 3:1#主变高压C", "母线侧",
         "S=100.0MVA,U=220.0KV,K=0.57735,矩阵<  Y>=[1,-1,0],极性<1>,变比=600.0A/5.0A,量程=10.0A"},
        {"低压侧1分支", " 4:1#主变低压A", " 5:1#主变低压B", " 6:1#主变低压C", "母线侧",
         "S=100.0MVA,U=10.5KV,K=0.47727,矩阵<D11>=[1,0,0],极性<1>,变比=6000.0A/5.0A,量程=10.0A"},
    };
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            EXPECT_EQ(Utf8(t.GetItemText(r, c)), rows[r - 1][c]);
            // Comparing two conditions checks both directions: the channel and coefficient columns
            // must be grey, and the branch name and polarity columns must not be.
            EXPECT_EQ(t.GetItemBkColour(r, c) == COLOUR_GREY_CELL, c == 1 || c == 2 || c == 3 || c == 5);
        }
}

TEST(TrmIdPage, BranchLabelsCountTheSlotAndShowThePolarityEnd) {
    TrmStation s;
    // Code 151 is one above the usual low side code 150 and gives the label for branch 2. The
    // absent branch 1 takes no row, so this branch is still in table row 2. The reversed polarity
    // turns K negative without changing its size.
    s.Worked("1#主变", /*lvCode*/ 151, /*lvPolarity*/ 1);   // low side: branch 2 only, reversed
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, s.Record()));
    CGridCtrl& t = *h.page->SecondGrid();
    ASSERT_EQ(t.GetRowCount(), 3);
    EXPECT_EQ(Utf8(t.GetItemText(2, 0)), "低压侧2分支");
    EXPECT_EQ(Utf8(t.GetItemText(2, 4)), "变压器侧");
    EXPECT_EQ(Utf8(t.GetItemText(2, 5)),
              "S=100.0MVA,U=10.5KV,K=-0.47727,矩阵<D11>=[1,0,0],极性<-1>,变比=6000.0A/5.0A,量程=10.0A");
}

// An empty group is given defaults on opening, but a group naming an ineligible transformer is
// only cleared. It does not take over B, although B is eligible and unused.
TEST(TrmIdPage, GroupWhoseTransformerIsNoLongerEligibleIsBlankedAndShowsNoBranches) {
    TrmStation s;
    const DWORD a = s.Worked("A主变");
    s.Worked("B主变");
    const DWORD gone = s.b.Transformer("C主变");   // no branches any more
    QB3_FDZ rec = s.Record();
    rec.Trm_Id[1].UID = gone;
    rec.Trm_Id[1].fStart = 2.0f;
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    CGridCtrl& g = h.Grid();
    EXPECT_EQ(h.Rec().Trm_Id[0].UID, a);
    EXPECT_EQ(h.Rec().Trm_Id[1].UID, 0u);
    EXPECT_EQ(h.Rec().Trm_Id[1].K[0].IA_Chnl, 255);
    // The list cell shows A while the record holds UID 0, so the cell text alone does not tell
    // whether the group has a transformer.
    EXPECT_EQ(h.Text(2, 1), "A主变");   // the list shows its first entry

    g.SetFocusCell(2, 2);
    EXPECT_EQ(h.page->SelectedGroup(), 1);
    EXPECT_EQ(h.page->SecondGrid()->GetRowCount(), 1);
    g.SetFocusCell(0, 1);   // the header row counts as group 1
    EXPECT_EQ(h.page->SelectedGroup(), 0);
    EXPECT_EQ(h.page->SecondGrid()->GetRowCount(), 3);
    EXPECT_TRUE(h.page->Save());
    // Saving must not turn the list's displayed first entry into a real choice, so the UID stays
    // 0.
    EXPECT_EQ(h.Rec().Trm_Id[1].UID, 0u);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(TrmIdPage, DefaultsRestoreStartAndSwitch) {
    TrmStation s;
    const DWORD t = s.Worked("1#主变");
    QB3_FDZ rec = s.Record();
    // The slot starts from valid settings for this transformer, then gets a different start value
    // and a cleared switch. The page keeps both on opening, which lets the later reset be seen.
    s.cfg.TrmFdzId_Init(t, &rec.Trm_Id[0]);
    rec.Trm_Id[0].fStart = 2.0f;
    rec.Trm_Id[0].MSKB = 0;
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    CGridCtrl& g = h.Grid();
    EXPECT_EQ(h.Text(1, 2), "2.000");
    EXPECT_EQ(g.GetItemImage(1, 3), IMG_OFF);
    // The expectations after the reset look at the grid cells, where the start setting counts as a
    // modification like a typed value.
    h.page->Defaults();
    EXPECT_EQ(h.Text(1, 2), "1.500");
    EXPECT_TRUE(g.IsItemModified(1, 2));
    EXPECT_EQ(g.GetItemImage(1, 3), IMG_ON);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(TrmIdPage, SecondTableCommandShowsAndHidesTheBranchTable) {
    TrmStation s;
    s.Worked("1#主变");
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, s.Record()));
    h.page->Layout();   // as the first resize does
    const QRect whole(0, 0, 1200, 600);
    EXPECT_EQ(h.page->Grid()->geometry(), whole);
    // isHidden reads the widget's own state, whereas isVisible would also depend on its parents
    // being shown.
    EXPECT_TRUE(h.page->SecondGrid()->isHidden());
    h.page->OnSecondTableCommand();
    EXPECT_TRUE(h.page->IsBranchTableShown());
    // The two tables split the page height without a gap: 88 for the settings and 600 - 88 = 512
    // for the branches, which start at y = 88.
    EXPECT_EQ(h.page->Grid()->geometry(), QRect(0, 0, 1200, 88));
    EXPECT_EQ(h.page->SecondGrid()->geometry(), QRect(0, 88, 1200, 512));
    EXPECT_FALSE(h.page->SecondGrid()->isHidden());
    h.page->OnSecondTableCommand();
    EXPECT_FALSE(h.page->IsBranchTableShown());
    EXPECT_EQ(h.page->Grid()->geometry(), whole);
    EXPECT_TRUE(h.page->SecondGrid()->isHidden());
}

TEST(TrmIdPage, SampleStationWindowShowsAllThreePages) {
    CQB3FDZFile file;
    ASSERT_TRUE(qb3fdz::test::LoadSample(file));
    // The message boxes are scripted before the window opens, so the final count of zero also
    // covers opening and the page switch.
    ScriptedMessageBoxes boxes;
    auto w = qb3fdz::test::OpenWindow(file);
    ASSERT_NE(w.frame, nullptr);
    ASSERT_EQ(w.frame->TabBar()->count(), 3);
    EXPECT_EQ(w.frame->TabBar()->tabText(0), QString::fromUtf8("控制参数"));
    EXPECT_EQ(w.frame->TabBar()->tabText(1), QString::fromUtf8("模拟量通道判据"));
    EXPECT_EQ(w.frame->TabBar()->tabText(2), QString::fromUtf8("主变纵向差动"));
    EXPECT_NE(dynamic_cast<CFVAnalog*>(w.frame->Page(1)), nullptr);
    auto* trm = dynamic_cast<CFVTrmId*>(w.frame->Page(2));
    ASSERT_NE(trm, nullptr);
    EXPECT_EQ(w.frame->CurrentPage(), 1);   // the analog page comes to the front

    w.frame->SwitchToPage(2);   // the analog page saves as it is left
    ASSERT_EQ(w.frame->CurrentPage(), 2);
    EXPECT_GE(trm->EligibleIds().size(), 1u);
    w.frame->Action(qb3fdz::shell::ID_SECOND_TABLE)->trigger();
    EXPECT_TRUE(trm->IsBranchTableShown());
    w.frame->Action(qb3fdz::shell::ID_SECOND_TABLE)->trigger();
    EXPECT_FALSE(trm->IsBranchTableShown());
    EXPECT_EQ(boxes.Count(), 0);
    qb3fdz::test::CloseAnyWindow();
}

// With one eligible transformer the second group's row is hidden, unless the file's second
// group holds that transformer: it is checked and applied, so it is shown.
TEST(TrmIdPage, AGroupHoldingATransformerIsNeverHidden) {
    TrmStation s;
    const DWORD t = s.Worked("1#主变");
    QB3_FDZ rec = s.Record();
    for (int k = 0; k < 2; ++k) {
        // Both groups get the same transformer and are switched on, so the check applies to both.
        // In the earlier test with one eligible transformer the second group was empty, and its
        // row was hidden.
        s.cfg.TrmFdzId_Init(t, &rec.Trm_Id[k]);
        rec.Trm_Id[k].MSKB = 1;
    }
    rec.Trm_Id[1].fStart = 0;   // below the minimum: the check names this group
    TrmHarness h;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(h.Open(s.cfg, rec));
    CGridCtrl& g = h.Grid();
    EXPECT_GT(g.GetRowHeight(1), 0);
    EXPECT_GT(g.GetRowHeight(2), 0);
    EXPECT_EQ(h.Text(2, 1), "1#主变");
    g.SetFocusCell(2, 2);
    EXPECT_EQ(h.page->SelectedGroup(), 1);
    // The start setting's tool tip: 1 % of the reference channel's 5 A, and the file's value.
    EXPECT_EQ(Utf8(h.page->CellToolTip(2, 2)), "投入时不能小于 0.050(A)\n文件中的值 0(A)");
    EXPECT_FALSE(h.page->Save());
    EXPECT_TRUE(boxes.Saw("【第2组主变纵向电流差动】")) << boxes.LastText();
    // The user sees the row and can mend it.
    h.Type(2, 2, "1.5");
    EXPECT_TRUE(h.page->Save());
    EXPECT_FLOAT_EQ(h.Rec().Trm_Id[1].fStart, 1.5f);
}

// In the window, a change of a group's transformer is one undoable step that brings the group's
// transformer, its settings and the record back to the byte.
TEST(TrmIdPage, ATransformerChangeIsOneUndoableStep) {
    TrmStation s;
    const DWORD a = s.Worked("A主变");
    s.Worked("B主变");
    const DWORD c = s.Worked("C主变");
    CQB3FDZFile file;
    ASSERT_TRUE(qb3fdz::test::BindSettings(file, s.cfg, s.Record()));
    ScriptedMessageBoxes boxes;
    auto w = qb3fdz::test::OpenWindow(file);
    ASSERT_NE(w.frame, nullptr);
    // The transformer page is the last tab, so it is found from the page count and not from a
    // fixed index.
    w.frame->SwitchToPage(w.frame->PageCount() - 1);
    CDZDoc* doc = w.frame->Document();
    CGridCtrl* g = w.frame->ActivePage()->Grid();
    // This is a copy taken after opening, so it already contains the adopted defaults. Undo is
    // expected to return to this state and not to the record first bound to the file.
    const QB3_FDZ before = *doc->WorkingFile()->FDZFile();
    ASSERT_EQ(before.Trm_Id[0].UID, a);
    ASSERT_TRUE(g->BeginEdit(1, 1));
    g->SelectListEntry(2);
    ASSERT_EQ(doc->WorkingFile()->FDZFile()->Trm_Id[0].UID, c);
    // The step's name is built from the row's setting name and the column header, so a change to
    // either text changes this expectation.
    EXPECT_EQ(doc->UndoStack()->undoText().toStdString(), "修改 第1组主变纵向差动启动定值 相关变压器");
    doc->Undo();
    // Comparing the whole record also catches leftovers in fields the grid does not show, such as
    // the group's branch channels.
    EXPECT_EQ(std::memcmp(doc->WorkingFile()->FDZFile(), &before, sizeof before), 0);
    EXPECT_EQ(Utf8(g->GetItemText(1, 1)), "A主变");
    // Undo must also clear the modified mark, since the cell is back at its original transformer.
    EXPECT_FALSE(g->IsItemModified(1, 1));
    doc->Redo();
    EXPECT_EQ(doc->WorkingFile()->FDZFile()->Trm_Id[0].UID, c);
    qb3fdz::test::CloseAnyWindow();
}
