// Undo and redo of the settings window: every kind of change is one named step, undoing
// restores the window to the byte, a step of another page brings that page to the front, and
// undoing back to the opening state writes the same bytes on Apply.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "grid/GridModel.h"
#include "shell/UndoSteps.h"
#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {

// Fixture with the settings window open on a sample that has first been saved into the temporary
// directory and loaded back, so a file exists whose bytes can be compared. The frame, doc and grid
// pointers belong to the window and are of use only until TearDown closes it.
class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::LoadSample(host));
        ASSERT_TRUE(SaveAndReload(host, dir, "station"));
        w = test::OpenWindow(host);
        ASSERT_NE(w.frame, nullptr);
        frame = w.frame;
        doc = frame->Document();
        ASSERT_EQ(frame->CurrentPage(), 1);   // the analog page
        grid = frame->ActivePage()->Grid();
    }
    void TearDown() override { test::CloseAnyWindow(); }
    QByteArray FileBytes() {
        QFile f(QString::fromStdString(host.GetFileName()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::string UndoText() { return doc->UndoStack()->undoText().toStdString(); }
    // Looks through the grids of all pages, so a mark left on a page that is not in front counts
    // too.
    bool AnyModified() {
        for (int p = 0; p < frame->PageCount(); ++p) {
            CGridCtrl* g = frame->Page(p)->Grid();
            for (int r = 0; r < g->GetRowCount(); ++r)
                for (int c = 0; c < g->GetColumnCount(); ++c)
                    if (g->IsItemModified(r, c)) return true;
        }
        return false;
    }

    QTemporaryDir dir;
    CQB3FDZFile host;
    test::OpenedWindow w;
    CDZFrame* frame = nullptr;
    CDZDoc* doc = nullptr;
    CGridCtrl* grid = nullptr;
};

}  // namespace

TEST_F(UndoTest, EveryKindOfChangeIsOneNamedStepThatUndoesAndRedoesExactly) {
    const int v = CFVAnalog::ValueColumn(0), s = CFVAnalog::SwitchColumn(0);
    // Both 退出 cases below need the switch to be on at the start; from off, a toggle would switch
    // it on instead.
    ASSERT_EQ(grid->GetItemImage(1, s), grid::IMG_ON);
    test::ScriptedMessageBoxes boxes;
    test::ScriptedDialogs dialogs([&](QDialog&) {
        doc->WorkingFile()->FDZFile()->AC[0].fVal[0] = 4.25f;   // as the dialog's OK would
        return int(QDialog::Accepted);
    });
    // A copy by value taken before any change, so it differs from the opening record in
    // AC[0].fVal[1] alone and the steps below do not alter it.
    QB3_FDZ imported = *doc->WorkingFile()->FDZFile();
    imported.AC[0].fVal[1] = 70.5f;
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"修改 Ⅰ母Ua 突变量", [&] { grid->CommitEdit(1, v, "3.5"); }},
        {"退出 Ⅰ母Ua 突变量", [&] { grid->ClickCell(1, s, Qt::LeftButton); }},
        {"退出 Ⅰ母Ua 突变量", [&] { grid->Model()->ToggleCell(1, s); }},   // Space: no click
        {"全部投入 突变量", [&] { grid->ClickCell(0, s, Qt::RightButton); }},
        {"还原成出厂默认定值", [&] { frame->Action(ID_PAGE_DEFAULTS)->trigger(); }},
        {"全部设置", [&] { frame->Action(ID_SET_ALL)->trigger(); }},
        {"全部清除", [&] { frame->Action(ID_CLEAR_ALL)->trigger(); }},
        {"全部设为默认定值", [&] { boxes.Answer(IDYES); frame->Action(ID_BUTTON_DEFAULT_ALL)->trigger(); }},
        {"屏蔽所有定值", [&] { boxes.Answer(IDYES); frame->Action(ID_BUTTON_EMPTY_ALL)->trigger(); }},
        {"启用所有定值", [&] { boxes.Answer(IDYES); frame->Action(ID_BUTTON_ENABLE_ALL)->trigger(); }},
        {"设置标准定值", [&] { frame->Action(ID_STANDARD_SETTINGS)->trigger(); }},
        {"导入 定值.csv", [&] { EXPECT_TRUE(doc->ApplyRecordAsUndoStep(imported, GBK("导入 定值.csv"))); }},
    };
    // Each round does change, undo, redo, undo, so every case starts from the opening state and
    // the same stack index. The step left over for redo is dropped when the next case pushes its
    // own.
    for (const auto& c : cases) {
        const WindowStatePtr before = CaptureWindow(*doc);
        const int index = doc->UndoStack()->index();
        c.change();
        EXPECT_EQ(doc->UndoStack()->index(), index + 1) << c.name;
        EXPECT_EQ(UndoText(), c.name);
        const WindowStatePtr after = CaptureWindow(*doc);
        // A change without effect would pass both comparisons that follow, so it is ruled out
        // here.
        EXPECT_FALSE(after->SameAs(*before)) << c.name;
        frame->Action(ID_UNDO)->trigger();
        EXPECT_TRUE(CaptureWindow(*doc)->SameAs(*before)) << c.name;   // the record to the byte, every table
        frame->Action(ID_REDO)->trigger();
        EXPECT_TRUE(CaptureWindow(*doc)->SameAs(*after)) << c.name;
        frame->Action(ID_UNDO)->trigger();
    }
    EXPECT_FALSE(AnyModified());
    // The imported record marks what it changed.
    ASSERT_TRUE(doc->ApplyRecordAsUndoStep(imported, GBK("导入 定值.csv")));
    // Row 0 is the header, so row 1 shows AC[0]. Only fVal[1] was given a new value, which is why
    // its column is marked and the column of fVal[0] is not.
    EXPECT_TRUE(grid->IsItemModified(1, CFVAnalog::ValueColumn(1)));
    EXPECT_FALSE(grid->IsItemModified(1, v));
    EXPECT_EQ(doc->WorkingFile()->FDZFile()->AC[0].fVal[1], 70.5f);
}

TEST_F(UndoTest, StepsAreNamedInTheMenuAndToolbarAndUndoingOnAnotherPageBringsItBack) {
    const int v = CFVAnalog::ValueColumn(0);
    QAction* undo = frame->Action(ID_UNDO);
    QAction* redo = frame->Action(ID_REDO);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text().toStdString(), "撤销(&U)");
    const QByteArray opened = FileBytes();

    grid->CommitEdit(1, v, "3.5");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text().toStdString(), "撤销(&U) 修改 Ⅰ母Ua 突变量");
    EXPECT_EQ(undo->toolTip().toStdString(), "撤销 修改 Ⅰ母Ua 突变量");
    // A toggle on the transformer page, then the control page in front.
    frame->SwitchToPage(2);
    CGridCtrl* trm = frame->ActivePage()->Grid();
    const int image = trm->GetItemImage(1, 3);
    trm->ClickCell(1, 3, Qt::LeftButton);
    ASSERT_NE(trm->GetItemImage(1, 3), image);
    frame->SwitchToPage(0);

    // Ctrl+Z through the window's shortcut: the transformer page comes to the front.
    QApplication::setActiveWindow(frame);
    QTest::keyClick(frame->ActivePage()->Grid()->View(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(frame->CurrentPage(), 2);
    EXPECT_EQ(trm->GetItemImage(1, 3), image);
    EXPECT_EQ(redo->text().toStdString().rfind("重做(&R) ", 0), 0u) << redo->text().toStdString();
    undo->trigger();
    EXPECT_EQ(frame->CurrentPage(), 1);
    EXPECT_NE(grid->GetItemText(1, v), "3.500");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(AnyModified());
    // Ctrl+Y and Ctrl+Shift+Z redo.
    QTest::keyClick(grid->View(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(grid->GetItemText(1, v), "3.500");
    EXPECT_TRUE(grid->IsItemModified(1, v));
    QTest::keyClick(grid->View(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(frame->CurrentPage(), 2);
    undo->trigger();
    undo->trigger();

    // Back at the opening state: Apply writes the bytes the file had.
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    frame->Action(ID_APPLY)->trigger();
    test::ProcessEvents();
    EXPECT_EQ(FileBytes(), opened);
}

// A capture of the window shares the states of the pages that did not change: after each kind
// of change, on any page and across switches, undo and redo, every page's shared state is
// exactly what a fresh look at it gives, and a page nobody touched keeps its state.
TEST_F(UndoTest, ACaptureSharesOnlyThePagesThatDidNotChange) {
    const int v = CFVAnalog::ValueColumn(0), s = CFVAnalog::SwitchColumn(0);
    const auto checkAll = [&](const char* step) {
        for (int p = 0; p < frame->PageCount(); ++p)
            EXPECT_EQ(*frame->Page(p)->SharedState(), frame->Page(p)->CaptureState()) << step << " page " << p;
    };
    const std::shared_ptr<const PageState> control = frame->Page(0)->SharedState();
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"edit", [&] { grid->CommitEdit(1, v, "3.5"); }},
        {"toggle", [&] { grid->Model()->ToggleCell(1, s); }},
        {"switch", [&] { frame->SwitchToPage(2); }},
        {"transformer toggle", [&] { frame->ActivePage()->Grid()->ClickCell(1, 3, Qt::LeftButton); }},
        {"switch back", [&] { frame->SwitchToPage(1); }},
        {"edit inside a batch", [&] {
             grid::GridBatch batch(grid->Model());
             grid->Model()->SetText(2, v, "7.25");
             checkAll("inside the batch");
         }},
        {"undo", [&] { doc->Undo(); }},
        {"undo on the other page", [&] { doc->Undo(); }},
        {"redo", [&] { doc->Redo(); }},
        {"fill of every page", [&] { doc->FillAllViews(); }},
    };
    for (const auto& step : steps) {
        step.change();
        checkAll(step.name);
    }
    EXPECT_EQ(frame->Page(0)->SharedState(), control);   // the control page was never changed
}

// Consecutive changes of one cell are one step, compared by the record's bytes once the page
// is saved: an edit typed three times undoes at once, a switch toggled twice is no step and
// saves the very bytes the record had; a change of another cell in between keeps them apart.
TEST_F(UndoTest, ConsecutiveChangesOfOneCellAreOneStep) {
    const int v = CFVAnalog::ValueColumn(0), s = CFVAnalog::SwitchColumn(0);
    const auto savedRecord = [&] {
        EXPECT_TRUE(frame->ActivePage()->Save());
        const auto* bytes = reinterpret_cast<const char*>(doc->WorkingFile()->FDZFile());
        return QByteArray(bytes, int(sizeof(QB3_FDZ)));
    };
    const QByteArray opened = savedRecord();
    doc->RebaseUndo();
    const int start = doc->UndoStack()->index();

    grid->CommitEdit(1, v, "3");
    grid->CommitEdit(1, v, "3.5");
    grid->CommitEdit(1, v, "3.75");
    EXPECT_EQ(doc->UndoStack()->index(), start + 1);
    EXPECT_EQ(UndoText(), "修改 Ⅰ母Ua 突变量");
    const QByteArray edited = savedRecord();
    EXPECT_NE(edited, opened);
    doc->Undo();
    EXPECT_EQ(savedRecord(), opened);
    doc->Redo();
    EXPECT_EQ(savedRecord(), edited);
    doc->Undo();
    doc->RebaseUndo();

    grid->Model()->ToggleCell(1, s);
    EXPECT_EQ(doc->UndoStack()->index(), start + 1);
    grid->Model()->ToggleCell(1, s);
    EXPECT_EQ(doc->UndoStack()->index(), start);   // back where it started: no step
    EXPECT_FALSE(AnyModified());
    EXPECT_EQ(savedRecord(), opened);
    doc->RebaseUndo();

    grid->CommitEdit(1, v, "3.5");
    grid->CommitEdit(2, v, "4.5");
    grid->CommitEdit(1, v, "3.25");
    EXPECT_EQ(doc->UndoStack()->index(), start + 3);
    doc->Undo();
    EXPECT_EQ(grid->GetItemText(1, v), "3.500");

    // A number that the cell shows with the text it had is a step too, undone to the byte.
    const QByteArray before = savedRecord();
    doc->RebaseUndo();
    grid->CommitEdit(1, v, "3.5004");
    EXPECT_EQ(grid->GetItemText(1, v), "3.500");
    EXPECT_EQ(doc->UndoStack()->index(), start + 3);
    EXPECT_EQ(UndoText(), "修改 Ⅰ母Ua 突变量");
    const QByteArray typed = savedRecord();
    EXPECT_NE(typed, before);
    doc->Undo();
    EXPECT_EQ(savedRecord(), before);
    doc->Redo();
    EXPECT_EQ(savedRecord(), typed);
}

// Uses two gestures that make a step in an editable window, a click on a switch and a right click
// on its header, and expects the stack to stay empty.
TEST(UndoViewOnly, AViewOnlyWindowHasNoUndo) {
    CQB3FDZFile file;
    ASSERT_TRUE(test::LoadSample(file));
    auto w = test::OpenWindow(file, true);
    ASSERT_NE(w.frame, nullptr);
    CGridCtrl* grid = w.frame->ActivePage()->Grid();
    grid->ClickCell(1, CFVAnalog::SwitchColumn(0), Qt::LeftButton);
    grid->ClickCell(0, CFVAnalog::SwitchColumn(0), Qt::RightButton);
    EXPECT_EQ(w.frame->Document()->UndoStack()->count(), 0);
    EXPECT_FALSE(w.frame->Action(ID_UNDO)->isEnabled());
    EXPECT_FALSE(w.frame->Action(ID_REDO)->isEnabled());
    QB3_FDZ record = *w.frame->Document()->WorkingFile()->FDZFile();
    EXPECT_FALSE(w.frame->Document()->ApplyRecordAsUndoStep(record, "x"));
    // No fixture does this here; the window has to go before the local file does.
    test::CloseAnyWindow();
}
