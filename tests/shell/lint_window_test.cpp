// The settings check in the window: warning marks on the cells, their tool tips, the count in
// the status bar, and the warnings in the Apply question's details.
#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <qb3fdz/text.h>

#include "grid/GridModel.h"
#include "shell/LintMarks.h"
#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {

constexpr const char* kAboveRange = "Ⅰ母Ua 的 高越限 定值 150.000(V) 超过通道量程 120.000(V)，永远不会启动。";

// The sample with two slips: channel 1's r.m.s. high limit 150 V and on (the range is 120 V),
// channel 2's change threshold 3.5 V while channels 1 and 3 keep 2.887 V.
class WindowLint : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::LoadSample(host));
        host.FDZFile()->AC[0].fVal[1] = 150.0f;
        host.FDZFile()->AC[0].MSKB |= 0x2;
        host.FDZFile()->AC[1].fVal[0] = 3.5f;
        ASSERT_TRUE(SaveAndReload(host, dir, "station"));
        w = test::OpenWindow(host);
        ASSERT_NE(w.frame, nullptr);
        test::ProcessEvents();
        ASSERT_NE(Session(), nullptr);
    }
    void TearDown() override { test::CloseAnyWindow(); }
    LintSession* Session() { return LintSession::Of(w.frame); }
    CGridCtrl* Analog() { return w.frame->ActivePage()->Grid(); }
    QModelIndex Cell(int row, int column) { return Analog()->Model()->index(row, column); }
    std::string Status() { return w.frame->findChild<QLabel*>("lintStatus")->text().toStdString(); }
    // The cells of the analog page that carry the warning mark, as (row, column).
    std::vector<std::pair<int, int>> Marked() {
        std::vector<std::pair<int, int>> out;
        for (int r = 0; r < Analog()->GetRowCount(); ++r)
            for (int c = 0; c < Analog()->GetColumnCount(); ++c)
                if (Cell(r, c).data(grid::LintMarkRole).toBool()) out.push_back({r, c});
        return out;
    }

    QTemporaryDir dir;
    CQB3FDZFile host;
    test::OpenedWindow w;
};

}  // namespace

TEST_F(WindowLint, CellsWithFindingsCarryTheWarningAndItsMessage) {
    using Cells = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Marked(), (Cells{{1, CFVAnalog::ValueColumn(1)}, {2, CFVAnalog::ValueColumn(0)}}));
    // Two findings on channel 1's limit (above the range, and a phase switched on alone).
    const std::string tip = Cell(1, CFVAnalog::ValueColumn(1)).data(Qt::ToolTipRole).toString().toStdString();
    EXPECT_NE(tip.find(kAboveRange), std::string::npos) << tip;
    EXPECT_NE(tip.find("Ⅰ母Ua 的 高越限 与同组其他两相不同"), std::string::npos) << tip;
    EXPECT_NE(GbkToUtf8(Session()->MarkText(Analog(), 2, CFVAnalog::ValueColumn(0))).find("Ⅰ母Ub 的 突变量 与同组其他两相不同"),
              std::string::npos);
    // The warning keeps the cell's own tool tip above it and is not the modified mark.
    EXPECT_NE(tip.find('\n'), std::string::npos);
    EXPECT_FALSE(Cell(1, CFVAnalog::ValueColumn(1)).data(grid::ModifiedRole).toBool());
    EXPECT_EQ(Status(), "定值检查：本页 3 项警告");
}

TEST_F(WindowLint, MarksFollowEditsAndTheStatusCountsThePageInFront) {
    using Cells = std::vector<std::pair<int, int>>;
    Analog()->CommitEdit(2, CFVAnalog::ValueColumn(0), "2.887");
    test::ProcessEvents();
    EXPECT_EQ(Marked(), (Cells{{1, CFVAnalog::ValueColumn(1)}}));
    EXPECT_EQ(Status(), "定值检查：本页 2 项警告");
    Analog()->CommitEdit(1, CFVAnalog::ValueColumn(1), "63.514");
    Analog()->ClickCell(1, CFVAnalog::SwitchColumn(1), Qt::LeftButton);
    test::ProcessEvents();
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(Status(), "");
    const QString tip = Cell(1, CFVAnalog::ValueColumn(1)).data(Qt::ToolTipRole).toString();
    EXPECT_FALSE(tip.contains(QString::fromUtf8("量程")));

    // Undo brings the finding back; the control page in front has none of its own.
    w.frame->Action(ID_UNDO)->trigger();
    test::ProcessEvents();
    EXPECT_EQ(Marked(), (Cells{{1, CFVAnalog::ValueColumn(1)}}));
    w.frame->SwitchToPage(0);
    test::ProcessEvents();
    EXPECT_EQ(Status(), "");
}

TEST_F(WindowLint, ApplyListsTheWarningsAfterTheChangesAndIsNotBlockedByThem) {
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    w.frame->Action(ID_APPLY)->trigger();
    ASSERT_GE(boxes.Count(), 1);
    const std::string detail = GbkToUtf8(boxes.Calls()[0].detail);
    EXPECT_EQ(detail.rfind("没有修改\n\n定值检查有 3 项警告（不影响设置）：\n", 0), 0u) << detail;
    EXPECT_NE(detail.find(kAboveRange), std::string::npos);
    test::ProcessEvents();
    EXPECT_EQ(shell::Module().frame, nullptr) << "the window applied and closed";
}

TEST(WindowLintSample, TheSampleHasNoWarning) {
    CQB3FDZFile host;
    ASSERT_TRUE(test::LoadSample(host));
    test::OpenedWindow w = test::OpenWindow(host);
    ASSERT_NE(w.frame, nullptr);
    test::ProcessEvents();
    EXPECT_TRUE(LintSession::Of(w.frame)->Findings().empty());
    EXPECT_TRUE(w.frame->findChild<QLabel*>("lintStatus")->text().isEmpty());
    test::CloseAnyWindow();
}

// Alt+Shift+Down and Alt+Shift+Up walk the warnings (one place per marked cell), round the end.
TEST_F(WindowLint, TheWarningsCanBeWalked) {
    QAction* next = w.frame->findChild<QAction*>("nextWarning");
    QAction* previous = w.frame->findChild<QAction*>("previousWarning");
    ASSERT_TRUE(next && previous);
    EXPECT_EQ(next->shortcut(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down));
    const auto at = [&] { return std::pair(Analog()->GetFocusRow(), Analog()->GetFocusColumn()); };
    const std::string tab = w.frame->TabBar()->tabText(1).toStdString();
    next->trigger();
    EXPECT_EQ(at(), std::pair(1, CFVAnalog::ValueColumn(1)));
    EXPECT_EQ(w.frame->statusBar()->currentMessage().toStdString(), "第 1/2 处警告（" + tab + "）");
    next->trigger();
    EXPECT_EQ(at(), std::pair(2, CFVAnalog::ValueColumn(0)));
    next->trigger();
    EXPECT_EQ(at(), std::pair(1, CFVAnalog::ValueColumn(1)));
    previous->trigger();
    EXPECT_EQ(at(), std::pair(2, CFVAnalog::ValueColumn(0)));
    // Corrected, the warning is no longer a place.
    Analog()->CommitEdit(2, CFVAnalog::ValueColumn(0), "2.887");
    next->trigger();
    EXPECT_EQ(w.frame->statusBar()->currentMessage().toStdString(), "第 1/1 处警告（" + tab + "）");
}
