// The window's comparisons: Apply's summary of what will change on disk, and the compare
// marks against another settings file.
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>

#include <qb3fdz/text.h>

#include "grid/GridModel.h"
#include "shell/Comparison.h"
#include "shell/MarksDock.h"
#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {

// The sample station, saved into a folder of its own so that Apply may write it.
class WindowComparison : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::LoadSample(host));
        ASSERT_TRUE(SaveAndReload(host, dir, "station"));
        path = host.GetFileName();
    }
    void TearDown() override { test::CloseAnyWindow(); }
    CGridCtrl* Analog(CDZFrame* frame) { return frame->ActivePage()->Grid(); }
    // Channel 1's change threshold to 3.5 and channel 2's r.m.s. high limit switched over.
    void EditTwo(CDZFrame* frame) {
        Analog(frame)->CommitEdit(1, CFVAnalog::ValueColumn(0), "3.5");
        Analog(frame)->ClickCell(2, CFVAnalog::SwitchColumn(1), Qt::LeftButton);
    }

    QTemporaryDir dir;
    CQB3FDZFile host;
    std::string path;
};

}  // namespace

TEST_F(WindowComparison, ApplyListsEveryChangeBeforeTheQuestion) {
    auto w = test::OpenWindow(host);
    ASSERT_NE(w.frame, nullptr);
    EditTwo(w.frame);
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDNO);
    w.frame->Action(ID_APPLY)->trigger();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0), kApplyQuestion);
    // The changes, then the settings check's warnings: each edit sets a phase apart from its group.
    EXPECT_EQ(GbkToUtf8(boxes.Calls()[0].detail),
              "Ⅰ母Ua  突变量  2.887(V) → 3.500(V)\n"
              "Ⅰ母Ub  高越限  退出 → 投入\n"
              "\n"
              "定值检查有 2 项警告（不影响设置）：\n"
              "Ⅰ母Ua 的 突变量 与同组其他两相不同（Ⅰ母Ua 3.500(V) 投入，Ⅰ母Ub 2.887(V) 投入，Ⅰ母Uc 2.887(V) 投入）。\n"
              "Ⅰ母Ub 的 高越限 与同组其他两相不同（Ⅰ母Ua 63.514(V) 退出，Ⅰ母Ub 63.514(V) 投入，Ⅰ母Uc 63.514(V) 退出）。");
}

TEST_F(WindowComparison, ApplyWithoutChangesSaysSoAndComparesWithTheFileOnDisk) {
    auto w = test::OpenWindow(host);
    ASSERT_NE(w.frame, nullptr);
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDNO);
    w.frame->Action(ID_APPLY)->trigger();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(GbkToUtf8(boxes.Calls()[0].detail), "没有修改");

    // Someone else changed the file since the window opened: the summary is against the disk.
    CQB3FDZFile other;
    ASSERT_TRUE(other.ReadSCF(ConfigPathFor(path)));
    ASSERT_TRUE(other.ReadFile(path));
    other.FDZFile()->AC[0].fVal[0] = 4.0f;
    ASSERT_TRUE(other.WriteFile(path));
    boxes.Clear();
    boxes.Answer({IDYES, IDNO});   // overwrite the changed file: yes; apply: no
    w.frame->Action(ID_APPLY)->trigger();
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_NE(boxes.Text(0).find("已被其他程序修改"), std::string::npos);
    EXPECT_TRUE(boxes.Calls()[0].detail.empty());
    EXPECT_EQ(boxes.Text(1), kApplyQuestion);
    EXPECT_EQ(GbkToUtf8(boxes.Calls()[1].detail), "Ⅰ母Ua  突变量  4.000(V) → 2.887(V)");

    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_NE(GbkToUtf8(ApplySummary(*w.frame->Document()->WorkingFile(), path)).find("无法读取"),
              std::string::npos);
}

namespace {

// The window on the sample, compared with a copy whose channel 1 change threshold is 3.5 and
// whose channel 2 r.m.s. high limit is switched the other way.
class CompareMarks : public WindowComparison {
protected:
    void SetUp() override {
        WindowComparison::SetUp();
        CQB3FDZFile other;
        ASSERT_TRUE(other.Copy(&host));
        other.FDZFile()->AC[0].fVal[0] = 3.5f;
        other.FDZFile()->AC[1].MSKB ^= 0x2;
        ASSERT_TRUE(SaveAndReload(other, dir, "other"));
        otherPath = other.GetFileName();
        w = test::OpenWindow(host);
        ASSERT_NE(w.frame, nullptr);
        SetCompareFileChooser([this](QWidget*) { return otherPath; });
    }
    void TearDown() override {
        SetCompareFileChooser(nullptr);
        WindowComparison::TearDown();
    }
    CompareSession* Session() { return CompareSession::Of(w.frame); }
    // Changes the other file's record further.
    void ChangeOther(const std::function<void(QB3_FDZ&)>& change) {
        CQB3FDZFile other;
        ASSERT_TRUE(other.ReadSCF(ConfigPathFor(otherPath)));
        ASSERT_TRUE(other.ReadFile(otherPath));
        change(*other.FDZFile());
        ASSERT_TRUE(other.WriteFile(otherPath));
    }
    // A difference on the control page and one on the transformer page.
    static void ControlAndTransformerApart(QB3_FDZ& r) {
        r.nContFreq = 2000;
        r.Trm_Id[0].fStart += 0.5f;
    }
    // The marked cells of the analog page, as (row, column).
    std::vector<std::pair<int, int>> Marked() {
        std::vector<std::pair<int, int>> out;
        CGridCtrl* g = Analog(w.frame);
        for (int r = 0; r < g->GetRowCount(); ++r)
            for (int c = 0; c < g->GetColumnCount(); ++c)
                if (Session()->IsMarked(g, r, c)) out.push_back({r, c});
        return out;
    }
    using Cells = std::vector<std::pair<int, int>>;
    const Cells kTwo{{1, CFVAnalog::ValueColumn(0)}, {2, CFVAnalog::SwitchColumn(1)}};

    test::OpenedWindow w;
    std::string otherPath;
};

}  // namespace

TEST_F(CompareMarks, TheCommandMarksTheTwoCellsThatDifferWithTheOtherSideAndCountsThem) {
    w.frame->Action(ID_COMPARE)->trigger();
    ASSERT_NE(Session(), nullptr);
    EXPECT_EQ(Marked(), kTwo);
    CGridCtrl* g = Analog(w.frame);
    EXPECT_EQ(GbkToUtf8(Session()->MarkText(g, 1, CFVAnalog::ValueColumn(0))), "比较文件：3.500(V) 投入");
    EXPECT_EQ(GbkToUtf8(Session()->MarkText(g, 2, CFVAnalog::SwitchColumn(1))), "比较文件：63.514(V) 投入");
    EXPECT_EQ(GbkToUtf8(Session()->StatusText()), "与 other.fdz 比较：2 项不同");
    // The mark and the other side are roles of the grid's model.
    const QModelIndex cell = g->Model()->index(1, CFVAnalog::ValueColumn(0));
    EXPECT_TRUE(cell.data(grid::CompareMarkRole).toBool());
    EXPECT_FALSE(cell.data(grid::ModifiedRole).toBool());
    // The cell's own tool tip stays; the other side is added below it.
    const std::string pageTip = GbkToUtf8(w.frame->ActivePage()->CellToolTip(1, CFVAnalog::ValueColumn(0)));
    ASSERT_FALSE(pageTip.empty());
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString().toStdString(), pageTip + "\n比较文件：3.500(V) 投入");
    auto* label = w.frame->findChild<QLabel*>("compareStatus");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "与 other.fdz 比较：2 项不同");
}

TEST_F(CompareMarks, MarksFollowEditsAndCommandsAndClearingEndsThem) {
    w.frame->Action(ID_COMPARE)->trigger();
    CGridCtrl* g = Analog(w.frame);
    // Typing the other file's value removes the mark; switching the criterion removes the other.
    g->CommitEdit(1, CFVAnalog::ValueColumn(0), "3.5");
    test::ProcessEvents();
    EXPECT_EQ(Marked(), (Cells{{2, CFVAnalog::SwitchColumn(1)}}));
    g->ClickCell(2, CFVAnalog::SwitchColumn(1), Qt::LeftButton);
    test::ProcessEvents();
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(GbkToUtf8(Session()->StatusText()), "与 other.fdz 比较：0 项不同");
    // A new difference is marked at once.
    g->CommitEdit(3, CFVAnalog::ValueColumn(1), "99");
    test::ProcessEvents();
    EXPECT_EQ(Marked(), (Cells{{3, CFVAnalog::ValueColumn(1)}}));

    // A command that refills the page: the marks follow what it shows.
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    w.frame->Action(ID_BUTTON_EMPTY_ALL)->trigger();
    test::ProcessEvents();
    EXPECT_GT(Marked().size(), 10u);
    EXPECT_EQ(Session()->DifferenceCount() > 10, true);

    w.frame->Action(ID_COMPARE_CLEAR)->trigger();
    test::ProcessEvents();
    EXPECT_TRUE(Marked().empty());
    const QString tip = g->Model()->index(3, CFVAnalog::ValueColumn(1)).data(Qt::ToolTipRole).toString();
    EXPECT_FALSE(tip.contains(QString::fromUtf8("比较文件")));
    // Without the mark the page's own tip is back.
    EXPECT_EQ(tip.toStdString(), GbkToUtf8(w.frame->ActivePage()->CellToolTip(3, CFVAnalog::ValueColumn(1))));
    EXPECT_FALSE(Session()->Active());
    EXPECT_TRUE(w.frame->findChild<QLabel*>("compareStatus")->text().isEmpty());
}

TEST_F(CompareMarks, AFileThatCannotBeReadSaysWhyAndKeepsTheComparison) {
    w.frame->Action(ID_COMPARE)->trigger();
    otherPath = dir.path().toStdString() + "/missing.fdz";
    test::ScriptedMessageBoxes boxes;
    w.frame->Action(ID_COMPARE)->trigger();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Saw("missing.fdz 无法读取"));
    EXPECT_EQ(boxes.Calls()[0].type, UINT(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(Marked(), kTwo);
}

TEST_F(CompareMarks, EveryPageMarksItsCriteriaAndTheCountCoversThoseNoPageShows) {
    ChangeOther([](QB3_FDZ& r) {
        ControlAndTransformerApart(r);
        ASSERT_TRUE(r.FQ_MSKA & 1);
        r.FQ_MSKB ^= 1;   // no page shows the frequency criteria
    });

    w.frame->Action(ID_COMPARE)->trigger();
    CompareSession* s = Session();
    ASSERT_NE(s, nullptr);
    ASSERT_GE(w.frame->PageCount(), 3);
    CGridCtrl* control = w.frame->Page(0)->Grid();
    CGridCtrl* transformer = w.frame->Page(2)->Grid();
    EXPECT_TRUE(s->IsMarked(control, 1, 1));
    EXPECT_EQ(GbkToUtf8(s->MarkText(control, 1, 1)), "比较文件：2000(Hz)");
    EXPECT_TRUE(s->IsMarked(transformer, 1, 2));
    EXPECT_FALSE(s->IsMarked(transformer, 1, 3));
    EXPECT_FALSE(s->IsMarked(transformer, 1, 1));
    EXPECT_EQ(s->DifferenceCount(), 5);   // the two of the fixture, these two, the frequency
}

TEST_F(CompareMarks, AValueThatDiffersBeyondTheShownDecimalsIsShownExactly) {
    float v = 0;
    ChangeOther([&](QB3_FDZ& r) { v = r.AC[2].fVal[1] = std::nextafter(r.AC[2].fVal[1], 1000.0f); });
    w.frame->Action(ID_COMPARE)->trigger();
    const std::string tip = GbkToUtf8(Session()->MarkText(Analog(w.frame), 3, CFVAnalog::ValueColumn(1)));
    EXPECT_EQ(tip, "比较文件：" + ExactValueText(*AcCriterion(1), v) + "(V) 退出");
    EXPECT_NE(tip.find("63.51"), std::string::npos);
    EXPECT_EQ(tip.find("63.514(V)"), std::string::npos);
}

TEST_F(CompareMarks, ATabSwitchChangesNoMark) {
    w.frame->Action(ID_COMPARE)->trigger();
    w.frame->SwitchToPage(0);
    w.frame->SwitchToPage(1);
    test::ProcessEvents();
    EXPECT_EQ(Session()->DifferenceCount(), 2);
    EXPECT_EQ(Marked(), kTwo);
}

// Alt+Down and Alt+Up walk the compared differences across the tabs, round the end, and the
// status bar says which one of how many is current; a page that cannot be left keeps the walk.
TEST_F(CompareMarks, AltDownAndAltUpWalkTheDifferencesAcrossTabs) {
    ChangeOther(ControlAndTransformerApart);
    w.frame->Action(ID_COMPARE)->trigger();
    ASSERT_GE(w.frame->PageCount(), 3);
    ASSERT_EQ(w.frame->CurrentPage(), 1);
    const auto at = [&] {
        CGridCtrl* g = w.frame->ActivePage()->Grid();
        return std::tuple(w.frame->CurrentPage(), g->GetFocusRow(), g->GetFocusColumn());
    };
    const auto status = [&] { return w.frame->statusBar()->currentMessage().toStdString(); };
    const auto tab = [&](int p) { return w.frame->TabBar()->tabText(p).toStdString(); };
    QApplication::setActiveWindow(w.frame);
    const auto key = [&](Qt::KeyboardModifiers modifiers, Qt::Key k) {
        QTest::keyClick(w.frame->ActivePage()->Grid()->View(), k, modifiers);
    };

    // The window opens on the first value cell of the analog page, the second difference.
    EXPECT_EQ(at(), std::tuple(1, 1, CFVAnalog::ValueColumn(0)));
    key(Qt::AltModifier, Qt::Key_Down);
    EXPECT_EQ(at(), std::tuple(1, 2, CFVAnalog::SwitchColumn(1)));
    EXPECT_EQ(status(), "第 3/4 处差异（" + tab(1) + "）");
    key(Qt::AltModifier, Qt::Key_Down);
    EXPECT_EQ(at(), std::tuple(2, 1, 2));
    EXPECT_EQ(status(), "第 4/4 处差异（" + tab(2) + "）");
    key(Qt::AltModifier, Qt::Key_Down);   // round the end to the control page
    EXPECT_EQ(at(), std::tuple(0, 1, 1));
    EXPECT_EQ(status(), "第 1/4 处差异（" + tab(0) + "）");
    key(Qt::AltModifier, Qt::Key_Down);
    EXPECT_EQ(at(), std::tuple(1, 1, CFVAnalog::ValueColumn(0)));
    EXPECT_EQ(status(), "第 2/4 处差异（" + tab(1) + "）");
    key(Qt::AltModifier, Qt::Key_Up);
    EXPECT_EQ(at(), std::tuple(0, 1, 1));
    key(Qt::AltModifier, Qt::Key_Up);   // round the start
    EXPECT_EQ(at(), std::tuple(2, 1, 2));

    // A text that is no number on the transformer page: the walk stays, the tab bar too.
    test::ScriptedMessageBoxes boxes;
    w.frame->ActivePage()->Grid()->CommitEdit(1, 2, "1,5");
    key(Qt::AltModifier, Qt::Key_Up);
    EXPECT_EQ(w.frame->CurrentPage(), 2);
    EXPECT_EQ(w.frame->TabBar()->currentIndex(), 2);
    EXPECT_GE(boxes.Count(), 1);
}

// The list of differences and warnings: every marked place with its tab, channel and criterion in
// the window's order, following the edits; Enter on a row goes there as a walk does.
TEST_F(CompareMarks, TheListOfDifferencesAndWarningsFollowsTheEditsAndGoesThere) {
    ChangeOther(ControlAndTransformerApart);
    w.frame->Action(ID_COMPARE)->trigger();
    auto* view = w.frame->findChild<QAction*>("marksList");
    ASSERT_NE(view, nullptr);
    view->trigger();
    test::ProcessEvents();
    QTreeWidget* list = w.frame->MarksDock()->List();
    ASSERT_TRUE(list->isVisible());
    const auto rows = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            std::string row;
            for (int c = 0; c < CMarksDock::ColumnCount; ++c)
                row += (c ? "|" : "") + list->topLevelItem(i)->text(c).toStdString();
            out.push_back(row);
        }
        return out;
    };
    const auto tab = [&](int p) { return w.frame->TabBar()->tabText(p).toStdString(); };
    // (The control page names the item with its allowed values in the earlier edition.)
    const std::string control = "差异|" + tab(0) + "|" + Utf8(w.frame->Page(0)->RowName(1)) + "|整定值|比较文件：2000(Hz)";
    EXPECT_EQ(Utf8(w.frame->Page(0)->RowName(1)).rfind("连续记录采样频率", 0), 0u);
    const std::string high = "差异|" + tab(1) + "|Ⅰ母Ub|高越限|比较文件：63.514(V) 投入";
    const std::string transformer = "差异|" + tab(2) + "|第1组主变纵向差动启动定值|整定值(A)|比较文件：2.000(A) 投入";
    EXPECT_EQ(rows(), (std::vector<std::string>{control, "差异|" + tab(1) + "|Ⅰ母Ua|突变量|比较文件：3.500(V) 投入",
                                                high, transformer}));

    // Typing the other file's value takes its difference away; the check now warns there.
    Analog(w.frame)->CommitEdit(1, CFVAnalog::ValueColumn(0), "3.5");
    test::ProcessEvents();
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          control,
                          "警告|" + tab(1) + "|Ⅰ母Ua|突变量|Ⅰ母Ua 的 突变量 与同组其他两相不同（Ⅰ母Ua 3.500(V) 投入，"
                          "Ⅰ母Ub 2.887(V) 投入，Ⅰ母Uc 2.887(V) 投入）。",
                          high, transformer}));

    // Enter on the transformer page's row goes there, and the status bar says which one it is.
    list->setCurrentItem(list->topLevelItem(3));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(w.frame->CurrentPage(), 2);
    CGridCtrl* g = w.frame->ActivePage()->Grid();
    EXPECT_EQ(std::pair(g->GetFocusRow(), g->GetFocusColumn()), std::pair(1, 2));
    EXPECT_EQ(w.frame->statusBar()->currentMessage().toStdString(), "第 3/3 处差异（" + tab(2) + "）");
    // A walk makes its place's row current.
    w.frame->findChild<QAction*>("nextDifference")->trigger();
    EXPECT_EQ(w.frame->CurrentPage(), 0);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
}
