// The page base: the header toggle, set all and clear all, the value-cell rule, reading
// numbers, the bad-entry and deferred check messages, layouts and print rows.
#include <QResizeEvent>
#include <cmath>
#include <gtest/gtest.h>

#include "grid/GridModel.h"
#include "pages/DZForm.h"
#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::grid;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {

// A page of 1 fixed row and column, 4 body rows and 3 columns: column 1 and 2 carry the flag
// in their header, column 3 does not.
class TogglePage : public CDZForm {
public:
    TogglePage() : CDZForm(601) {}
    // Leaves the grid filled but the header toggle as the constructor set it. The tests that read
    // cells call this themselves, since constructing the page does not build the table.
    void BuildTable() override {
        CGridCtrl* g = Grid();
        g->SetRowCount(5);
        g->SetColumnCount(4);
        g->SetFixedRowCount(1);
        g->SetFixedColumnCount(1);
        for (int c = 0; c < 4; ++c) g->SetColumnWidth(c, 60);
        g->Model()->SetImage(0, 1, IMG_FLAG);
        g->Model()->SetImage(0, 2, IMG_FLAG);
        // One row of this array is one body row. Read downwards, column 1 starts as 0, 1, 2, 0,
        // column 2 as 1, 1, 0, 2 and column 3 as 0, 1, 0, 1; the expected lists in the tests
        // follow from these. A 2 is a crossed cell, which switching must not change.
        const int images[4][3] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 0}, {0, 2, 1}};
        for (int r = 1; r < 5; ++r)
            for (int c = 1; c < 4; ++c) {
                g->Model()->SetImage(r, c, images[r - 1][c - 1]);
                g->Model()->SetInputKind(r, c, INPUT_TOGGLE);
            }
        g->Model()->SetImage(2, 0, IMG_FLAG);   // a flag in the fixed column means nothing
    }
    // Starts at grid row 1 to skip the header, so the first value returned belongs to row 1 and
    // the list has four entries.
    std::vector<int> Column(int c) const {
        std::vector<int> out;
        for (int r = 1; r < 5; ++r) out.push_back(Grid()->GetItemImage(r, c));
        return out;
    }
};

// Stands in for a page whose check has failed. The text is stored before the message is posted, so
// that it is in place whenever the posted message is handled.
class CheckPage : public CDZFormEx {
public:
    void Refuse(const std::string& message) {
        m_checkMessage = message;
        PostCheckMessage();
    }
};

using Images = std::vector<int>;

}  // namespace

// The toggle state is the value that the next right click will write. It starts at 1, so the first
// click writes 1 and leaves 0, and the second writes 0 and leaves 1.
TEST(HeaderToggle, TwoRightClicksSwitchAColumnOnThenOffAndLeaveCrossedCells) {
    TogglePage page;
    page.BuildTable();
    CGridCtrl* g = page.Grid();
    g->ClickCell(0, 1, Qt::RightButton);
    // From 0, 1, 2, 0: the zeros become 1, the 1 stays and the crossed cell keeps its 2.
    EXPECT_EQ(page.Column(1), (Images{1, 1, 2, 1}));
    EXPECT_EQ(page.ToggleState(), 0);
    g->ClickCell(0, 1, Qt::RightButton);
    EXPECT_EQ(page.Column(1), (Images{0, 0, 2, 0}));
    EXPECT_EQ(page.ToggleState(), 1);
    EXPECT_EQ(page.Column(2), (Images{1, 1, 0, 2}));   // other columns untouched
    EXPECT_EQ(page.Column(3), (Images{0, 1, 0, 1}));
}

TEST(HeaderToggle, OneToggleStatePerPage) {
    TogglePage page;
    page.BuildTable();
    page.Grid()->ClickCell(0, 1, Qt::RightButton);   // column 1 on, state now 0
    page.Grid()->ClickCell(0, 2, Qt::RightButton);   // so column 2 is switched off
    // Column 2 began as 1, 1, 0, 2. With a state of its own it would have been switched on, to 1,
    // 1, 1, 2; the shared state switches it off instead.
    EXPECT_EQ(page.Column(2), (Images{0, 0, 0, 2}));
    EXPECT_EQ(page.ToggleState(), 1);
}

TEST(HeaderToggle, OtherClicksChangeNothing) {
    TogglePage page;
    page.BuildTable();
    CGridCtrl* g = page.Grid();
    // A copy of the three columns taken before any click, so that one comparison covers all the
    // body cells afterwards.
    const std::vector<Images> before = {page.Column(1), page.Column(2), page.Column(3)};
    g->ClickCell(0, 3, Qt::RightButton);   // header without the flag
    g->ClickCell(0, 1, Qt::LeftButton);    // left click on a flagged header
    g->ClickCell(2, 0, Qt::RightButton);   // fixed column, even with a flag image
    g->ClickCell(3, 2, Qt::RightButton);   // ordinary cell
    EXPECT_EQ((std::vector<Images>{page.Column(1), page.Column(2), page.Column(3)}), before);
    EXPECT_EQ(page.ToggleState(), 1);
    // A notification outside the grid is ignored too.
    emit g->columnClicked(0, 9, Qt::RightButton, CLICK_FIXED_ROW);
    // The signals are emitted directly, past ClickCell, to reach the page's handler with a cell
    // that does not exist: column 9 of a 4-column grid, then row -1. The handler has to cope with
    // both before it uses the header image.
    emit g->columnClicked(-1, 1, Qt::RightButton, CLICK_FIXED_ROW);
    EXPECT_EQ(page.ToggleState(), 1);
}

// The same value goes to all flagged columns at once, with the rule of the header toggle for
// crossed cells. Column 3 has no flag and keeps its start values through both calls.
TEST(SetAll, SetsAndClearsOnlyFlaggedColumns) {
    TogglePage page;
    page.BuildTable();
    page.SetAll(1);
    EXPECT_EQ(page.Column(1), (Images{1, 1, 2, 1}));
    EXPECT_EQ(page.Column(2), (Images{1, 1, 1, 2}));
    EXPECT_EQ(page.Column(3), (Images{0, 1, 0, 1}));
    page.SetAll(0);
    EXPECT_EQ(page.Column(1), (Images{0, 0, 2, 0}));
    EXPECT_EQ(page.Column(2), (Images{0, 0, 0, 2}));
    EXPECT_EQ(page.Column(3), (Images{0, 1, 0, 1}));
    EXPECT_EQ(page.ToggleState(), 1);   // set all leaves the header toggle alone

    page.Grid()->Model()->SetImage(0, 1, IMG_NONE);
    page.Grid()->Model()->SetImage(0, 2, IMG_NONE);
    page.SetAll(1);   // no flagged header: nothing changes
    // With the flag still there this column would now read 1, 1, 2, 1.
    EXPECT_EQ(page.Column(1), (Images{0, 0, 2, 0}));
    EXPECT_EQ(page.Column(2), (Images{0, 0, 0, 2}));
}

// Modified means that the text differs from the initial text; it is not a mark that stays once
// set. Filling in 2.000 marks the cell, and filling in 1.000 again unmarks it, while the initial
// text stays that of the first fill.
TEST(ValueCell, FirstFillRecordsLaterFillsMarkAndEmptyEditRestores) {
    TogglePage page;
    page.BuildTable();
    CGridCtrl* g = page.Grid();
    page.FillValueCell(g, 1, 3, "1.000", FMT_RIGHT, INPUT_EDIT);
    EXPECT_EQ(g->GetItemInitText(1, 3), "1.000");
    EXPECT_FALSE(g->IsItemModified(1, 3));
    EXPECT_EQ(g->GetItemFormat(1, 3), UINT(FMT_RIGHT));
    EXPECT_EQ(g->GetItemInputKind(1, 3), INPUT_EDIT);
    page.FillValueCell(g, 1, 3, "2.000", FMT_RIGHT, INPUT_EDIT);
    EXPECT_TRUE(g->IsItemModified(1, 3));
    EXPECT_EQ(g->GetItemInitText(1, 3), "1.000");
    page.FillValueCell(g, 1, 3, "1.000", FMT_RIGHT, INPUT_NONE);
    EXPECT_FALSE(g->IsItemModified(1, 3));
    EXPECT_EQ(g->GetItemInputKind(1, 3), INPUT_NONE);

    // The last fill made this cell INPUT_NONE, yet CommitEdit still writes to it: the input kind
    // is not checked on this path.
    g->CommitEdit(1, 3, "7.5");
    EXPECT_TRUE(g->IsItemModified(1, 3));
    g->CommitEdit(1, 3, "");   // an empty entry brings the initial text back
    EXPECT_EQ(g->GetItemText(1, 3), "1.000");
    EXPECT_FALSE(g->IsItemModified(1, 3));
}

TEST(ValueCell, AnEmptyEditOnTheAnalogPageSavesTheInitialValue) {
    CQB3FDZFile file;
    ASSERT_TRUE(SmallSettings(file));
    // Set before the window opens, because the grid takes its texts from the settings handed over
    // there. The value 5.5 appears with three decimals.
    file.FDZFile()->AC[kIaChannel].fVal[1] = 5.5f;
    auto w = test::OpenWindow(file);
    ASSERT_NE(w.frame, nullptr);
    CGridCtrl* g = w.frame->ActivePage()->Grid();
    const int v = CFVAnalog::ValueColumn(1);
    ASSERT_EQ(g->GetItemText(kIaRow, v), "5.500");
    ASSERT_TRUE(g->BeginEdit(kIaRow, v));
    // This goes through the real cell editor, from BeginEdit to EndEdit, where the test above
    // commits the text directly.
    g->SetEditText("");
    g->EndEdit();
    EXPECT_EQ(g->GetItemText(kIaRow, v), "5.500");
    EXPECT_FALSE(g->IsItemModified(kIaRow, v));
    ASSERT_TRUE(w.frame->ActivePage()->Save());
    // Had the empty entry stayed in the cell, Save would have had no number to write here; the
    // restored text gives 5.5 back.
    EXPECT_FLOAT_EQ(w.frame->Document()->WorkingFile()->FDZFile()->AC[kIaChannel].fVal[1], 5.5f);
    test::CloseAnyWindow();
}

// A typed threshold is a number only when the whole text is one: a value nobody typed (the
// "3" of "3,5", the 0 of "abc") is never stored.
TEST(ReadNumber, WholeTextOrNothing) {
    // Blanks around the number, full-width digits, signs and points, and a bare leading or
    // trailing point are accepted. 1e-400 is too small for a double and counts as 0.
    const struct {
        const char* text;   // UTF-8
        double value;
    } numbers[] = {
        {"12.5", 12.5}, {"  12.5 ", 12.5}, {"\t-3e2", -300}, {"+7", 7}, {"2.5E-1", 0.25}, {".5", 0.5},
        {"5.", 5}, {"0.0900", 0.09}, {"1e-400", 0}, {"000.000", 0}, {"３．５", 3.5}, {"－１２", -12},
        {"＋０．２５", 0.25}, {"　3.5　", 3.5}, {"1２.5", 12.5},
    };
    for (const auto& c : numbers) {
        // ReadNumber takes GBK bytes, as the cells hold them, so the UTF-8 literals are converted
        // first. A full-width character arrives as two bytes.
        const std::optional<double> n = CDZForm::ReadNumber(qb3fdz::Utf8ToGbk(c.text));
        ASSERT_TRUE(n.has_value()) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(*n, c.value) << '"' << c.text << '"';
    }
    // Several of these would pass a plain C conversion, in whole or in part: "2.5V" would give
    // 2.5, and "0x10", "nan" and "inf" are valid there. A blank inside the text also spoils it, as
    // in "1 000".
    const char* refused[] = {"3,5", "2.5V", "abc", "1.2.3", "", " ", "-", ".", "e5", " - 5", "1e", "1e+",
                             "0x10", "nan", "inf", "-infinity", "3.5 V", "３，５", "1 000", "＄5"};
    for (const char* text : refused)
        EXPECT_FALSE(CDZForm::ReadNumber(qb3fdz::Utf8ToGbk(text)).has_value()) << '"' << text << '"';
    // A number too large for a double is still a number and comes back as infinity with its sign,
    // not as an empty result. A caller therefore needs its own range check to turn it away.
    EXPECT_TRUE(std::isinf(*CDZForm::ReadNumber("1e400")));
    EXPECT_TRUE(std::isinf(*CDZForm::ReadNumber(std::string(400, '9'))));
    EXPECT_LT(*CDZForm::ReadNumber("-1e400"), 0);
}

TEST(Messages, BadEntryNamesRowAndItemWithTheDetailOnASecondLine) {
    TogglePage page;
    test::ScriptedMessageBoxes boxes;
    // The row is counted from 0 and shown plus one, so 1 becomes 2, while the item number is shown
    // as given. The line break is added only when there is a detail text.
    page.ReportBadEntry(1, 1, GBK("12000"));
    page.ReportBadEntry(4, 7, "");
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Text(0), "第 2 行的第 1 项数据错误。\n12000");
    EXPECT_EQ(boxes.Text(1), "第 5 行的第 7 项数据错误。");
    EXPECT_EQ(boxes.Calls()[0].caption, "");
    // The mask 0xF0 keeps the icon bits of the message box type and drops the buttons.
    EXPECT_EQ(boxes.Calls()[0].type & 0xF0, UINT(MB_ICONSTOP));
}

TEST(Messages, TheCheckMessageAppearsAfterTheEditHasFinished) {
    CheckPage page;
    test::ScriptedMessageBoxes boxes;
    page.Refuse(GBK("两组差动不能选同一主变。"));
    // Posting puts the message in the event queue, so no box may appear before events are
    // processed.
    EXPECT_EQ(boxes.Count(), 0);
    test::ProcessEvents();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0), "两组差动不能选同一主变。");
    EXPECT_EQ(boxes.Calls()[0].type & 0xF0, UINT(MB_ICONINFORMATION));
    {
        // A page destroyed before the message is due shows nothing.
        auto* doomed = new CheckPage;
        doomed->Refuse("x");
        delete doomed;
    }
    test::ProcessEvents();
    EXPECT_EQ(boxes.Count(), 1);
}

TEST(Layout, TheSecondTableTakesTheLeftHalfRoundedDown) {
    CDZFormEx page;
    page.resize(301, 200);
    // Qt holds back the resize event of a widget that is not shown, so the layout is called
    // directly.
    page.Layout();
    EXPECT_EQ(page.SecondGrid()->geometry(), QRect(0, 0, 150, 200));
    // Half of 301 rounded down is 150; the odd pixel goes to the main table, which gets 151, and
    // the two tables meet without a gap.
    EXPECT_EQ(page.Grid()->geometry(), QRect(150, 0, 151, 200));
    CDZForm single(601);
    single.resize(301, 200);
    single.Layout();
    EXPECT_EQ(single.Grid()->geometry(), QRect(0, 0, 301, 200));
}

TEST(PrintRows, CellsAreCutTo63BytesAtACharacterBoundaryAndRaiseTheWeights) {
    class Page : public CDZForm {
    public:
        Page() : CDZForm(601) { SetPrintColumns({"ab", GBK("整定值")}); }
    } page;
    page.ResetPrintWeights();
    // A weight starts as the byte length of the column title: 2 for "ab" and 6 for three GBK
    // characters.
    EXPECT_EQ(page.m_printColumns[0].weight, 2u);
    EXPECT_EQ(page.m_printColumns[1].weight, 6u);
    std::string chinese;
    for (int i = 0; i < 40; ++i) chinese += GBK("电");   // 80 bytes
    page.AddPrintRow({std::string(70, 'x'), "a" + chinese});
    ASSERT_EQ(page.m_printRows.size(), 1u);
    EXPECT_EQ(page.m_printRows[0][0], std::string(63, 'x'));
    EXPECT_EQ(page.m_printRows[0][1].size(), 63u);   // "a" and 31 whole characters
    // The weight grows to the length of the cell after cutting, 63, not to the 70 bytes passed in.
    EXPECT_EQ(page.m_printColumns[0].weight, 63u);
    EXPECT_EQ(page.m_printColumns[1].weight, 63u);
    page.AddPrintRow({"x"});                          // a short row is padded to every column
    EXPECT_EQ(page.m_printRows[1].size(), 2u);
    page.FreePrintRows();
    EXPECT_TRUE(page.m_printRows.empty());
}
