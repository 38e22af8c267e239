// The document's commands over the whole record and over the active page.
#include <QDialog>
#include <gtest/gtest.h>

#include "grid/GridModel.h"
#include "printing/PrintJob.h"
#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SmallSettings(file));
        w = test::OpenWindow(file);
        ASSERT_NE(w.frame, nullptr);
        ASSERT_TRUE(qobject_cast<CFVAnalog*>(w.frame->ActivePage()));
        grid = w.frame->ActivePage()->Grid();
        doc = w.frame->Document();
    }
    void TearDown() override { test::CloseAnyWindow(); }
    std::string IaText() { return grid->GetItemText(kIaRow, CFVAnalog::ValueColumn(0)); }
    float WorkingIa() { return doc->WorkingFile()->FDZFile()->AC[kIaChannel].fVal[0]; }
    WORD WorkingIaMskb() { return doc->WorkingFile()->FDZFile()->AC[kIaChannel].MSKB; }

    CQB3FDZFile file;
    test::OpenedWindow w;
    CGridCtrl* grid = nullptr;
    CDZDoc* doc = nullptr;
};

}  // namespace

// The three button-bar commands: the question, and whether the page's unsaved edit survives.
TEST_F(CommandsTest, WholeRecordCommands) {
    struct Case {
        int command;
        const char* question;
        const char* shownAfterYes;   // the edited cell after the command
        float storedAfterYes;        // the working record's value after the command
        WORD mskbAfterYes;
    } cases[] = {
        // Defaults replace what the page showed: the unsaved 0.700 is gone (0.1 x 5 A).
        {ID_BUTTON_DEFAULT_ALL, "是否将所有有效的定值项全部还原成出厂默认定值？", "0.500", 0.5f, 0x0000},
        // The switch commands save the page first: the edit is kept.
        {ID_BUTTON_EMPTY_ALL, "是否将所有有效的定值项全部屏蔽(不判启动)？", "0.700", 0.7f, 0x0000},
        {ID_BUTTON_ENABLE_ALL, "是否将所有有效的定值项全部启用(判启动)？", "0.700", 0.7f, 0x0F0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        doc->WorkingFile()->FDZFile()->AC[kIaChannel].fVal[0] = 0.2f;
        doc->WorkingFile()->FDZFile()->AC[kIaChannel].MSKB = 0;
        w.frame->ActivePage()->FillValues();
        grid->CommitEdit(kIaRow, CFVAnalog::ValueColumn(0), "0.700");

        test::ScriptedMessageBoxes boxes;
        boxes.Answer(IDNO);
        w.frame->Action(c.command)->trigger();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Text(0), c.question);
        EXPECT_EQ(boxes.Calls()[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
        EXPECT_EQ(IaText(), "0.700");            // No: nothing changed, nothing saved
        EXPECT_FLOAT_EQ(WorkingIa(), 0.2f);

        boxes.Answer(IDYES);
        w.frame->Action(c.command)->trigger();
        EXPECT_EQ(boxes.Count(), 2);
        EXPECT_EQ(IaText(), c.shownAfterYes);
        EXPECT_FLOAT_EQ(WorkingIa(), c.storedAfterYes);
        EXPECT_EQ(WorkingIaMskb() & 0x0F0F, c.mskbAfterYes);
        EXPECT_EQ(grid->GetItemImage(kIaRow, CFVAnalog::SwitchColumn(0)), c.mskbAfterYes ? 1 : 0);
    }
}

// The record commands run from another tab: the analog page is hidden then, and saving every
// page (as printing all does) must not write its old cells over what the command made.
TEST_F(CommandsTest, WholeRecordCommandsLeaveNoHiddenPageBehind) {
    struct Case {
        int command;
        float stored;   // the working record after the command
        WORD mskb;
    } cases[] = {
        {ID_BUTTON_DEFAULT_ALL, 0.5f, 0x0000},
        {ID_BUTTON_EMPTY_ALL, 0.7f, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        w.frame->SwitchToPage(1);
        doc->WorkingFile()->FDZFile()->AC[kIaChannel].MSKB = c.command == ID_BUTTON_EMPTY_ALL ? 0x0001 : 0;
        w.frame->ActivePage()->FillValues();
        grid->CommitEdit(kIaRow, CFVAnalog::ValueColumn(0), "0.700");
        w.frame->SwitchToPage(0);   // the analog page saves as it is left
        ASSERT_EQ(w.frame->CurrentPage(), 0);

        test::ScriptedMessageBoxes boxes;
        boxes.Answer(IDYES);
        w.frame->Action(c.command)->trigger();
        EXPECT_FLOAT_EQ(WorkingIa(), c.stored);
        EXPECT_EQ(WorkingIaMskb() & 0x0F0F, c.mskb);
        ASSERT_TRUE(w.frame->ActivePage()->SavePagesForPrint(true));
        EXPECT_FLOAT_EQ(WorkingIa(), c.stored);
        EXPECT_EQ(WorkingIaMskb() & 0x0F0F, c.mskb);
        EXPECT_EQ(boxes.Count(), 1);
    }
}

TEST_F(CommandsTest, SwitchCommandsStopWhenThePageRefusesToSave) {
    grid->Model()->SetImage(kIaRow, CFVAnalog::SwitchColumn(0), 1);
    grid->CommitEdit(kIaRow, CFVAnalog::ValueColumn(0), "0.09");   // below 0.1 for 5 A
    const WORD before = WorkingIaMskb();
    test::ScriptedMessageBoxes boxes;
    boxes.Answer({IDYES, IDOK});
    w.frame->Action(ID_BUTTON_ENABLE_ALL)->trigger();
    ASSERT_EQ(boxes.Count(), 2);                 // the question, then the page's refusal
    EXPECT_TRUE(boxes.Saw("0.0900"));
    EXPECT_EQ(WorkingIaMskb(), before);          // Enable did not run
    // The standard settings dialog is not opened either.
    bool opened = false;
    test::ScriptedDialogs dialogs([&](QDialog&) { opened = true; return int(QDialog::Accepted); });
    w.frame->Action(ID_STANDARD_SETTINGS)->trigger();
    EXPECT_FALSE(opened);
}

TEST_F(CommandsTest, StandardSettingsRefillsThePageOnlyAfterOk) {
    int runs = 0;
    test::ScriptedDialogs dialogs([&](QDialog& dialog) {
        ++runs;
        // The dialog works on the working copy; here it changes a value as OK would.
        doc->WorkingFile()->FDZFile()->AC[kIaChannel].fVal[0] = runs == 1 ? 0.3f : 0.4f;
        (void)dialog;
        return runs == 1 ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
    const std::string shown = IaText();
    w.frame->Action(ID_STANDARD_SETTINGS)->trigger();
    EXPECT_EQ(IaText(), shown);                  // Cancel: the page is not refilled
    w.frame->Action(ID_STANDARD_SETTINGS)->trigger();
    EXPECT_EQ(IaText(), "0.400");
    EXPECT_EQ(runs, 2);
}

TEST_F(CommandsTest, PageCommandsActOnTheActivePage) {
    const int sw = CFVAnalog::SwitchColumn(0);
    w.frame->Action(ID_SET_ALL)->trigger();
    EXPECT_EQ(grid->GetItemImage(kIaRow, sw), 1);
    EXPECT_EQ(grid->GetItemImage(1, sw), 1);
    w.frame->Action(ID_CLEAR_ALL)->trigger();
    EXPECT_EQ(grid->GetItemImage(kIaRow, sw), 0);
    // Page defaults: DefaultAC on the working copy, shown with modified marks.
    const int v = CFVAnalog::ValueColumn(0);
    w.frame->Action(ID_PAGE_DEFAULTS)->trigger();
    EXPECT_EQ(IaText(), "0.500");
    EXPECT_TRUE(grid->IsItemModified(kIaRow, v));
    EXPECT_FLOAT_EQ(WorkingIa(), 0.5f);
}
