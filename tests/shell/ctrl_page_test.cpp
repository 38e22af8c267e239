// The control-parameter page in the edition being built.
#include <QTabBar>
#include <gtest/gtest.h>

#include "grid/GridModel.h"
#include "pages/FVCtrl.h"
#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::grid;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {

// Checks the page at index 0, which shows nContFreq, by opening a real window on a small station's
// record and comparing cells, print rows and the stored frequency. Each test begins with Open,
// which leaves the settings and the window in the fixture, and then works through the returned
// page or w.frame. Edits and saves reach the document's working file, not the fixture's own file.
// QB3FDZ_EARLIER_EDITION selects the saving tests: with it the cell is parsed, range-checked and
// rounded, without it the cell's text has no effect.
class CtrlPageTest : public ::testing::Test {
protected:
    void TearDown() override { test::CloseAnyWindow(); }
    // A window whose control page shows nContFreq = frequency; offered 0 leaves it the only page.
    CFVCtrl* Open(DWORD frequency, WORD offered = 0, bool viewOnly = false) {
        CSCFFile cfg;
        SmallStation(cfg);
        QB3_FDZ rec = test::MakeRecord(cfg, offered);
        rec.nContFreq = frequency;
        // Null covers a failed binding, no window, or a first page of another class, so callers
        // assert the result before using it.
        if (!test::BindSettings(file, cfg, rec)) return nullptr;
        w = test::OpenWindow(file, viewOnly);
        return w.frame ? qobject_cast<CFVCtrl*>(w.frame->Page(0)) : nullptr;
    }
    CQB3FDZFile file;
    test::OpenedWindow w;
};

}  // namespace

TEST_F(CtrlPageTest, OneReadOnlyRowWithItsUnit) {
    CFVCtrl* page = Open(1000);
    ASSERT_NE(page, nullptr);
    CGridCtrl* g = page->Grid();
    // The count includes the heading row, so the single setting is row 1.
    EXPECT_EQ(g->GetRowCount(), 2);
    EXPECT_EQ(g->GetColumnCount(), 3);
    EXPECT_EQ(g->GetFixedRowCount(), 1);
    EXPECT_EQ(g->GetFixedColumnCount(), 1);
    EXPECT_EQ(g->GetColumnWidth(0), 320);
    EXPECT_EQ(g->GetColumnWidth(1), 60);
    EXPECT_EQ(g->GetColumnWidth(2), 50);
    EXPECT_EQ(Utf8(g->GetItemText(0, 0)), "整定项目");
    EXPECT_EQ(Utf8(g->GetItemText(0, 1)), "整定值");
    EXPECT_EQ(Utf8(g->GetItemText(0, 2)), "量纲");
    // The low two bits hold the horizontal alignment; the mask lets other format flags differ.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(g->GetItemFormat(0, c) & 0x3, UINT(FMT_CENTER));
#ifdef QB3FDZ_EARLIER_EDITION
    EXPECT_EQ(Utf8(g->GetItemText(1, 0)), "连续记录采样频率【1000|2000|5000 Hz】");
#else
    EXPECT_EQ(Utf8(g->GetItemText(1, 0)), "连续记录采样频率");
#endif
    EXPECT_EQ(g->GetItemFormat(1, 0) & 0x3, UINT(FMT_LEFT));
    EXPECT_EQ(g->GetItemText(1, 1), "1000");
    EXPECT_EQ(g->GetItemFormat(1, 1) & 0x3, UINT(FMT_RIGHT));
    EXPECT_EQ(g->GetItemInputKind(1, 1), INPUT_NONE);   // read-only in a modifiable window
    EXPECT_EQ(g->GetItemText(1, 2), "(Hz)");
    EXPECT_EQ(g->GetItemFormat(1, 2) & 0x3, UINT(FMT_CENTER));
    EXPECT_EQ(g->GetItemBkColour(1, 2), COLOUR_GREY_CELL);
    EXPECT_FALSE(page->SecondGrid()->isVisible());
    EXPECT_EQ(page->Grid()->geometry(), page->rect());
    EXPECT_EQ(Utf8(page->PageTitle()), "控制参数定值表");
}

TEST_F(CtrlPageTest, DefaultsShowTheDefaultFrequencyWithItsMark) {
    CFVCtrl* page = Open(2000);
    ASSERT_NE(page, nullptr);
    CGridCtrl* g = page->Grid();
    EXPECT_EQ(g->GetItemText(1, 1), "2000");
    EXPECT_FALSE(g->IsItemModified(1, 1));
    // No Save follows: the command itself must change both the cell and the working record.
    w.frame->Action(ID_PAGE_DEFAULTS)->trigger();
    EXPECT_EQ(g->GetItemText(1, 1), "1000");
    EXPECT_TRUE(g->IsItemModified(1, 1));
    EXPECT_EQ(file.FDZFile()->nContFreq, 2000u);   // the host's object is untouched
    EXPECT_EQ(w.frame->Document()->WorkingFile()->FDZFile()->nContFreq, 1000u);
}

TEST_F(CtrlPageTest, PrintsOneRowOfNameAndValue) {
    CFVCtrl* page = Open(1000);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->BuildPrintRows(), 1);
    ASSERT_EQ(page->m_printRows.size(), 1u);
    // Compared with the cell, not a literal, because the name differs between the editions.
    EXPECT_EQ(page->m_printRows[0][0], page->Grid()->GetItemText(1, 0));
    EXPECT_EQ(page->m_printRows[0][1], "1000");
    ASSERT_EQ(page->m_printColumns.size(), 2u);
    EXPECT_EQ(Utf8(page->m_printColumns[0].title), "整定项目");
    EXPECT_EQ(page->m_printColumns[0].weight, DWORD(page->m_printRows[0][0].size()));
    // Weights count bytes of the longest text: three characters of two bytes give 6, against 4 for
    // "1000".
    EXPECT_EQ(page->m_printColumns[1].weight, 6u);   // the title "整定值" is longer than "1000"
}

#ifndef QB3FDZ_EARLIER_EDITION

TEST_F(CtrlPageTest, SavesWithoutReadingTheTable) {
    // The mask 0x0F0F adds an analog page, so opening has to leave this page while its frequency
    // is 0.
    CFVCtrl* page = Open(0, 0x0F0F);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Grid()->GetItemText(1, 1), "0");
    EXPECT_EQ(w.frame->CurrentPage(), 1);   // the control page let the window move on
    page->Grid()->Model()->SetText(1, 1, "junk");
    EXPECT_TRUE(page->Save());
    EXPECT_EQ(w.frame->Document()->WorkingFile()->FDZFile()->nContFreq, 0u);
}

#else

TEST_F(CtrlPageTest, EarlierEditionRoundsUpToAThousand) {
    CFVCtrl* page = Open(1500);
    ASSERT_NE(page, nullptr);
    // Loading shows the stored 1500 unrounded; only Save raises it to 2000.
    EXPECT_EQ(page->Grid()->GetItemText(1, 1), "1500");
    EXPECT_TRUE(page->Save());
    const QB3_FDZ* rec = w.frame->Document()->WorkingFile()->FDZFile();
    EXPECT_EQ(rec->nContFreq, 2000u);
    EXPECT_EQ(rec->CR_Para[6], 2000u);
}

TEST_F(CtrlPageTest, EarlierEditionRefusesFrequenciesOutOfRange) {
    CFVCtrl* page = Open(1000);
    ASSERT_NE(page, nullptr);
    // The pointer goes into the working record, so it shows the result of each later Save.
    const QB3_FDZ* rec = w.frame->Document()->WorkingFile()->FDZFile();
    // Both ends of the range and a non-number; 10001 is just past the highest value accepted.
    for (const char* text : {"0", "12000", "10001", "-5", "abc"}) {
        SCOPED_TRACE(text);
        test::ScriptedMessageBoxes boxes;
        page->Grid()->Model()->SetText(1, 1, text);
        EXPECT_FALSE(page->Save());
        ASSERT_EQ(boxes.Count(), 1);
        // The message counts the heading as row 1, so grid row 1 is reported as row 2, while
        // column 1 stays item 1.
        EXPECT_EQ(boxes.Text(0), std::string("第 2 行的第 1 项数据错误。\n") + text);
        EXPECT_EQ(boxes.Calls()[0].type & 0xF0, UINT(MB_ICONSTOP));
        EXPECT_EQ(rec->nContFreq, 1000u);
    }
    // Rounding goes up to the next multiple of 1000: 1 gives 1000, 9001 gives 10000, and 10000
    // stays.
    for (const auto& [text, stored] : {std::pair{"10000", 10000u}, std::pair{"9001", 10000u}, std::pair{"1", 1000u}}) {
        page->Grid()->Model()->SetText(1, 1, text);
        EXPECT_TRUE(page->Save()) << text;
        EXPECT_EQ(rec->nContFreq, stored) << text;
    }
}

TEST_F(CtrlPageTest, EarlierEditionKeepsTheUserOnTheControlPage) {
    // Must exist before Open, because the first refusal is reported while the window is opening.
    test::ScriptedMessageBoxes boxes;
    CFVCtrl* page = Open(0, 0x0F0F);   // an analog page exists; 0 cannot be saved
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(boxes.Count(), 1);        // the switch to the analog page was refused
    EXPECT_EQ(w.frame->CurrentPage(), 0);
    EXPECT_EQ(w.frame->TabBar()->currentIndex(), 0);
    w.frame->TabBar()->setCurrentIndex(1);   // the user picks the other tab
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(w.frame->CurrentPage(), 0);
    // The tab bar has to be set back too, or it would mark a page that is not shown.
    EXPECT_EQ(w.frame->TabBar()->currentIndex(), 0);
}

TEST_F(CtrlPageTest, EarlierEditionViewOnlySavesAtOnce) {
    // A modifiable window would refuse 0; a view-only one returns true without checking or
    // changing it.
    CFVCtrl* page = Open(0, 0, /*viewOnly*/ true);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->Save());
    EXPECT_EQ(w.frame->Document()->WorkingFile()->FDZFile()->nContFreq, 0u);
}

#endif
