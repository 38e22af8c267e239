// The window on the team history (a PostgreSQL server): Apply records the version on the
// server, the dialog says which history and key it shows and loads a version from it; with the
// server out of reach, Apply's message names the outbox the version waits in, and the dialog
// lists it as pending.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include "history/outbox.h"
#include "shell/HistoryDlg.h"
#include "shell_fixtures.h"
#include "support/silent_server.h"
#include "support/team_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;
namespace hist = qb3fdz::history;

namespace {

using qb3fdz_test::ReadAll;

using qb3fdz_test::ScopedEnv;

// Until the window's recording on the server has ended (or the window is gone).
void WaitForTheRecording(const QPointer<CDZFrame>& frame) {
    QElapsedTimer waited;
    waited.start();
    while (frame && frame->Document() && frame->Document()->Recording() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class TeamHistoryDialog : public ::testing::Test, protected SavedSettings {
protected:
    void SetUp() override {
        QB3FDZ_NEED_TEAM_SERVER(db);
        ASSERT_TRUE(Save());
    }
    void TearDown() override { test::CloseAnyWindow(); }

    // Opens the window, types value into the step change of Ia and applies; the boxes shown.
    int ApplyIa(const char* value, std::string* second = nullptr) {
        auto w = test::OpenWindow(host, false, recorder.Handle(), "r1");
        if (!w.frame) return -1;
        w.frame->ActivePage()->Grid()->CommitEdit(kIaRow, CFVAnalog::ValueColumn(0), value);
        test::ScriptedMessageBoxes boxes;
        boxes.Answer(IDYES);
        const QPointer<CDZFrame> frame = w.frame;
        w.frame->Action(ID_APPLY)->trigger();
        WaitForTheRecording(frame);
        test::ProcessEvents();
        if (second && boxes.Count() > 1) *second = boxes.Text(1);
        return boxes.Count();
    }

    qb3fdz_test::TeamDatabase db;
    qb3fdz_test::TempDir state;
    ScopedEnv stateHome{"XDG_STATE_HOME", state.path()};
    test::HostRecorder recorder;
};

}  // namespace

TEST_F(TeamHistoryDialog, ApplyRecordsOnTheServerAndTheDialogShowsAndLoadsIt) {
    ScopedEnv chosen("QB3FDZ_HISTORY", db.As("alice"));
    ASSERT_EQ(ApplyIa("0.7"), 1);   // the question only: recorded
    ASSERT_EQ(ApplyIa("0.8"), 1);
    std::vector<std::string> entries;
    for (const QString& e : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) entries.push_back(e.toStdString());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"r1.fdz", "r1.scff"})) << "nothing beside the file";

    auto w = test::OpenWindow(host);
    ASSERT_NE(w.frame, nullptr);
    CHistoryDlg dlg(w.frame->Document(), w.frame);
    ASSERT_EQ(dlg.Versions().size(), 3u);
    EXPECT_EQ(dlg.Versions()[0].origin, "found");
    EXPECT_EQ(dlg.Versions()[2].databaseUser, "alice");
    const std::string where = dlg.findChild<QLabel*>("where")->text().toStdString();
    EXPECT_NE(where.find("recorder "), std::string::npos) << where;
    EXPECT_NE(where.find("共 3 个版本，保存在 postgresql://alice@"), std::string::npos) << where;
    dlg.SelectVersion(1);
    dlg.LoadSelected();
    EXPECT_FLOAT_EQ(w.frame->Document()->WorkingFile()->FDZFile()->AC[kIaChannel].fVal[0], 0.7f);
}

TEST_F(TeamHistoryDialog, WithTheServerDownApplyNamesTheOutboxAndTheDialogListsThePending) {
    ScopedEnv chosen("QB3FDZ_HISTORY", "host=" + state.path() + "/nowhere dbname=x user=alice");
    const std::string before = ReadAll(path);
    std::string message;
    ASSERT_EQ(ApplyIa("0.7", &message), 2);
    EXPECT_NE(ReadAll(path), before) << "the save stands";
    // The embedded store's words, the outbox named.
    EXPECT_NE(message.find("定值已写入定值文件，但未能记入定值修改记录：无法连接修改记录服务器，此版本暂存在待发送队列 " +
                                 hist::outbox::Path()),
              std::string::npos)
        << message;

    auto w = test::OpenWindow(host, true);
    ASSERT_NE(w.frame, nullptr);
    CHistoryDlg dlg(w.frame->Document(), w.frame);
    // The save waits; its number is the server's to give, unknown while it is out of reach.
    ASSERT_EQ(dlg.Versions().size(), 1u);
    auto* list = dlg.findChild<QTableWidget*>("versionList");
    EXPECT_EQ(list->item(0, 0)->text().toStdString(), "?（待发送）");
    const std::string where = dlg.findChild<QLabel*>("where")->text().toStdString();
    EXPECT_NE(where.find("另有 1 个版本在待发送队列"), std::string::npos) << where;
}

// A server that does not answer keeps the recording waiting, not the window: Apply returns once
// the file is written, the window goes on (its timers run) taking no command and not closing,
// and the result is said when it comes, in the words of a failed recording, before it closes.
TEST(TeamHistoryWindow, ApplyReturnsWithTheSaveAndSaysTheRecordingWhenItComes) {
    qb3fdz_test::TempDir state, socketFolder;
    ScopedEnv stateHome("XDG_STATE_HOME", state.path());
    qb3fdz_test::SilentServer server(socketFolder.path(), true);
    ASSERT_TRUE(server.Ok());
    ScopedEnv chosen("QB3FDZ_HISTORY", "host=" + socketFolder.path() + " port=5432 dbname=team user=alice");
    SavedSettings saved;
    ASSERT_TRUE(saved.Save());
    CQB3FDZFile& host = saved.host;
    const std::string path = saved.path, before = ReadAll(path);
    test::HostRecorder recorder;
    auto w = test::OpenWindow(host, false, recorder.Handle(), "r1");
    ASSERT_NE(w.frame, nullptr);
    const QPointer<CDZFrame> frame = w.frame;
    w.frame->ActivePage()->Grid()->CommitEdit(kIaRow, CFVAnalog::ValueColumn(0), "0.7");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    w.frame->Action(ID_APPLY)->trigger();

    EXPECT_NE(ReadAll(path), before) << "written when Apply returns";
    ASSERT_TRUE(w.frame->Document()->Recording());
    EXPECT_FALSE(w.frame->isEnabled());
    EXPECT_EQ(boxes.Count(), 1) << "the question only, so far";
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    w.frame->close();
    test::ProcessEvents();
    ASSERT_TRUE(frame && frame->isVisible()) << "a close waits for the result";
    w.frame->Action(ID_APPLY)->trigger();   // and so does a second Apply
    EXPECT_EQ(boxes.Count(), 1);

    WaitForTheRecording(frame);
    test::ProcessEvents();
    EXPECT_GT(ticks, 10) << "the window's events went on while the server kept silent";
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_NE(boxes.Text(1).find("定值已写入定值文件，但未能记入定值修改记录：无法连接修改记录服务器，此版本暂存在待发送队列 " +
                                 hist::outbox::Path()),
              std::string::npos)
        << boxes.Text(1);
    EXPECT_TRUE(frame.isNull() || !frame->isVisible()) << "closed once the result was in";
}
