// The window's comparisons: Apply's summary of what will change on disk, and the compare
// marks against another settings file.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <qb3fdz/text.h>

#include "shell/Comparison.h"
#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace shelltest;

namespace {

const char* const kApplyQuestion = "您确认使当前设置的定值生效吗？";

// Thresholds that the analog page shows without rounding, so that what a page writes back
// differs from the file only where a test edits it.
void ShownValuesExact(CQB3FDZFile& file) {
    for (int i = 0; i < file.SCFFile()->GetCount(3) && i < 96; ++i) {
        const char* format = file.SCFFile()->GetAChnl(i)->dRated >= 1 ? "%.3f" : "%.5f";
        for (float& v : file.FDZFile()->AC[i].fVal) v = std::strtof(Format(format, double(v)).c_str(), nullptr);
    }
}

// The sample station, saved into a folder of its own so that Apply may write it.
class WindowComparison : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::LoadSample(host));
        ShownValuesExact(host);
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
    EXPECT_EQ(GbkToUtf8(boxes.Calls()[0].detail),
              "Ⅰ母Ua  突变量  2.887(V) → 3.500(V)\n"
              "Ⅰ母Ub  高越限  退出 → 投入");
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
    boxes.Answer(IDNO);
    w.frame->Action(ID_APPLY)->trigger();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(GbkToUtf8(boxes.Calls()[0].detail), "Ⅰ母Ua  突变量  4.000(V) → 2.887(V)");

    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_NE(GbkToUtf8(ApplySummary(*w.frame->Document()->WorkingFile(), path)).find("无法读取"),
              std::string::npos);
}
