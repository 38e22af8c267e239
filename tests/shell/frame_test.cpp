// The settings window: menus, accelerators, bars, tabs and switching, alignment, the help
// dock, the about box.
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

#include "grid/GridModel.h"
#include "shell/DocTemplate.h"
#include "shell/HelpBar.h"
#include "shell_fixtures.h"
#include "ui/Settings.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {

// Opens a window on the sample settings for every test. A fatal failure in SetUp skips the test
// body, so the tests may use frame without checking it for null.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::LoadSample(file));
        w = test::OpenWindow(file);
        ASSERT_NE(w.frame, nullptr);
        frame = w.frame;
    }
    // Runs after failed tests too, so the next one starts without a window. One test closes the
    // window itself, so CloseAnyWindow is then called with none open.
    void TearDown() override { test::CloseAnyWindow(); }
    // The settings handed to OpenWindow. Edits made in the window are looked up in the document's
    // WorkingFile, not here.
    CQB3FDZFile file;
    test::OpenedWindow w;
    // Does not own the window; it must not be used once CloseAnyWindow has run.
    CDZFrame* frame = nullptr;
};

// "text|id" of every item of a menu; separators as "-".
std::vector<std::string> Items(QMenu* menu) {
    std::vector<std::string> out;
    // The command id is kept in the action's data. An action without data yields 0, which is why
    // some entries of the expected lists end in "|0".
    for (QAction* a : menu->actions())
        out.push_back(a->isSeparator() ? "-" : a->text().toStdString() + "|" + std::to_string(a->data().toInt()));
    return out;
}

}  // namespace

TEST_F(FrameTest, MenuOfTheWindow) {
    const QList<QAction*> menus = frame->menuBar()->actions();
    // Stops the test here if a menu is missing, since the lines below index the list without a
    // check.
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text().toStdString(), "文件(&F)");
    EXPECT_EQ(menus[1]->text().toStdString(), "定值(&D)");
    EXPECT_EQ(menus[2]->text().toStdString(), "定值单(&O)");
    EXPECT_EQ(menus[3]->text().toStdString(), "帮助(&H)");
    EXPECT_EQ(Items(menus[0]->menu()),
              (std::vector<std::string>{"打印当前表格(&P)|57607", "预览当前表格(&V)...|57609", "打印所有内容(&T)|62780",
                                        "预览所有内容...|62782", "打印设置(&S)...|57606", "-", "导出定值(&E)...|62800",
                                        "导入定值(&I)...|62801", "-", "退出(&X)|62778"}));
    // The vectors are compared as a whole, so the order of the items and the places of the
    // separators count as well as the texts.
    EXPECT_EQ(Items(menus[1]->menu()),
              (std::vector<std::string>{"撤销(&U)|57643", "重做(&R)|57644", "-",
                                        "设置标准定值(&T)|62788", "还原成出厂默认定值(&D)|62773", "全部设置(&A)|62775",
                                        "全部清除(&C)|62776", "定值修改记录(&L)...|62790", "-", "与定值文件比较(&M)...|62791", "清除比较标记|62792",
                                        "下一处差异|0", "上一处差异|0", "下一处警告|0", "上一处警告|0", "差异和警告列表|0", "-",
                                        "设置定值到前置机(&S)|62777"}));
    EXPECT_EQ(Items(menus[2]->menu()),
              (std::vector<std::string>{"按定值单执行(&E)...|62810", "定值单记录(&R)...|62811"}));
    EXPECT_EQ(Items(menus[3]->menu()), (std::vector<std::string>{"关于(&A)...|62779", "即时帮助(F1)|62783"}));
}

TEST_F(FrameTest, AcceleratorsToolbarButtonBarAndPrompts) {
    const std::pair<int, const char*> keys[] = {
        {ID_SECOND_TABLE, "Alt+3"}, {ID_SET_ALL, "Ctrl+Alt+A"}, {ID_CLEAR_ALL, "Ctrl+Alt+C"},
        {ID_PAGE_DEFAULTS, "Ctrl+Alt+D"}, {ID_FILE_PRINT, "Ctrl+Alt+P"}, {ID_INSTANT_HELP, "Ctrl+Alt+F1"},
        {ID_APPLY, "Ctrl+Alt+F5"},
    };
    // An action can carry several shortcuts, so the key is looked for in the whole list. The first
    // one in the list is what shortcut() returns and what a menu shows.
    for (const auto& [id, key] : keys) EXPECT_TRUE(frame->Action(id)->shortcuts().contains(QKeySequence(key))) << id;
    // Qt fires a shortcut only for an action that has been added to a widget, so the frame itself
    // must hold this one for its key to work.
    EXPECT_TRUE(frame->actions().contains(frame->Action(ID_SECOND_TABLE)));
    EXPECT_TRUE(frame->Action(ID_INSTANT_HELP)->shortcuts().contains(QKeySequence(Qt::Key_F1)));
    // Ctrl+Alt+Fn switches consoles on X: the menus show Ctrl+Shift+Fn, the key that arrives.
    EXPECT_EQ(frame->Action(ID_APPLY)->shortcut(), QKeySequence("Ctrl+Shift+F5"));
    EXPECT_EQ(frame->Action(ID_INSTANT_HELP)->shortcut(), QKeySequence("Ctrl+Shift+F1"));

    std::vector<int> tools;
    // Separators are written as 0 to keep their places in the comparison.
    for (QAction* a : frame->ToolBar()->actions()) tools.push_back(a->isSeparator() ? 0 : a->data().toInt());
    EXPECT_EQ(tools, (std::vector<int>{57607, 0, 62773, 62775, 62776, 62777, 62791, 0, 57643, 57644}));
    for (QAction* a : frame->ToolBar()->actions()) {
        // A separator has no icon and would fail the check.
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->data().toInt();
        }
    }

    std::vector<std::string> buttons;
    for (QAction* a : frame->ButtonBar()->actions())
        buttons.push_back(a->text().toStdString() + "|" + std::to_string(a->data().toInt()));
    EXPECT_EQ(buttons, (std::vector<std::string>{"全部设为默认定值|6232", "屏蔽所有定值|6233", "启用所有定值|6234",
                                                 "设置定值|6231"}));

    // Each entry is the id, the status bar prompt and the tool tip. They are checked separately
    // because they can differ, as with the printer setup of 57606.
    const std::tuple<int, const char*, const char*> prompts[] = {
        {57606, "设置当前使用的打印机及参数", "打印设置"}, {57607, "打印当前表格", "打印当前表格"},
        {57609, "预览当前表格", "预览当前表格"}, {62778, "退出", "退出"}, {62779, "关于", "关于"},
        {62780, "打印所有表格", "打印所有表格"}, {62782, "预览所有打印内容", "预览所有打印内容"},
        {62783, "即时帮助", "即时帮助"},
    };
    for (const auto& [id, prompt, tip] : prompts) {
        EXPECT_EQ(frame->Action(id)->statusTip().toStdString(), prompt) << id;
        EXPECT_EQ(frame->Action(id)->toolTip().toStdString(), tip) << id;
    }
    // Toolbar buttons without a prompt show their menu text without the marker.
    EXPECT_EQ(frame->Action(ID_APPLY)->toolTip().toStdString(), "设置定值到前置机");
    EXPECT_EQ(frame->Action(ID_PAGE_DEFAULTS)->toolTip().toStdString(), "还原成出厂默认定值");
    EXPECT_EQ(frame->Action(ID_SET_ALL)->toolTip().toStdString(), "全部设置");
    // The prompt reaches the status bar's first pane.
    frame->Action(ID_FILE_PRINT)->showStatusText(frame);
    // showStatusText sends a status tip event to the frame, which the main window passes to its
    // status bar at once, so no events need processing first.
    EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), "打印当前表格");
}

TEST_F(FrameTest, TabsFollowThePagesAndTheWindowOpensOnTheAnalogPage) {
    QTabBar* tabs = frame->TabBar();
    ASSERT_EQ(tabs->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(tabs->tabIcon(i).isNull());
    EXPECT_EQ(frame->CurrentPage(), 1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    // The pages exist side by side and a switch changes which one is visible. Page objects can
    // therefore be kept and compared across switches.
    EXPECT_EQ(frame->ActivePage(), frame->Page(1));
    EXPECT_TRUE(frame->Page(1)->isVisible());
    EXPECT_FALSE(frame->Page(0)->isVisible());
    // With three pages, 3 is one past the end. Both ends give null instead of reading outside the
    // list.
    EXPECT_EQ(frame->Page(3), nullptr);
    EXPECT_EQ(frame->Page(-1), nullptr);
}

TEST_F(FrameTest, SwitchingSavesTheOldPageAndShowsTheNewOneInItsPlace) {
    // An edit on the analog page reaches the working copy when the tab is left.
    CGridCtrl* analog = frame->Page(1)->Grid();
    // Row 0 is the header, so grid row 1 is channel 0. The text typed here is therefore looked for
    // in AC[0], in its value 1.
    const int row = 1, column = CFVAnalog::ValueColumn(1);
    ASSERT_GT(analog->GetItemInputKind(row, column), 0);
    // This changes the text of the grid cell; the working copy gets the number when the switch
    // saves the page.
    analog->CommitEdit(row, column, "99.5");
    // Changing the index makes the tab bar send its change signal, so the switch starts from the
    // tab bar and not from SwitchToPage.
    frame->TabBar()->setCurrentIndex(2);   // the user's click on the tab
    EXPECT_EQ(frame->CurrentPage(), 2);
    EXPECT_FLOAT_EQ(frame->Document()->WorkingFile()->FDZFile()->AC[0].fVal[1], 99.5f);
    EXPECT_TRUE(frame->Page(2)->isVisible());
    EXPECT_FALSE(frame->Page(1)->isVisible());
    // The hidden page must have the same rectangle, or the content would jump when the user goes
    // from tab to tab.
    EXPECT_EQ(frame->Page(2)->geometry(), frame->Page(1)->geometry());
    EXPECT_EQ(Utf8(frame->HelpView()->Title()), "主变纵向差动");
    frame->SwitchToPage(0);
    EXPECT_EQ(frame->CurrentPage(), 0);
    EXPECT_EQ(Utf8(frame->HelpView()->Title()), "控制参数");
    frame->SwitchToPage(0);   // the current page: nothing happens
    // An index past the last tab must leave the page and its help alone, just as the current index
    // does.
    frame->SwitchToPage(7);   // no such tab
    EXPECT_EQ(frame->CurrentPage(), 0);
}

TEST_F(FrameTest, ASwitchPaintsTheNewPageAndTheTabRowBeforeItReturns) {
    // Paint events are not delivered to a window that is not exposed yet, and then nothing could
    // be recorded.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // Paints still waiting from opening the window are used up here, so that they are not counted
    // for the switch.
    test::ProcessEvents();
    struct Paints : QObject {
        std::set<QObject*> painted;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted.insert(o);
            // Returning false lets the event go on to its widget; the filter watches and does not
            // interfere.
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    // No events are processed between installing and removing the filter. What it records was
    // therefore painted inside SwitchToPage itself, which is the point of the test.
    frame->SwitchToPage(2);
    qApp->removeEventFilter(&paints);
    ASSERT_EQ(frame->CurrentPage(), 2);
    auto* body = qobject_cast<QAbstractScrollArea*>(frame->Page(2)->Grid()->View());
    ASSERT_NE(body, nullptr);
    // A scroll area paints its content on the viewport, so the paint event goes to that and not to
    // the grid view. The record is a set, so the count is 1 however often it was painted.
    EXPECT_EQ(paints.painted.count(body->viewport()), 1u);
    EXPECT_EQ(paints.painted.count(frame->TabBar()), 1u);
}

TEST_F(FrameTest, AFailedSaveKeepsTheUserOnThePage) {
    CGridCtrl* analog = frame->Page(1)->Grid();
    int row = -1;   // a phase-A current of the sample (5 A: the step change must be 0.1 at least)
    // Takes the first channel that is in use, has code 5 and a rated value of 5.0, and has the
    // lowest bit of MSKA set. The grid row is the channel index plus one, because of the header.
    for (int i = 0; i < 96 && row < 0; ++i) {
        const CHNL_STRUCT* ch = frame->Document()->WorkingFile()->SCFFile()->GetAChnl(i);
        const QB3_FDZ* rec = frame->Document()->WorkingFile()->FDZFile();
        if (ch && ch->bUsed && ch->byCode == 5 && ch->dRated == 5.0 && (rec->AC[i].MSKA & 1)) row = i + 1;
    }
    ASSERT_GT(row, 0);
    // Switches on the item that belongs to value 0, the one typed below.
    analog->Model()->SetImage(row, CFVAnalog::SwitchColumn(0), 1);
    // The edit is still open when the tab is picked: leaving the page commits it first.
    ASSERT_TRUE(analog->BeginEdit(row, CFVAnalog::ValueColumn(0)));
    // Just under the limit of 0.1. EndEdit is not called, so leaving the page has to take the open
    // text over before it checks it.
    analog->SetEditText("0.09");
    test::ScriptedMessageBoxes boxes;
    frame->TabBar()->setCurrentIndex(0);
    // Exactly one box: putting the tab row back on page 1 must not start a second save and a
    // second message.
    ASSERT_EQ(boxes.Count(), 1);
    // The message quotes the refused value with four decimals, so 0.09 appears as 0.0900.
    EXPECT_TRUE(boxes.Saw("0.0900"));
    EXPECT_EQ(frame->CurrentPage(), 1);
    EXPECT_EQ(frame->TabBar()->currentIndex(), 1);
    EXPECT_TRUE(frame->Page(1)->isVisible());
    frame->SwitchToPage(2);
    // The cell still holds 0.09, so a switch by SwitchToPage is refused in the same way as one by
    // the tab and adds one more box.
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(frame->CurrentPage(), 1);
    // The limit itself is accepted: with 0.1 the switch succeeds and the number of boxes stays at
    // 2.
    analog->CommitEdit(row, CFVAnalog::ValueColumn(0), "0.1");
    frame->SwitchToPage(2);
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(frame->CurrentPage(), 2);
}

TEST_F(FrameTest, PagesStayOnTheControlPagesAreaAndTheTabRowEndsFivePixelsShort) {
    // The window may have opened maximised, where the sizes set below would not hold.
    frame->showNormal();
    for (const QSize size : {QSize(900, 650), QSize(1234, 777)}) {
        frame->resize(size);
        test::ProcessEvents();
        for (int page : {1, 2, 0}) {
            frame->SwitchToPage(page);
            // The size changes after the switch, so the page in front has to follow a resize and
            // not just take its place when it is shown.
            frame->resize(size + QSize(17, 9));
            test::ProcessEvents();
            // Page 0 is hidden for two of the three rounds and must still be laid out, as it
            // serves as the measure for the others.
            EXPECT_EQ(frame->ActivePage()->geometry(), frame->Page(0)->geometry());
            // Keeps the comparison above from passing on two empty rectangles.
            EXPECT_GT(frame->Page(0)->height(), 100);
            const QRect tabs(frame->TabBar()->mapTo(frame, QPoint(0, 0)), frame->TabBar()->size());
            // The right() of a QRect is the last pixel inside it, so adding one gives the edge. In
            // a frame 900 pixels wide that edge is at 895.
            EXPECT_EQ(tabs.right() + 1, frame->width() - 5);
            // Back to the base size, so that the next page also sees a change of size.
            frame->resize(size);
        }
    }
}

TEST_F(FrameTest, InstantHelpShowsAndHidesTheDock) {
    QAction* help = frame->Action(ID_INSTANT_HELP);
    ASSERT_NE(frame->HelpBar(), nullptr);
    EXPECT_EQ(frame->HelpView(), frame->HelpBar()->View());
    EXPECT_EQ(frame->HelpBar()->windowTitle().toStdString(), "即时帮助");
    EXPECT_FALSE(frame->HelpBar()->isVisible());
    EXPECT_FALSE(help->isChecked());
    EXPECT_EQ(frame->dockWidgetArea(frame->HelpBar()), Qt::BottomDockWidgetArea);
    help->trigger();
    EXPECT_TRUE(frame->HelpBar()->isVisible());
    EXPECT_TRUE(help->isChecked());
    help->trigger();
    EXPECT_FALSE(frame->HelpBar()->isVisible());
    EXPECT_FALSE(help->isChecked());
    help->trigger();
    frame->HelpBar()->close();   // the dock's own close button
    // The tick has to follow the dock even when the menu was not used. With a stale tick the next
    // trigger would clear it instead of showing the help.
    EXPECT_FALSE(help->isChecked());
}

TEST_F(FrameTest, AboutBoxNamesTheOrganisationOfTheInstallation) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Sends the settings to a temporary folder, so the test neither reads nor changes those of the
    // user. Both formats are redirected, and this comes before the test creates its own QSettings
    // objects.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    auto lines = [&] {
        // Builds a new box on each call, so a later call picks up a changed setting. The pointer
        // deletes the box when the lambda returns.
        std::unique_ptr<QDialog> box(frame->CreateAboutBox());
        std::vector<std::string> out;
        for (QLabel* l : box->findChildren<QLabel*>()) out.push_back(l->text().toStdString());
        EXPECT_EQ(box->windowTitle().toStdString(), "关于");
        return out;
    };
    const std::vector<std::string> shownLines = lines();
    ASSERT_EQ(shownLines.size(), 4u);   // the three lines, then the module's version
    EXPECT_EQ(std::vector<std::string>(shownLines.begin(), shownLines.begin() + 3),
              (std::vector<std::string>{"RO-2rirereredo", "定值编辑程序", "电力系统故障录波分析"}));
    // A find that may match only at position 0 means "starts with". The number itself is not
    // compared, so a new version does not break the test.
    EXPECT_EQ(shownLines[3].rfind("版本 ", 0), 0u);
    EXPECT_NE(shownLines[3].find_first_of("0123456789"), std::string::npos);
    // The temporary QSettings object writes the value when it goes away at the end of the
    // statement.
    QSettings("QB3FDZ", "qb3fdz").setValue("organisation", QString::fromUtf8("华东电力试验研究院"));
    EXPECT_EQ(Utf8(OrganisationName()), "华东电力试验研究院");
    // The organisation is the third line. The default text gives way to the stored name while the
    // other lines keep their places.
    EXPECT_EQ(lines()[2], "华东电力试验研究院");
    QSettings("QB3FDZ", "qb3fdz").remove("organisation");

    std::string shown;
    // The callback answers the modal dialog. Without it the trigger below would wait for a user.
    test::ScriptedDialogs dialogs([&](QDialog& d) { shown = d.windowTitle().toStdString(); return int(QDialog::Accepted); });
    frame->Action(ID_ABOUT)->trigger();
    EXPECT_EQ(shown, "关于");
    // The window remembers its geometry when it closes: while this test's settings folder exists.
    test::CloseAnyWindow();
}

TEST(FrameOnly, ControlPageAloneGivesOneTabAndNothingToSwitch) {
    CQB3FDZFile file;
    ASSERT_TRUE(SmallSettings(file, 0));
    auto w = test::OpenWindow(file);
    ASSERT_NE(w.frame, nullptr);
    ASSERT_EQ(w.frame->TabBar()->count(), 1);
    EXPECT_EQ(w.frame->TabBar()->tabText(0).toStdString(), "控制参数");
    w.frame->SwitchToPage(0);
    // With one tab, index 1 is already out of range, so neither call may change the page.
    w.frame->SwitchToPage(1);
    EXPECT_EQ(w.frame->CurrentPage(), 0);
    test::CloseAnyWindow();
}

TEST(FrameOnly, BuiltWindowCarriesTheProvisionalTitleUntilTheDocumentIsBound) {
    CQB3FDZFile file;
    ASSERT_TRUE(SmallSettings(file, 0));
    // Fills in the page table by hand, because the template is used directly here. An index of -1
    // means that the page is absent, and pageCount has to agree with the pages that have an index.
    Module().pageIndex[PAGE_CTRL] = 0;
    Module().pageIndex[PAGE_ANALOG] = Module().pageIndex[PAGE_TRMID] = -1;
    Module().pageCount = 1;
    CSingleDocTemplate tmpl;
    CDZFrame* frame = tmpl.OpenNewDocument();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle().toStdString(), "定值管理 - ZA-3didizozari");
    EXPECT_EQ(frame->Page(0)->Document(), frame->Document());
    EXPECT_EQ(frame->Page(0)->Grid()->GetRowCount(), 0);   // no settings yet: nothing built
    tmpl.CloseAllDocuments();
    // The window is gone after closing, and both the template and the module must drop their
    // pointers to it. The local frame is no longer valid from here on.
    EXPECT_EQ(tmpl.Frame(), nullptr);
    EXPECT_EQ(Module().frame, nullptr);

    Module().pageCount = 0;   // no pages: the window cannot be built
    EXPECT_EQ(tmpl.OpenNewDocument(), nullptr);
    // A failed open must not leave a half-built window behind in the module.
    EXPECT_EQ(Module().frame, nullptr);
}

// After a tab switch a cell is current, so that typing edits it: the one last current on that
// tab, else its first cell that takes an input. A refused switch by a real click on the tab
// leaves the tab row on the page in front.
TEST_F(FrameTest, ATabSwitchLeavesACellCurrentAndARefusedClickLeavesTheTabRow) {
    frame->SwitchToPage(2);
    CGridCtrl* transformer = frame->ActivePage()->Grid();
    // On the first visit no cell has been current yet, so the page picks its first cell that takes
    // an input, which lies below the header.
    EXPECT_GE(transformer->GetFocusRow(), transformer->GetFixedRowCount());
    EXPECT_NE(transformer->GetItemInputKind(transformer->GetFocusRow(), transformer->GetFocusColumn()), 0);
    // Makes a known cell current; the switch away and back below must return to it.
    transformer->SetFocusCell(1, 2);
    frame->SwitchToPage(1);
    CGridCtrl* analog = frame->ActivePage()->Grid();
    EXPECT_EQ(std::pair(analog->GetFocusRow(), analog->GetFocusColumn()), std::pair(1, CFVAnalog::ValueColumn(0)));
    frame->SwitchToPage(2);
    EXPECT_EQ(std::pair(transformer->GetFocusRow(), transformer->GetFocusColumn()), std::pair(1, 2));

    test::ScriptedMessageBoxes boxes;
    // "1,5" is not a number as a whole, so saving this page fails and the switch is refused.
    transformer->CommitEdit(1, 2, "1,5");
    frame->show();
    QTabBar* tabs = frame->TabBar();
    // A real click lets the tab bar change its own index before the frame can refuse. The frame
    // then has to set it back, unlike with SwitchToPage, where the tab row has not moved yet.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    test::ProcessEvents();
    EXPECT_GE(boxes.Count(), 1);
    EXPECT_EQ(frame->CurrentPage(), 2);
    EXPECT_EQ(tabs->currentIndex(), 2);
}
