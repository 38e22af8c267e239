// The grid: dimensions, cells, the end-of-edit rules, toggles, editors by input kind, clicks
// with their kind, focus, fixed cells that stay in view, feature switches and drawing.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include <qb3fdz/text.h>

#include "grid/GridCtrl.h"
#include "grid/GridHeader.h"
#include "grid/GridModel.h"
#include "support/gui_support.h"
#include "ui/QtText.h"

using namespace qb3fdz::grid;

namespace {

// Four solid 16 x 16 images, so that drawings can be recognised by colour.
const std::vector<QPixmap>& TestImages() {
    // A QPixmap can only be made once the application object exists, so the images are built on
    // the first call, which comes from SetUp, and not at program start. The static also keeps the
    // vector in place for as long as grids hold its address.
    static const std::vector<QPixmap> images = [] {
        std::vector<QPixmap> v;
        // The order matters, because the grid picks an image by its index. The drawing test looks
        // for the second colour, (0, 160, 0), where it set IMG_ON, and for the last, (250, 0,
        // 250), where it set IMG_FLAG.
        for (QColor c : {QColor(0, 0, 200), QColor(0, 160, 0), QColor(120, 120, 120), QColor(250, 0, 250)}) {
            QPixmap p(16, 16);
            p.fill(c);
            v.push_back(p);
        }
        return v;
    }();
    return images;
}

// The cast is unchecked, so View() has to be the QTableView that scrolls. The tests read its
// viewport and scroll bars, and search its children for the open editor.
QTableView* Body(CGridCtrl& g) { return static_cast<QTableView*>(g.View()); }

// Adds row heights or column widths over the half-open range from..to, so equal bounds give 0. A
// hidden row has height 0 and drops out of the sum by itself.
int Sum(const CGridCtrl& g, bool rows, int from, int to) {
    int s = 0;
    for (int i = from; i < to; ++i) s += rows ? g.GetRowHeight(i) : g.GetColumnWidth(i);
    return s;
}

// The centre of a cell as it is shown now, in the grid's coordinates.
QPoint CellPoint(CGridCtrl& g, int row, int column, int dx = 0) {
    // The viewport starts where the fixed cells end. A fixed cell is therefore measured back from
    // the viewport's origin, and a scrolling cell comes from the view's own position, which
    // already includes the scroll offset. With one fixed column 60 wide, column 0 starts at vp.x()
    // - 60 + 0 and its centre is 30 further right.
    QTableView* body = Body(g);
    const QRect vp = body->viewport()->geometry();
    const int fr = g.GetFixedRowCount(), fc = g.GetFixedColumnCount();
    const int w = g.GetColumnWidth(column), h = g.GetRowHeight(row);
    const int x = column < fc ? vp.x() - Sum(g, false, 0, fc) + Sum(g, false, 0, column)
                              : vp.x() + body->columnViewportPosition(column);
    const int y = row < fr ? vp.y() - Sum(g, true, 0, fr) + Sum(g, true, 0, row)
                           : vp.y() + body->rowViewportPosition(row);
    // dx shifts the point sideways from the centre, for example onto a column border. The sum is
    // in the body's coordinates, and mapTo needs the body to be a descendant of the grid.
    return body->mapTo(&g, QPoint(x + w / 2 + dx, y + h / 2));
}

// A real mouse click on whatever widget of the grid lies under the point.
void MouseClick(CGridCtrl& g, QPoint p, Qt::MouseButton button) {
    // childAt finds visible children only, so the grid must be shown and the cell scrolled into
    // view first. The assertion leaves just this helper; the calling test goes on, and usually
    // fails at its count of clicks.
    QWidget* target = g.childAt(p);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, button, Qt::NoModifier, target->mapFrom(&g, p));
}

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid = std::make_unique<CGridCtrl>();
        grid->resize(420, 260);
        grid->SetImageList(&TestImages());
    }
    void TearDown() override {
        grid.reset();
        qb3fdz::test::ProcessEvents();
    }
    void Show() {
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    // rows x columns, one fixed row and column, texts "r,c".
    void Build(int rows, int columns, int width = 60) {
        grid->SetRowCount(rows);
        grid->SetColumnCount(columns);
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(1);
        for (int c = 0; c < columns; ++c) grid->SetColumnWidth(c, width);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) grid->Model()->SetText(r, c, qb3fdz::Format("%d,%d", r, c));
    }
    std::unique_ptr<CGridCtrl> grid;
};

// ---------------------------------------------------------------------- dimensions

TEST_F(GridTest, DimensionChangesKeepTheCellsThatStillFit) {
    Build(3, 3);
    grid->Model()->SetFormat(2, 1, FMT_RIGHT);
    grid->Model()->SetImage(2, 1, IMG_ON);
    grid->Model()->SetBackground(2, 1, COLOUR_GREY_CELL);
    grid->Model()->SetInputKind(2, 1, INPUT_DROPLIST);
    grid->Model()->SetList(2, 1, {"a", "b", "c"}, {7, 8});   // values follow the entries
    grid->Model()->SetListIndex(2, 1, 2);
    grid->Model()->SetInitialText(2, 1, "a");
    grid->Model()->SetFlag(2, 1, qb3fdz::grid::ModifiedRole, true);

    grid->SetRowCount(6);
    grid->SetColumnCount(5);
    EXPECT_EQ(grid->GetItemText(2, 2), "2,2");
    EXPECT_EQ(grid->GetItemText(2, 1), "2,1");
    EXPECT_EQ(grid->GetItemFormat(2, 1), UINT(FMT_RIGHT));
    EXPECT_EQ(grid->GetItemImage(2, 1), IMG_ON);
    EXPECT_EQ(grid->GetItemBkColour(2, 1), COLOUR_GREY_CELL);
    EXPECT_EQ(grid->GetItemInputKind(2, 1), INPUT_DROPLIST);
    EXPECT_EQ(grid->GetItemListValues(2, 1), (std::vector<DWORD>{7, 8, 0}));
    EXPECT_EQ(grid->GetItemListIndex(2, 1), 2);
    EXPECT_EQ(grid->GetItemInitText(2, 1), "a");
    EXPECT_TRUE(grid->IsItemModified(2, 1));
    EXPECT_EQ(grid->GetItemText(5, 4), "");
    EXPECT_EQ(grid->GetRowHeight(5), 22);
    EXPECT_EQ(grid->GetColumnWidth(1), 60);

    // Shrinking drops cells; growing again gives empty ones, not the old ones.
    grid->SetColumnCount(2);
    grid->SetRowCount(2);
    EXPECT_FALSE(grid->IsValid(2, 1));
    EXPECT_EQ(grid->GetItemText(2, 1), "");
    EXPECT_EQ(grid->GetItemImage(2, 1), IMG_NONE);
    EXPECT_EQ(grid->GetItemText(1, 1), "1,1");
    grid->SetRowCount(3);
    grid->SetColumnCount(3);
    EXPECT_EQ(grid->GetItemText(2, 1), "");
    EXPECT_FALSE(grid->HasItemInitText(2, 1));
    EXPECT_TRUE(grid->GetItemListTexts(2, 1).empty());

    // Fixed counts: more fixed rows than rows adds rows; fewer rows lower the fixed count.
    grid->SetFixedRowCount(5);
    EXPECT_EQ(grid->GetRowCount(), 5);
    grid->SetRowCount(2);
    EXPECT_EQ(grid->GetFixedRowCount(), 2);
    grid->SetRowCount(0);
    grid->SetColumnCount(0);
    EXPECT_EQ(grid->GetFixedColumnCount(), 0);
    EXPECT_FALSE(grid->IsValid(0, 0));
    EXPECT_TRUE(grid->GetItemListTexts(0, 0).empty());
}

TEST_F(GridTest, RowHeightZeroHidesTheRowInEveryView) {
    Build(5, 4);
    Show();
    grid->SetFixedRowCount(2);
    const int topBefore = Body(*grid)->viewport()->geometry().top();
    grid->SetRowHeight(3, 0);
    grid->SetRowHeight(1, 0);   // a fixed row
    EXPECT_EQ(grid->GetRowHeight(3), 0);
    EXPECT_TRUE(Body(*grid)->isRowHidden(3));
    EXPECT_FALSE(Body(*grid)->isRowHidden(4));
    // The fixed rows' band shrinks by the hidden row.
    EXPECT_EQ(Body(*grid)->viewport()->geometry().top(), topBefore - 22);
    // Row 4 now follows row 2 directly, and a hidden cell opens no editor.
    EXPECT_EQ(Body(*grid)->rowViewportPosition(4), Body(*grid)->rowViewportPosition(2) + 22);
    grid->Model()->SetInputKind(3, 2, INPUT_EDIT);
    EXPECT_FALSE(grid->BeginEdit(3, 2));
    grid->SetRowHeight(3, 30);
    EXPECT_FALSE(Body(*grid)->isRowHidden(3));
    EXPECT_EQ(Body(*grid)->rowHeight(3), 30);
}

// ---------------------------------------------------------------------- end of edits

struct EditCase {
    const char* name;
    int kind;
    std::vector<std::string> entries;
    // No value means the cell has no initial text at all. Such a cell is never marked as modified,
    // and clearing it leaves it empty.
    std::optional<std::string> init;
    std::string before;
    // Left empty when index names an entry, because the entry then supplies the text.
    std::string typed;
    int index;   // the entry chosen in a list, -1 for typing
    std::string text;
    bool modified;
    // Compared only for cells with entries. There, -1 says that the stored text matches none of
    // them, as after typing "Z" into a combo with A and B.
    int listIndex;
};

// The cases pin down three outcomes: an empty input brings back the initial text, an input equal
// to it clears the mark, and another input sets it. The comparison is of text, not of numbers:
// with the initial text "1.000", typing "1.0" gives a marked cell. In a combo with the initial
// text "B", clearing the input gives "B" again, entry 1 and no mark.
const std::vector<EditCase>& EditCases() {
    static const std::vector<EditCase> cases = {
        {"EmptyRestoresInitial", INPUT_EDIT, {}, "1.000", "2.000", "", -1, "1.000", false, -1},
        {"DifferentTextMarks", INPUT_EDIT, {}, "1.000", "1.000", "2.500", -1, "2.500", true, -1},
        {"InitialTextUnmarks", INPUT_EDIT, {}, "1.000", "2.000", "1.000", -1, "1.000", false, -1},
        {"ComparisonIsByteWise", INPUT_EDIT, {}, "1.000", "1.000", "1.0", -1, "1.0", true, -1},
        {"EmptyWithoutInitialStaysEmpty", INPUT_EDIT, {}, std::nullopt, "5", "", -1, "", false, -1},
        {"WithoutInitialNeverMarked", INPUT_EDIT, {}, std::nullopt, "5", "6", -1, "6", false, -1},
        {"ListEntryTakesItsText", INPUT_DROPLIST, {"T1", "T2", "T3"}, "T1", "T1", "", 2, "T3", true, 2},
        {"ListBackToInitial", INPUT_DROPLIST, {"T1", "T2", "T3"}, "T1", "T3", "", 0, "T1", false, 0},
        {"ComboTypedOutsideTheList", INPUT_COMBO, {"A", "B"}, "A", "A", "Z", -1, "Z", true, -1},
        {"ComboTypedEntryIsChosen", INPUT_COMBO, {"A", "B"}, "A", "A", "B", -1, "B", true, 1},
        {"ComboEmptyRestoresInitial", INPUT_COMBO, {"A", "B"}, "B", "A", "", -1, "B", false, 1},
    };
    return cases;
}

// The bool picks the way in: false calls CommitEdit directly, true goes through an open editor.
// With 11 cases this makes 22 tests.
class GridEditTest : public GridTest, public ::testing::WithParamInterface<std::tuple<EditCase, bool>> {};

// Each rule through CommitEdit and through the in-place editor.
TEST_P(GridEditTest, EndOfEditStoresMarksAndNotifies) {
    const auto& [c, throughEditor] = GetParam();
    Build(3, 3);
    grid->Model()->SetText(1, 1, c.before);
    if (c.init) grid->Model()->SetInitialText(1, 1, *c.init);
    grid->Model()->SetFlag(1, 1, qb3fdz::grid::ModifiedRole, c.init && c.before != *c.init);
    grid->Model()->SetInputKind(1, 1, c.kind);
    if (!c.entries.empty()) {
        grid->Model()->SetList(1, 1, c.entries, {10, 20, 30});
        grid->Model()->SetListIndex(1, 1, 0);
    }
    QSignalSpy ended(grid.get(), &CGridCtrl::editEnded);
    if (throughEditor) {
        ASSERT_TRUE(grid->BeginEdit(1, 1));
        ASSERT_TRUE(grid->IsEditing());
        if (c.index >= 0) {
            grid->SelectListEntry(c.index);
        } else {
            grid->SetEditText(c.typed);
            grid->EndEdit();
        }
    } else {
        grid->CommitEdit(1, 1, c.typed, c.index);
    }
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(grid->GetItemText(1, 1), c.text);
    EXPECT_EQ(grid->IsItemModified(1, 1), c.modified);
    if (!c.entries.empty()) {
        EXPECT_EQ(grid->GetItemListIndex(1, 1), c.listIndex);
    }
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].toInt(), 1);
    EXPECT_EQ(ended[0][1].toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rules, GridEditTest, ::testing::Combine(::testing::ValuesIn(EditCases()), ::testing::Bool()),
                         [](const auto& info) {
                             // A test name must be unique within the suite and may hold only
                             // letters, digits and underscores. The suffix separates the two runs
                             // of a case, as in ListBackToInitial_Editor and
                             // ListBackToInitial_Commit.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Editor" : "_Commit");
                         });

TEST_F(GridTest, DropListTakesOnlyItsEntriesAndGbkTextsRoundTrip) {
    Build(3, 3);
    const std::string t1 = GBK("主变一"), t2 = GBK("主变二");
    grid->Model()->SetList(1, 1, {t1, t2}, {101, 102});
    grid->Model()->SetInputKind(1, 1, INPUT_DROPLIST);
    grid->Model()->SetText(1, 1, t1);
    grid->Model()->SetListIndex(1, 1, 0);
    // A text that is no entry leaves a drop list as it was.
    grid->CommitEdit(1, 1, "other");
    EXPECT_EQ(grid->GetItemText(1, 1), t1);
    EXPECT_EQ(grid->GetItemListIndex(1, 1), 0);
    // Through the editor the entries are shown and come back as the same GBK bytes.
    ASSERT_TRUE(grid->BeginEdit(1, 1));
    auto* combo = grid->View()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->itemText(1), QString::fromUtf8("主变二"));
    grid->SetEditText(t2);   // picks the matching entry
    grid->EndEdit();
    EXPECT_EQ(grid->GetItemText(1, 1), t2);
    EXPECT_EQ(grid->GetItemListIndex(1, 1), 1);
    EXPECT_EQ(grid->GetItemListValues(1, 1)[1], 102u);
}

// ---------------------------------------------------------------- kinds and toggles

TEST_F(GridTest, EditorsOpenOnlyWhereTheKindAndListAllow) {
    Build(4, 4);
    struct K {
        int kind;
        bool entries;
        bool opens;
        bool combo;
        bool editable;
    };
    const K kinds[] = {
        {INPUT_NONE, false, false, false, false},  {INPUT_TOGGLE, false, false, false, false},
        {INPUT_EDIT, false, true, false, true},    {INPUT_DROPLIST, false, false, false, false},
        {INPUT_DROPLIST, true, true, true, false}, {INPUT_COMBO, false, false, false, false},
        {INPUT_COMBO, true, true, true, true},
    };
    for (const K& k : kinds) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " entries " << k.entries);
        grid->Model()->SetInputKind(2, 2, k.kind);
        grid->Model()->SetList(2, 2, k.entries ? std::vector<std::string>{"x", "y"} : std::vector<std::string>{}, {});
        EXPECT_EQ(grid->BeginEdit(2, 2), k.opens);
        EXPECT_EQ(grid->IsEditing(), k.opens);
        if (k.opens) {
            auto* combo = grid->View()->findChild<QComboBox*>();
            auto* line = grid->View()->findChild<QLineEdit*>();
            if (k.combo) {
                ASSERT_NE(combo, nullptr);
                EXPECT_EQ(combo->isEditable(), k.editable);
                EXPECT_EQ(combo->count(), 2);
            } else {
                ASSERT_NE(line, nullptr);
            }
        }
        grid->EndEdit();
        qb3fdz::test::ProcessEvents();   // editors are deleted later
        EXPECT_FALSE(grid->IsEditing());
    }
    // Fixed cells never open an editor, whatever their kind.
    grid->Model()->SetInputKind(0, 2, INPUT_EDIT);
    grid->Model()->SetInputKind(2, 0, INPUT_EDIT);
    EXPECT_FALSE(grid->BeginEdit(0, 2));
    EXPECT_FALSE(grid->BeginEdit(2, 0));
    EXPECT_FALSE(grid->BeginEdit(9, 9));
}

TEST_F(GridTest, LeftClickTogglesOnlyToggleCellsBetweenOffAndOn) {
    Build(3, 4);
    grid->Model()->SetInputKind(1, 1, INPUT_TOGGLE);
    grid->Model()->SetImage(1, 1, IMG_OFF);
    grid->Model()->SetInputKind(1, 2, INPUT_TOGGLE);
    grid->Model()->SetImage(1, 2, IMG_UNAVAILABLE);
    grid->Model()->SetInputKind(1, 3, INPUT_NONE);
    grid->Model()->SetImage(1, 3, IMG_OFF);
    QSignalSpy clicks(grid.get(), &CGridCtrl::columnClicked);

    grid->ClickCell(1, 1, Qt::LeftButton);
    EXPECT_EQ(grid->GetItemImage(1, 1), IMG_ON);
    grid->ClickCell(1, 1, Qt::RightButton);
    EXPECT_EQ(grid->GetItemImage(1, 1), IMG_ON);
    grid->ClickCell(1, 1, Qt::LeftButton);
    EXPECT_EQ(grid->GetItemImage(1, 1), IMG_OFF);
    grid->ClickCell(1, 2, Qt::LeftButton);
    EXPECT_EQ(grid->GetItemImage(1, 2), IMG_UNAVAILABLE);
    grid->ClickCell(1, 3, Qt::LeftButton);
    EXPECT_EQ(grid->GetItemImage(1, 3), IMG_OFF);
    EXPECT_FALSE(grid->IsEditing());
    ASSERT_EQ(clicks.count(), 5);
    EXPECT_EQ(clicks[1][2].toInt(), int(Qt::RightButton));
    EXPECT_EQ(clicks[1][3].toInt(), int(CLICK_CELL));
}

// ------------------------------------------------------------ clicks with real events

TEST_F(GridTest, RealClicksReportTheCellButtonAndWhere) {
    Build(6, 5);
    grid->Model()->SetInputKind(2, 3, INPUT_TOGGLE);
    grid->Model()->SetImage(2, 3, IMG_OFF);
    Show();
    QSignalSpy clicks(grid.get(), &CGridCtrl::columnClicked);
    struct C {
        int row, column;
        Qt::MouseButton button;
        int where;
    };
    const C cases[] = {
        {0, 3, Qt::RightButton, CLICK_FIXED_ROW},    {0, 0, Qt::RightButton, CLICK_FIXED_ROW},
        {3, 0, Qt::RightButton, CLICK_FIXED_COLUMN}, {3, 2, Qt::RightButton, CLICK_CELL},
        {0, 2, Qt::LeftButton, CLICK_FIXED_ROW},     {2, 3, Qt::LeftButton, CLICK_CELL},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        clicks.clear();
        MouseClick(*grid, CellPoint(*grid, c.row, c.column), c.button);
        ASSERT_EQ(clicks.count(), 1);
        EXPECT_EQ(clicks[0][0].toInt(), c.row);
        EXPECT_EQ(clicks[0][1].toInt(), c.column);
        EXPECT_EQ(clicks[0][2].toInt(), int(c.button));
        EXPECT_EQ(clicks[0][3].toInt(), c.where);
    }
    EXPECT_EQ(grid->GetItemImage(2, 3), IMG_ON);   // the real left click toggled
}

// Real clicks through the body's own mouse handling: a click makes a cell current, a second
// click on it opens its editor, a click elsewhere commits an open editor, and only left clicks
// toggle a switch, which never opens an editor.
TEST_F(GridTest, RealClicksMoveTheCurrentCellCommitEditsAndToggleOnlyWithTheLeftButton) {
    Build(5, 4);
    grid->Model()->SetInputKind(1, 1, INPUT_EDIT);
    grid->Model()->SetText(1, 1, "1.000");
    grid->Model()->SetInputKind(2, 2, INPUT_TOGGLE);
    grid->Model()->SetImage(2, 2, IMG_OFF);
    Show();
    QSignalSpy ended(grid.get(), &CGridCtrl::editEnded);
    const auto at = [&] { return std::pair(grid->GetFocusRow(), grid->GetFocusColumn()); };

    MouseClick(*grid, CellPoint(*grid, 1, 1), Qt::LeftButton);
    EXPECT_EQ(at(), std::pair(1, 1));
    EXPECT_FALSE(grid->IsEditing());
    MouseClick(*grid, CellPoint(*grid, 1, 1), Qt::LeftButton);
    ASSERT_TRUE(grid->IsEditing());
    grid->SetEditText("2.5");
    MouseClick(*grid, CellPoint(*grid, 2, 2), Qt::RightButton);   // ends the edit, toggles nothing
    qb3fdz::test::ProcessEvents();
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(grid->GetItemText(1, 1), "2.5");
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(at(), std::pair(2, 2));
    EXPECT_EQ(grid->GetItemImage(2, 2), IMG_OFF);
    for (int image : {IMG_ON, IMG_OFF}) {   // on the current switch too
        MouseClick(*grid, CellPoint(*grid, 2, 2), Qt::LeftButton);
        EXPECT_EQ(grid->GetItemImage(2, 2), image);
        EXPECT_FALSE(grid->IsEditing());
    }
}

TEST_F(GridTest, MouseAndKeyboardStartAndEndEdits) {
    Build(5, 4);
    grid->Model()->SetInputKind(2, 2, INPUT_EDIT);
    grid->Model()->SetInitialText(2, 2, "1.000");
    grid->Model()->SetText(2, 2, "1.000");
    grid->Model()->SetInputKind(3, 2, INPUT_TOGGLE);
    grid->Model()->SetImage(3, 2, IMG_OFF);
    Show();
    QSignalSpy ended(grid.get(), &CGridCtrl::editEnded);
    QTableView* body = Body(*grid);

    // A double click opens the edit box; Enter stores the text.
    const QPoint p = CellPoint(*grid, 2, 2);
    QWidget* target = grid->childAt(p);
    ASSERT_NE(target, nullptr);
    QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(grid.get(), p));
    ASSERT_TRUE(grid->IsEditing());
    auto* line = body->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, "2.5");
    QTest::keyClick(line, Qt::Key_Return);
    qb3fdz::test::ProcessEvents();   // the editor ends an edit from the event loop
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(grid->GetItemText(2, 2), "2.5");
    EXPECT_TRUE(grid->IsItemModified(2, 2));
    EXPECT_EQ(ended.count(), 1);
    qb3fdz::test::ProcessEvents();

    // Typing on the focus cell starts an edit with the typed text; Escape drops it.
    grid->SetFocusCell(2, 2);
    body->setFocus();
    QTest::keyClicks(body, "7");
    ASSERT_TRUE(grid->IsEditing());
    line = body->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "7");
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(grid->GetItemText(2, 2), "2.5");
    EXPECT_EQ(ended.count(), 1);
    qb3fdz::test::ProcessEvents();

    // F2 opens the editor; arrow keys move the focus cell; Space toggles a toggle cell.
    QTest::keyClick(body, Qt::Key_F2);
    EXPECT_TRUE(grid->IsEditing());
    grid->EndEdit();
    qb3fdz::test::ProcessEvents();
    QTest::keyClick(body, Qt::Key_Down);
    EXPECT_EQ(grid->GetFocusRow(), 3);
    QTest::keyClick(body, Qt::Key_Space);
    EXPECT_EQ(grid->GetItemImage(3, 2), IMG_ON);
    QTest::keyClick(body, Qt::Key_Up);
    QTest::keyClick(body, Qt::Key_Return);
    EXPECT_TRUE(grid->IsEditing());
    grid->EndEdit();
    EXPECT_EQ(ended.count(), 3);   // Enter, and the two EndEdit calls
}

// As in a spreadsheet: Enter commits and moves down, Tab and Shift+Tab go to the next and
// previous cell that takes an input (an edit box or a switch), over the cells that take none.
TEST_F(GridTest, EnterMovesDownAndTabGoesToTheNextInputCell) {
    Build(5, 4);
    for (int r = 1; r < 5; ++r) grid->Model()->SetInputKind(r, 1, INPUT_EDIT);
    grid->Model()->SetInputKind(2, 3, INPUT_TOGGLE);
    grid->Model()->SetImage(2, 3, IMG_OFF);
    Show();
    QTableView* body = Body(*grid);
    const auto at = [&] { return std::pair(grid->GetFocusRow(), grid->GetFocusColumn()); };

    grid->EnsureFocusCell();   // no focus cell: the first that takes an input
    EXPECT_EQ(at(), std::pair(1, 1));
    grid->SetFocusCell(2, 1);
    grid->EnsureFocusCell();   // one already: it stays
    EXPECT_EQ(at(), std::pair(2, 1));

    body->setFocus();
    QTest::keyClicks(body, "7");
    auto* line = body->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QTest::keyClick(line, Qt::Key_Return);
    qb3fdz::test::ProcessEvents();
    EXPECT_EQ(grid->GetItemText(2, 1), "7");
    EXPECT_EQ(at(), std::pair(3, 1));

    grid->SetFocusCell(2, 1);
    QTest::keyClick(body, Qt::Key_Tab);
    EXPECT_EQ(at(), std::pair(2, 3));   // over the cell that takes nothing
    QTest::keyClick(body, Qt::Key_Tab);
    EXPECT_EQ(at(), std::pair(3, 1));
    QTest::keyClick(body, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at(), std::pair(2, 3));

    // Tab inside the editor commits and goes on the same way.
    grid->SetFocusCell(3, 1);
    QTest::keyClicks(body, "8");
    line = body->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QTest::keyClick(line, Qt::Key_Tab);
    qb3fdz::test::ProcessEvents();
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(grid->GetItemText(3, 1), "8");
    EXPECT_EQ(at(), std::pair(4, 1));
}

TEST_F(GridTest, AClickOnTheFocusCellOpensItsListAndAChoiceEndsTheEdit) {
    Build(4, 4);
    grid->Model()->SetInputKind(1, 1, INPUT_DROPLIST);
    grid->Model()->SetList(1, 1, {"T1", "T2"}, {5, 6});
    grid->Model()->SetText(1, 1, "T1");
    grid->Model()->SetListIndex(1, 1, 0);
    Show();
    QSignalSpy ended(grid.get(), &CGridCtrl::editEnded);
    MouseClick(*grid, CellPoint(*grid, 1, 1), Qt::LeftButton);   // takes the focus
    EXPECT_FALSE(grid->IsEditing());
    MouseClick(*grid, CellPoint(*grid, 1, 1), Qt::LeftButton);   // opens the list
    ASSERT_TRUE(grid->IsEditing());
    auto* combo = grid->View()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    QTest::qWait(20);
    EXPECT_TRUE(combo->view()->isVisible());   // a drop list drops down at once
    grid->SelectListEntry(1);
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(grid->GetItemText(1, 1), "T2");
    EXPECT_EQ(grid->GetItemListIndex(1, 1), 1);
    EXPECT_EQ(ended.count(), 1);
    qb3fdz::test::ProcessEvents();
}

TEST_F(GridTest, FocusLeavingTheGridCommitsTheOpenEditor) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    CGridCtrl* g = new CGridCtrl(&window);
    layout->addWidget(g);
    layout->addWidget(other);
    g->SetRowCount(3);
    g->SetColumnCount(3);
    g->SetFixedRowCount(1);
    g->SetFixedColumnCount(1);
    g->Model()->SetInputKind(1, 1, INPUT_EDIT);
    window.resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy ended(g, &CGridCtrl::editEnded);
    ASSERT_TRUE(g->BeginEdit(1, 1));
    g->SetEditText("3.25");
    other->setFocus();
    qb3fdz::test::ProcessEvents();
    EXPECT_FALSE(g->IsEditing());
    EXPECT_EQ(g->GetItemText(1, 1), "3.25");
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(GridTest, TheNotificationMayRebuildTheTable) {
    Build(4, 4);
    grid->Model()->SetInputKind(1, 1, INPUT_DROPLIST);
    grid->Model()->SetList(1, 1, {"a", "b"}, {1, 2});
    int rebuilt = 0;
    QObject::connect(grid.get(), &CGridCtrl::editEnded, grid.get(), [&](int, int) {
        ++rebuilt;
        grid->SetRowCount(0);
        grid->SetColumnCount(0);
        Build(4, 4);
        grid->Model()->SetInputKind(1, 1, INPUT_DROPLIST);
        grid->Model()->SetList(1, 1, {"a", "b"}, {1, 2});
    });
    ASSERT_TRUE(grid->BeginEdit(1, 1));
    grid->SelectListEntry(1);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_FALSE(grid->IsEditing());
    // A table change while an editor is open drops the editor without a notification.
    ASSERT_TRUE(grid->BeginEdit(1, 1));
    grid->SetRowCount(2);
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(rebuilt, 1);
    qb3fdz::test::ProcessEvents();
}

// ---------------------------------------------------------------------------- focus

TEST_F(GridTest, FocusCellChangesAreNotifiedOnce) {
    Build(5, 4);
    QSignalSpy focus(grid.get(), &CGridCtrl::focusCellChanged);
    grid->SetFocusCell(2, 2);
    // Setting the focus to the cell that already has it is no change, so it sends nothing.
    grid->SetFocusCell(2, 2);
    ASSERT_EQ(focus.count(), 1);
    EXPECT_EQ(focus[0][0].toInt(), 2);
    EXPECT_EQ(focus[0][1].toInt(), 2);
    grid->ClickCell(3, 1, Qt::LeftButton);
    ASSERT_EQ(focus.count(), 2);
    EXPECT_EQ(focus[1][0].toInt(), 3);
    grid->ClickCell(0, 2, Qt::RightButton);   // a fixed cell keeps the focus where it is
    EXPECT_EQ(focus.count(), 2);
    EXPECT_EQ(grid->GetFocusRow(), 3);
    // The focus row goes away: the focus is dropped and that is notified too.
    grid->SetRowCount(3);
    ASSERT_EQ(focus.count(), 3);
    EXPECT_EQ(focus[2][0].toInt(), -1);
    EXPECT_EQ(grid->GetFocusRow(), -1);
}

// --------------------------------------------------------------- fixed cells in view

TEST_F(GridTest, FixedRowsAndColumnsStayInViewWhileTheBodyScrolls) {
    Build(40, 14, 70);
    grid->SetFixedRowCount(2);
    Show();
    QTableView* body = Body(*grid);
    const QPoint header = CellPoint(*grid, 1, 5);
    const QPoint side = CellPoint(*grid, 6, 0);
    QWidget* headerView = grid->childAt(header);
    QWidget* sideView = grid->childAt(side);
    ASSERT_NE(headerView, body->viewport());
    ASSERT_NE(sideView, body->viewport());
    const QRect headerGeometry = headerView->parentWidget()->geometry();
    const QRect sideGeometry = sideView->parentWidget()->geometry();

    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
    body->horizontalScrollBar()->setValue(body->horizontalScrollBar()->maximum());
    qb3fdz::test::ProcessEvents();
    ASSERT_GT(body->rowAt(0), 20);
    ASSERT_GT(body->columnAt(0), 5);

    // The fixed rows' header and the fixed columns' view are where they were, and they show
    // the body's columns and rows.
    EXPECT_EQ(headerView->parentWidget()->geometry(), headerGeometry);
    EXPECT_EQ(sideView->parentWidget()->geometry(), sideGeometry);
    auto* top = qobject_cast<GridHeader*>(headerView->parentWidget());
    auto* left = qobject_cast<QTableView*>(sideView->parentWidget());
    ASSERT_NE(top, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(top->RowAt(5), 0);
    EXPECT_EQ(top->RowAt(22 + 5), 1);
    EXPECT_EQ(left->rowAt(5), body->rowAt(5));
    for (int x : {5, body->viewport()->width() / 2, body->viewport()->width() - 5})
        EXPECT_EQ(top->logicalIndexAt(x), body->columnAt(x)) << x;
    EXPECT_EQ(left->columnAt(5), 0);
    // A real click on a header cell still reports the fixed row with the scrolled column.
    QSignalSpy clicks(grid.get(), &CGridCtrl::columnClicked);
    const int shownColumn = body->columnAt(body->viewport()->width() / 2);
    MouseClick(*grid, CellPoint(*grid, 0, shownColumn), Qt::RightButton);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 0);
    EXPECT_EQ(clicks[0][1].toInt(), shownColumn);
    EXPECT_EQ(clicks[0][3].toInt(), int(CLICK_FIXED_ROW));
}

TEST_F(GridTest, ChannelTableOfNinetySixChannelsBuildsAndTogglesAColumn) {
    // The analog page's shape: 97 rows, 21 columns, value, unit and on/off columns.
    grid->resize(900, 600);
    grid->SetRowCount(97);
    grid->SetFixedRowCount(1);
    grid->SetColumnCount(21);
    grid->SetFixedColumnCount(1);
    grid->SetColumnWidth(0, 200);
    for (int c = 1; c < 21; ++c) grid->SetColumnWidth(c, (c % 3 == 0) ? 32 : (c % 3 == 1) ? 68 : 40);
    for (int c = 3; c < 21; c += 3) grid->Model()->SetImage(0, c, IMG_FLAG);
    for (int r = 1; r < 97; ++r) {
        grid->Model()->SetText(r, 0, qb3fdz::Format(GBK("%2d: 通道%d").c_str(), r, r));
        for (int c = 1; c < 21; ++c) {
            if (c % 3 == 0) {
                grid->Model()->SetInputKind(r, c, INPUT_TOGGLE);
                grid->Model()->SetImage(r, c, r == 50 ? IMG_UNAVAILABLE : IMG_OFF);
            } else {
                grid->Model()->SetText(r, c, "0.500");
                grid->Model()->SetInitialText(r, c, "0.500");
                grid->Model()->SetInputKind(r, c, INPUT_EDIT);
            }
        }
    }
    Show();
    ASSERT_EQ(grid->GetRowCount(), 97);
    for (int r = 1; r < 97; ++r) grid->ClickCell(r, 6, Qt::LeftButton);
    for (int r = 1; r < 97; ++r) {
        EXPECT_EQ(grid->GetItemImage(r, 6), r == 50 ? IMG_UNAVAILABLE : IMG_ON) << r;
        EXPECT_EQ(grid->GetItemImage(r, 3), r == 50 ? IMG_UNAVAILABLE : IMG_OFF) << r;
    }
    // The last channel, scrolled into view, answers a real click.
    Body(*grid)->scrollTo(Body(*grid)->model()->index(96, 9));
    qb3fdz::test::ProcessEvents();
    MouseClick(*grid, CellPoint(*grid, 96, 9), Qt::LeftButton);
    EXPECT_EQ(grid->GetItemImage(96, 9), IMG_ON);
    EXPECT_EQ(grid->GetFocusRow(), 96);
}

// ---------------------------------------------------------------- feature switches

// A left-button drag by dx pixels from a point of the grid, with real mouse events.
void Drag(CGridCtrl& g, QPoint from, int dx, int dy = 0) {
    QWidget* target = g.childAt(from);
    ASSERT_NE(target, nullptr);
    const QPoint local = target->mapFrom(&g, from);
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, local);
    QTest::mouseMove(target, local + QPoint(dx, dy));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, local + QPoint(dx, dy));
}

// Column borders in the fixed row are the header's: a drag resizes the column where the page
// allows it, never below the header's minimum, and is no click; row borders never drag.
TEST_F(GridTest, HeaderBordersResizeColumnsWhereAllowed) {
    Build(5, 5);
    Show();
    struct Case {
        const char* name;
        bool allow;
        int column;
        int dx;
        int width;
    };
    const Case cases[] = {
        {"Off", false, 2, 25, 60},          {"Wider", true, 2, 25, 85},
        {"Narrower", true, 2, -20, 40},     {"NeverBelowTheMinimum", true, 2, -100, 4},
        {"FixedColumnInTheCorner", true, 0, 30, 90},
    };
    QTableView* body = Body(*grid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetColumnWidth(c.column, 60);
        grid->SetColumnResize(c.allow);
        const int bodyLeft = body->viewport()->geometry().left();
        QSignalSpy clicks(grid.get(), &CGridCtrl::columnClicked);
        // The column's right border, inside the column.
        const QPoint border = CellPoint(*grid, 0, c.column, 30 - 1);
        QWidget* header = grid->childAt(border)->parentWidget();
        ASSERT_NE(qobject_cast<QHeaderView*>(header), nullptr);
        // Over the border the header shows the resize cursor where a drag resizes.
        QWidget* viewport = grid->childAt(border);
        const QPoint local = viewport->mapFrom(grid.get(), border);
        QMouseEvent hover(QEvent::MouseMove, local, viewport->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &hover);
        EXPECT_EQ(header->cursor().shape(), c.allow ? Qt::SplitHCursor : Qt::ArrowCursor);
        Drag(*grid, border, c.dx);
        EXPECT_EQ(grid->GetColumnWidth(c.column), c.width);
        EXPECT_EQ(clicks.count(), c.allow ? 0 : 1);
        // The body shows the new width: the next column, or the body itself, moved.
        if (c.column < grid->GetFixedColumnCount())
            EXPECT_EQ(body->viewport()->geometry().left(), bodyLeft + c.width - 60);
        else
            EXPECT_EQ(body->columnViewportPosition(c.column + 1) - body->columnViewportPosition(c.column), c.width);
        grid->SetColumnWidth(c.column, 60);
        // Row borders never drag.
        QPoint rowBorder = CellPoint(*grid, 3, 0);
        rowBorder.ry() += 10;
        Drag(*grid, rowBorder, 0, 10);
        EXPECT_EQ(grid->GetRowHeight(3), 22);
    }
    // A double click on a border is no click either; off the borders it clicks the header cell.
    QSignalSpy clicks(grid.get(), &CGridCtrl::columnClicked);
    for (int dx : {30 - 1, 0}) {
        const QPoint p = CellPoint(*grid, 0, 3, dx);
        QWidget* target = grid->childAt(p);
        QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(grid.get(), p));
    }
    EXPECT_EQ(grid->GetColumnWidth(3), 60);
    ASSERT_EQ(clicks.count(), 1);   // the double click off the border
    EXPECT_EQ(clicks[0][1].toInt(), 3);
    EXPECT_EQ(clicks[0][3].toInt(), int(CLICK_FIXED_ROW));
    // A page's own widths are not held to the drag's minimum.
    grid->SetColumnWidth(2, 2);
    EXPECT_EQ(grid->GetColumnWidth(2), 2);
    EXPECT_EQ(body->columnWidth(2), 2);
}

TEST_F(GridTest, FixedRowCellsShowTheirOwnToolTipsAsBodyCellsDo) {
    Build(4, 4);
    Show();
    for (const auto& [row, column] : {std::pair{0, 2}, std::pair{2, 2}}) {
        SCOPED_TRACE(row);
        const QString tip = QString("tip %1").arg(row);
        grid->Model()->SetToolTip(row, column, qb3fdz::FromQt(tip));
        const QPoint p = CellPoint(*grid, row, column);
        QWidget* viewport = grid->childAt(p);
        ASSERT_NE(viewport, nullptr);
        QHelpEvent help(QEvent::ToolTip, viewport->mapFrom(grid.get(), p), grid->mapToGlobal(p));
        QApplication::sendEvent(viewport, &help);
        EXPECT_EQ(QToolTip::text(), tip);
        QToolTip::hideText();
    }
}

// --------------------------------------------------------------------------- drawing

// A one-line text wider than its cell and not cut with an ellipsis stays inside the cell, and
// the cell's mark is still drawn over it.
TEST_F(GridTest, AWideTextStaysInItsCellUnderItsMark) {
    Build(3, 4);
    // Right-aligned, so that it would run over the cell to its left, which is painted first.
    grid->Model()->SetText(1, 2, std::string(40, 'W'));
    grid->Model()->SetFormat(1, 2, FMT_RIGHT | FMT_VCENTER | FMT_SINGLELINE);
    grid->Model()->SetForeground(1, 2, RGBColour(0, 0, 255));
    grid->Model()->SetFlag(1, 2, qb3fdz::grid::ModifiedRole, true);
    Show();
    const QImage image = grid->grab().toImage();
    const auto count = [&](const QRect& r, QColor colour, int tolerance) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                n += std::abs(p.red() - colour.red()) <= tolerance && std::abs(p.green() - colour.green()) <= tolerance &&
                     std::abs(p.blue() - colour.blue()) <= tolerance;
            }
        return n;
    };
    const auto rectOf = [&](int column) {
        const QPoint centre = CellPoint(*grid, 1, column);
        return QRect(centre.x() - grid->GetColumnWidth(column) / 2, centre.y() - grid->GetRowHeight(1) / 2,
                     grid->GetColumnWidth(column), grid->GetRowHeight(1));
    };
    const QRect own = rectOf(2);
    EXPECT_GT(count(own, QColor(0, 0, 255), 60), 10);
    EXPECT_EQ(count(rectOf(1), QColor(0, 0, 255), 60), 0);
    EXPECT_GE(count(QRect(own.right() - 8, own.top(), 8, 6), QColor(220, 0, 0), 0), 10);
}

TEST_F(GridTest, DrawsCornerTextImagesColoursAndTheModifiedMark) {
    Build(4, 4);
    grid->SetFixedBkColour(RGBColour(166, 196, 236));
    grid->SetFixedTextColour(RGBColour(0, 0, 255));
    grid->SetTextBkColour(RGBColour(255, 255, 255));
    grid->Model()->SetText(0, 0, "WWWW");
    grid->Model()->SetImage(0, 2, IMG_FLAG);
    grid->Model()->SetFormat(0, 2, FMT_CENTER | FMT_VCENTER | FMT_SINGLELINE);
    grid->Model()->SetImage(2, 2, IMG_ON);
    grid->Model()->SetText(2, 2, "");
    grid->Model()->SetBackground(1, 3, COLOUR_GREY_CELL);
    grid->Model()->SetText(1, 3, "");
    grid->Model()->SetFlag(2, 1, qb3fdz::grid::ModifiedRole, true);
    grid->Model()->SetFlag(3, 2, CompareMarkRole, true);
    grid->Model()->SetFlag(3, 3, LintMarkRole, true);
    Show();
    // The fixed row repaints a cell that changes once shown.
    grid->Model()->SetImage(0, 3, IMG_FLAG);
    qb3fdz::test::ProcessEvents();
    const QImage image = grid->grab().toImage();
    const auto cellRect = [&](int r, int c) {
        const QPoint centre = CellPoint(*grid, r, c);
        return QRect(centre.x() - grid->GetColumnWidth(c) / 2, centre.y() - grid->GetRowHeight(r) / 2,
                     grid->GetColumnWidth(c), grid->GetRowHeight(r));
    };
    const auto count = [&](const QRect& r, QColor colour, int tolerance = 0) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (std::abs(p.red() - colour.red()) <= tolerance && std::abs(p.green() - colour.green()) <= tolerance &&
                    std::abs(p.blue() - colour.blue()) <= tolerance)
                    ++n;
            }
        return n;
    };
    // The corner cell shows its text in the fixed text colour on the fixed background.
    EXPECT_GT(count(cellRect(0, 0), QColor(0, 0, 255), 60), 10);
    EXPECT_GT(count(cellRect(0, 0), QColor(166, 196, 236)), 100);
    // Images of the image list: the flag on the header, the ticked box in the body.
    EXPECT_GE(count(cellRect(0, 2), QColor(250, 0, 250)), 16 * 16);
    EXPECT_GE(count(cellRect(0, 3), QColor(250, 0, 250)), 16 * 16);
    EXPECT_GE(count(cellRect(2, 2), QColor(0, 160, 0)), 16 * 16);
    EXPECT_GT(count(cellRect(1, 3), QColor(225, 225, 225)), 40 * 15);
    // The modified mark: red in the top-right corner of that cell only.
    const QRect marked = cellRect(2, 1);
    const QRect corner(marked.right() - 8, marked.top(), 8, 6);
    EXPECT_GE(count(corner, QColor(220, 0, 0)), 10);
    const QRect plain = cellRect(3, 1);
    EXPECT_EQ(count(QRect(plain.right() - 8, plain.top(), 8, 6), QColor(220, 0, 0)), 0);
    // The compare mark: blue in the top-left corner; the warning: yellow in the bottom-left.
    const QRect compared = cellRect(3, 2), warned = cellRect(3, 3);
    EXPECT_GE(count(QRect(compared.left(), compared.top(), 6, 6), QColor(0, 0, 230)), 10);
    EXPECT_EQ(count(QRect(warned.left(), warned.top(), 6, 6), QColor(0, 0, 230)), 0);
    EXPECT_GE(count(QRect(warned.left(), warned.bottom() - 6, 6, 6), QColor(240, 200, 0)), 10);
    EXPECT_EQ(count(QRect(compared.left(), compared.bottom() - 6, 6, 6), QColor(240, 200, 0)), 0);
}

}  // namespace
