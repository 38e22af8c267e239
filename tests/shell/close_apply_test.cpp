// Apply and the close flow: the questions, the write, the host's notification.
#include <QPointer>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

#include "grid/GridModel.h"
#include "platform/testing.h"
#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {

// The question a window asks when it is closed without having been applied; Apply's own question
// is kApplyQuestion.
const char* const kCloseQuestion = "当前定值不会送到前置机，是否放弃设置定值操作？";

// Each test opens a window on the host's settings, drives it with scripted answers, and then
// compares four places: the boxes shown, the host's record, the file read back from disk, and the
// notes the host window received.
class CloseApplyTest : public ::testing::Test, protected SavedSettings {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs on settings that
        // were not saved.
        ASSERT_TRUE(Save());
    }
    void TearDown() override {
        // The fault is set through a free function and would outlast the fixture, so it is cleared
        // here for the next test, however this one ended.
        platform::testing::SetReplaceFault(platform::testing::ReplaceFault::None);
        test::CloseAnyWindow();
    }
    // Types a step-change value for the phase-A current on the analog page.
    void EditIa(CDZFrame* frame, const char* text) {
        // The text reaches the grid only. The host's record and the file keep their old value
        // until Apply is confirmed.
        frame->ActivePage()->Grid()->CommitEdit(kIaRow, CFVAnalog::ValueColumn(0), text);
    }
    // Reads the value through a fresh object, so the result comes from the disk and not from the
    // host's memory. The checks are EXPECT because gtest's fatal assertions need a void function;
    // without a record the result is -1, which matches no value the tests expect.
    float StoredIa(const std::string& file) {
        CQB3FDZFile reread;
        EXPECT_TRUE(reread.ReadSCF(ConfigPathFor(file)));
        EXPECT_TRUE(reread.ReadFile(file));
        return reread.FDZFile() ? reread.FDZFile()->AC[kIaChannel].fVal[0] : -1.0f;
    }

    // As a member it outlives TearDown, which may still close a window that holds its handle.
    test::HostRecorder recorder;
};

}  // namespace

TEST_F(CloseApplyTest, ApplyYesWritesTheFileClosesAndNotifiesApplied) {
    auto w = test::OpenWindow(host, false, recorder.Handle(), "abc");
    ASSERT_NE(w.frame, nullptr);
    // Becomes null when the frame is deleted, which a plain pointer could not show after the
    // close.
    QPointer<CDZFrame> frame = w.frame;
    EditIa(frame, "0.7");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    frame->Action(ID_APPLY)->trigger();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0), kApplyQuestion);
    EXPECT_EQ(boxes.Calls()[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
    // The host's record and the file are both updated by the time the command returns; only the
    // close waits for the event loop.
    EXPECT_FLOAT_EQ(host.FDZFile()->AC[kIaChannel].fVal[0], 0.7f);
    EXPECT_FLOAT_EQ(StoredIa(path), 0.7f);
    EXPECT_TRUE(frame->Document()->IsApplied());
    EXPECT_TRUE(recorder.Notes().empty());   // the close is queued, not run inside the command

    test::ProcessEvents();
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(boxes.Count(), 1);             // an applied window closes without asking
    ASSERT_EQ(recorder.Notes().size(), 1u);
    EXPECT_EQ(recorder.Notes()[0].message, 0x0D08u);
    // The message number is the same for both outcomes; wParam tells them apart, 1 after an apply
    // and 0 after a close without one.
    EXPECT_EQ(recorder.Notes()[0].wParam, 1u);
}

TEST_F(CloseApplyTest, ApplyNoAndTheButtonBarLeaveEverythingAsItWas) {
    auto w = test::OpenWindow(host, false, recorder.Handle(), "");
    ASSERT_NE(w.frame, nullptr);
    const float before = host.FDZFile()->AC[kIaChannel].fVal[0];
    EditIa(w.frame, "0.7");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDNO);
    w.frame->Action(ID_BUTTON_APPLY)->trigger();
    EXPECT_EQ(boxes.LastText(), kApplyQuestion);
    // Runs whatever the command may have queued, so that a close wrongly posted after No would
    // show in the checks below.
    test::ProcessEvents();
    EXPECT_EQ(Module().frame, w.frame);
    EXPECT_FALSE(w.frame->Document()->IsApplied());
    EXPECT_FLOAT_EQ(host.FDZFile()->AC[kIaChannel].fVal[0], before);
    EXPECT_FLOAT_EQ(StoredIa(path), before);
    EXPECT_TRUE(recorder.Notes().empty());
}

TEST_F(CloseApplyTest, ApplyStopsWhenThePageRefusesToSave) {
    auto w = test::OpenWindow(host, false, recorder.Handle(), "");
    ASSERT_NE(w.frame, nullptr);
    CGridCtrl* grid = w.frame->ActivePage()->Grid();
    grid->Model()->SetImage(kIaRow, CFVAnalog::SwitchColumn(0), 1);   // switched on, below its minimum
    EditIa(w.frame, "0.09");
    test::ScriptedMessageBoxes boxes;
    // A Yes would confirm the apply question if it came, so the single box and the unapplied
    // document show that the page's refusal ended the command first.
    boxes.Answer(IDYES);
    w.frame->Document()->OnApply();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_NE(boxes.Text(0), kApplyQuestion);   // the page's own message, no question
    EXPECT_FALSE(w.frame->Document()->IsApplied());
}

TEST_F(CloseApplyTest, AFailedWriteKeepsTheWindowOpenAndTheFileAsItWas) {
    auto w = test::OpenWindow(host, false, recorder.Handle(), "abc");
    ASSERT_NE(w.frame, nullptr);
    const float before = host.FDZFile()->AC[kIaChannel].fVal[0];
    EditIa(w.frame, "0.7");
    test::ScriptedMessageBoxes boxes;
    // Both faults run on the same window with the same edit, so the second round also shows that
    // the first failure left the window usable.
    for (auto fault : {platform::testing::ReplaceFault::OnCreate, platform::testing::ReplaceFault::OnRename}) {
        // Restarts the count, so that in each round box 0 is the question and box 1 the error.
        boxes.Clear();
        boxes.Answer(IDYES);
        platform::testing::SetReplaceFault(fault);
        w.frame->Document()->OnApply();
        // Cleared at once, so the fault covers this one apply and not the later one that must
        // succeed.
        platform::testing::SetReplaceFault(platform::testing::ReplaceFault::None);
        ASSERT_EQ(boxes.Count(), 2);
        EXPECT_EQ(boxes.Text(1), "无法写入定值文件 " + path + "！\n输入/输出错误");
        EXPECT_EQ(boxes.Calls()[1].type, UINT(MB_OK | MB_ICONSTOP));
        test::ProcessEvents();
        EXPECT_EQ(Module().frame, w.frame);
        EXPECT_FALSE(w.frame->Document()->IsApplied());
        EXPECT_FLOAT_EQ(StoredIa(path), before);
        // The host's object still matches its file.
        EXPECT_FLOAT_EQ(host.FDZFile()->AC[kIaChannel].fVal[0], before);
        EXPECT_TRUE(recorder.Notes().empty());
    }
    // The edit is still in the window: applying again works.
    boxes.Clear();
    boxes.Answer(IDYES);
    w.frame->Document()->OnApply();
    test::ProcessEvents();
    EXPECT_FLOAT_EQ(StoredIa(path), 0.7f);
    // One note in total: the two failed attempts sent none.
    ASSERT_EQ(recorder.Notes().size(), 1u);
    EXPECT_EQ(recorder.Notes()[0].wParam, 1u);
}

TEST_F(CloseApplyTest, ClosingWithoutApplyAsksAndNotifiesWithTheHostText) {
    auto w = test::OpenWindow(host, false, recorder.Handle(), "abc");
    ASSERT_NE(w.frame, nullptr);
    QPointer<CDZFrame> frame = w.frame;
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDNO);
    // QWidget::close() returns false when the close is refused. The question comes although
    // nothing was edited: the window has not been applied, and that is enough.
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Text(0), kCloseQuestion);
    EXPECT_EQ(boxes.Calls()[0].caption, "");
    EXPECT_EQ(boxes.Calls()[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
    test::ProcessEvents();
    EXPECT_FALSE(frame.isNull());
    EXPECT_TRUE(recorder.Notes().empty());

    // The boxes are not cleared, so the count goes on from 1, and it reaches 2 only when the
    // posted request is processed.
    boxes.Answer(IDYES);
    frame->Action(ID_EXIT)->trigger();   // "退出(&X)" posts the close request
    EXPECT_EQ(boxes.Count(), 1);
    test::ProcessEvents();
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_TRUE(frame.isNull());
    ASSERT_EQ(recorder.Notes().size(), 1u);
    const auto& note = recorder.Notes()[0];
    EXPECT_EQ(note.message, 0x0D08u);
    EXPECT_EQ(note.wParam, 0u);
    ASSERT_TRUE(note.hadBlock);
    // The three characters of "abc" and the terminating zero.
    EXPECT_EQ(note.blockSize, 4u);
    EXPECT_EQ(note.bytes, (std::vector<BYTE>{'a', 'b', 'c', 0}));
    EXPECT_TRUE(note.freed);
    EXPECT_FLOAT_EQ(StoredIa(path), host.FDZFile()->AC[kIaChannel].fVal[0]);
}

TEST_F(CloseApplyTest, ViewOnlyClosesWithoutAskingAndAnEmptyTextGivesNoBlock) {
    // The cast gives both entries the same type; a bare nullptr beside "" would leave the list's
    // element type undeducible.
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        auto w = test::OpenWindow(host, true, recorder.Handle(), text);
        ASSERT_NE(w.frame, nullptr);
        test::ScriptedMessageBoxes boxes;
        w.frame->close();
        test::ProcessEvents();
        EXPECT_EQ(boxes.Count(), 0);
    }
    // The recorder collects over both rounds, one note for each window.
    ASSERT_EQ(recorder.Notes().size(), 2u);
    for (const auto& note : recorder.Notes()) {
        EXPECT_EQ(note.wParam, 0u);
        EXPECT_EQ(note.lParam, 0);
    }
}

TEST_F(CloseApplyTest, TheNotificationArrivesAfterTheWindowIsGone) {
    // frameAlive starts as true, so a notification that never arrives cannot pass for one that
    // came after the window was gone.
    struct Probe {
        HWND hwnd;
        bool frameAlive = true;
        int received = 0;
    } probe;
    // The lambda captures nothing and reaches the probe through the context pointer.
    probe.hwnd = RegisterHostWindow(
        [](void* context, UINT, WPARAM, LPARAM lParam) {
            auto* p = static_cast<Probe*>(context);
            p->frameAlive = Module().frame != nullptr;
            ++p->received;
            // A delivered block belongs to the receiver, which has to free it.
            if (lParam) GlobalFree(reinterpret_cast<HGLOBAL>(lParam));
        },
        &probe);
    auto w = test::OpenWindow(host, true, probe.hwnd, "x");
    ASSERT_NE(w.frame, nullptr);
    QPointer<CDZFrame> frame = w.frame;
    frame->close();
    EXPECT_EQ(probe.received, 0);
    test::ProcessEvents();
    EXPECT_EQ(probe.received, 1);
    EXPECT_FALSE(probe.frameAlive);
    EXPECT_TRUE(frame.isNull());
    // The probe is a local variable, so its window must not stay registered once the test returns.
    UnregisterHostWindow(probe.hwnd);
}

TEST_F(CloseApplyTest, AHostWindowThatIsGoneGetsNothingAndTheBlockIsFreed) {
    // The handler fails the test if it is ever called.
    HWND gone = RegisterHostWindow([](void*, UINT, WPARAM, LPARAM) { ADD_FAILURE() << "delivered"; }, nullptr);
    auto w = test::OpenWindow(host, true, gone, "abc");
    ASSERT_NE(w.frame, nullptr);
    HGLOBAL block = w.frame->Document()->HostTextBlock();
    ASSERT_NE(block, nullptr);
    // Shows that the block is live before the close, which gives the size of 0 afterwards its
    // meaning.
    EXPECT_EQ(GlobalSize(block), 4u);
    // The host window goes while the settings window is still open, so the document already holds
    // both the handle and the block when it closes.
    UnregisterHostWindow(gone);
    w.frame->close();
    test::ProcessEvents();
    EXPECT_EQ(GlobalSize(block), 0u);   // no longer a live block
}

// A value still open in its cell editor is what the user sees: Apply takes it.
TEST_F(CloseApplyTest, ApplyTakesTheValueStillOpenInItsEditor) {
    auto w = test::OpenWindow(host, false, recorder.Handle(), "");
    ASSERT_NE(w.frame, nullptr);
    CGridCtrl* grid = w.frame->ActivePage()->Grid();
    // Unlike EditIa, this leaves the editor open with its text uncommitted.
    ASSERT_TRUE(grid->BeginEdit(kIaRow, CFVAnalog::ValueColumn(0)));
    grid->SetEditText("0.7");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    w.frame->Action(ID_APPLY)->trigger();
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(boxes.LastText(), kApplyQuestion);
    EXPECT_FLOAT_EQ(StoredIa(path), 0.7f);
    // Lets the queued close run while the scripted boxes are still in place.
    test::ProcessEvents();
}

#ifndef QB3FDZ_EARLIER_EDITION
// The control defaults set a continuous frequency of 1000 Hz; a recorder sampling at 6400 Hz
// cannot take it, and the file would not load again. Apply says so and writes nothing.
TEST_F(CloseApplyTest, ApplyRefusesARecordTheLoadCheckWouldRefuse) {
    // With no continuous frequency the 6400 Hz record saves and loads. The defaults then bring in
    // 1000 Hz, and 6400 / 1000 = 6.4 is not a whole number.
    host.FDZFile()->nContFreq = 0;
    host.FDZFile()->nSampFreq = 6400;
    ASSERT_TRUE(SaveAndReload(host, dir));
    auto w = test::OpenWindow(host, false, recorder.Handle(), "");
    ASSERT_NE(w.frame, nullptr);
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    w.frame->Document()->OnDefaultAll();
    w.frame->Document()->OnApply();
    // The count covers both commands, and the refusal is the last box.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Text(1), "当前定值不能写入定值文件：采样频率 6400 Hz 不是连续记录采样频率 1000 Hz 的整数倍。");
    EXPECT_EQ(boxes.Calls()[1].type, UINT(MB_OK | MB_ICONSTOP));
    test::ProcessEvents();
    EXPECT_EQ(Module().frame, w.frame);
    EXPECT_FALSE(w.frame->Document()->IsApplied());
    // The defaults changed the window's working copy only; the host's record still has its 0.
    EXPECT_EQ(host.FDZFile()->nContFreq, 0u);
    CQB3FDZFile reread;
    ASSERT_TRUE(reread.ReadSCF(ConfigPathFor(path)));
    ASSERT_TRUE(reread.ReadFile(path));
    EXPECT_EQ(reread.FDZFile()->nContFreq, 0u);
    EXPECT_TRUE(recorder.Notes().empty());
}
#endif
