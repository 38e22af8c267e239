// The window's part of the settings history: Apply records a version, the dialog lists the
// versions with their differences, and "载入此版本" puts a version's values into the window.
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <fstream>
#include <gtest/gtest.h>

#include "shell/HistoryDlg.h"
#include "shell_fixtures.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;
namespace hist = qb3fdz::history;

namespace {

using qb3fdz_test::ReadAll;

// The process's local time zone for a scope (a POSIX TZ text, which needs no zone files).
class LocalZone {
public:
    explicit LocalZone(const char* tz) : m_tz(std::in_place, "TZ", tz) { ::tzset(); }
    ~LocalZone() {
        m_tz.reset();
        ::tzset();
    }

private:
    std::optional<qb3fdz_test::ScopedEnv> m_tz;
};

class HistoryDialogTest : public ::testing::Test, protected SavedSettings {
protected:
    void SetUp() override {
        ASSERT_TRUE(Save());
        original = ReadAll(path);
    }
    void TearDown() override { test::CloseAnyWindow(); }

    // Opens the window, types value into the step change of Ia and applies.
    void ApplyIa(const char* value, const char* hostText = "r1") {
        // The host text is passed on as GBK bytes; plain ASCII such as "r1" is the same in both
        // encodings.
        auto w = test::OpenWindow(host, false, recorder.Handle(), hostText);
        ASSERT_NE(w.frame, nullptr);
        w.frame->ActivePage()->Grid()->CommitEdit(kIaRow, CFVAnalog::ValueColumn(0), value);
        // The scripted answers must be in place before Apply is triggered, because the question
        // comes up during that call. A second box would be the report of a failed recording, so a
        // count of 1 also shows that the version was stored.
        test::ScriptedMessageBoxes boxes;
        boxes.Answer(IDYES);
        w.frame->Action(ID_APPLY)->trigger();
        test::ProcessEvents();
        EXPECT_EQ(boxes.Count(), 1) << boxes.LastText();   // the question only: recorded in the folder
    }
    std::vector<hist::Version> Versions() {
        // The history is opened anew from the settings path for each call, so the result reflects
        // what is stored and not what a window holds. If opening fails, List is not called and the
        // returned list is empty.
        std::string error;
        auto h = hist::History::Open(path, error);
        std::vector<hist::Version> v;
        EXPECT_TRUE(h && h->List(v, error)) << error;
        return v;
    }

    std::string original;
    test::HostRecorder recorder;
};

}  // namespace

TEST_F(HistoryDialogTest, ApplyRecordsTheFileAsFoundThenTheWindowsVersion) {
    ApplyIa("0.7", Utf8ToGbk("r1 主机").c_str());
    const std::vector<hist::Version> v = Versions();
    // One Apply on a file without history gives two versions: number 0 keeps the file as it was
    // before the window changed it, number 1 is what the window wrote.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].origin, "found");
    EXPECT_EQ(v[1].origin, "window");
    EXPECT_EQ(v[1].hostText, "r1 主机");   // UTF-8 in the history
    EXPECT_EQ(v[1].changed, 1);             // one value of one criterion
    std::string error;
    auto h = hist::History::Open(path, error);
    hist::Version found;
    ASSERT_TRUE(h && h->Get(0, found, error)) << error;
    EXPECT_EQ(std::string(found.content.begin(), found.content.end()), original);
}

TEST_F(HistoryDialogTest, TheDialogListsTheVersionsAndLoadsOneAsModifiedWithoutWriting) {
    ApplyIa("0.7");
    ApplyIa("0.8");
    const std::string onDisk = ReadAll(path);

    const LocalZone beijing("CST-8");
    auto w = test::OpenWindow(host);
    ASSERT_NE(w.frame, nullptr);
    CDZDoc* doc = w.frame->Document();
    bool ran = false;
    test::ScriptedDialogs dialogs([&](QDialog& d) {
        auto* dlg = dynamic_cast<CHistoryDlg*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg) return int(QDialog::Rejected);
        ran = true;
        auto* list = dlg->findChild<QTableWidget*>("versionList");
        EXPECT_EQ(list->rowCount(), 3);
        EXPECT_EQ(list->item(1, 3)->text().toStdString(), "window  r1");
        EXPECT_EQ(list->item(2, 4)->text().toStdString(), "1");
        // The time on the engineer's clock (Beijing time here), the kept UTC in the tool tip.
        const std::vector<hist::Version> kept = Versions();
        const QDateTime utc = QDateTime::fromString(QString::fromStdString(kept[2].time), Qt::ISODate);
        EXPECT_TRUE(utc.isValid()) << kept[2].time;
        EXPECT_EQ(list->item(2, 1)->text(), utc.addSecs(8 * 3600).toString("yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(list->item(2, 1)->toolTip().toStdString(), "UTC " + kept[2].time);
        EXPECT_NE(dlg->findChild<QLabel*>("where")->text().toStdString().find(".qb3fdz-history.sqlite"),
                  std::string::npos);
        // The newest is selected; its differences against the one before, in the compare text form.
        const std::string changes = dlg->findChild<QPlainTextEdit*>("changes")->toPlainText().toStdString();
        EXPECT_NE(changes.find("Ia  突变量  0.700 → 0.800\n"), std::string::npos) << changes;
        EXPECT_NE(changes.find("1 项不同"), std::string::npos) << changes;
        dlg->SelectVersion(0);
        auto* load = dlg->findChild<QPushButton*>("loadVersion");
        EXPECT_TRUE(load->isEnabled());
        load->click();
        return dlg->result();
    });
    w.frame->Action(ID_HISTORY)->trigger();
    ASSERT_TRUE(ran);

    // Version 0's value is in the window and marked, and nothing was written.
    CGridCtrl* grid = w.frame->ActivePage()->Grid();
    EXPECT_TRUE(grid->IsItemModified(kIaRow, CFVAnalog::ValueColumn(0)));
    EXPECT_FALSE(grid->IsItemModified(kIaRow + 1, CFVAnalog::ValueColumn(0)));
    QB3_FDZ v0;
    std::memcpy(&v0, original.data(), sizeof v0);
    EXPECT_EQ(doc->WorkingFile()->FDZFile()->AC[kIaChannel].fVal[0], v0.AC[kIaChannel].fVal[0]);
    EXPECT_EQ(doc->WorkingFile()->FDZFile()->CR_Para[3], v0.CR_Para[3] - v0.CR_Para[2]);   // memory form
    EXPECT_EQ(ReadAll(path), onDisk);
    EXPECT_EQ(Versions().size(), 3u);

    // One undoable step: undoing it brings back what the window held.
    ASSERT_TRUE(doc->UndoStack()->canUndo());
    EXPECT_EQ(doc->UndoStack()->undoText().toStdString(), "载入版本 0");
    doc->Undo();
    EXPECT_FLOAT_EQ(doc->WorkingFile()->FDZFile()->AC[kIaChannel].fVal[0], 0.8f);
    EXPECT_FALSE(doc->UndoStack()->canUndo());
}

TEST_F(HistoryDialogTest, AViewOnlyWindowShowsTheHistoryButLoadsNothing) {
    ApplyIa("0.7");
    auto w = test::OpenWindow(host, true);
    ASSERT_NE(w.frame, nullptr);
    EXPECT_TRUE(w.frame->Action(ID_HISTORY)->isEnabled());
    // The dialog is built directly and never run, so its list and buttons can be examined without
    // a scripted callback.
    CHistoryDlg dlg(w.frame->Document(), w.frame);
    EXPECT_EQ(dlg.Versions().size(), 2u);
    dlg.SelectVersion(0);
    EXPECT_FALSE(dlg.findChild<QPushButton*>("loadVersion")->isEnabled());
    // The document refuses too, so the view-only rule does not rest on the disabled button alone.
    EXPECT_FALSE(w.frame->Document()->LoadVersion(std::vector<BYTE>(original.begin(), original.end()), "x"));
}

// A file never saved here has no history yet, which is said plainly; a database that cannot
// be read says so with its reason.
TEST_F(HistoryDialogTest, NoHistoryYetIsToldFromAHistoryThatCannotBeRead) {
    auto w = test::OpenWindow(host, true);
    ASSERT_NE(w.frame, nullptr);
    {
        CHistoryDlg dlg(w.frame->Document(), w.frame);
        EXPECT_TRUE(dlg.Versions().empty());
        const std::string where = dlg.findChild<QLabel*>("where")->text().toStdString();
        EXPECT_NE(where.find("还没有修改记录"), std::string::npos) << where;
    }
    {
        std::ofstream bad(dir.path().toStdString() + "/" + hist::kDatabaseName, std::ios::binary);
        bad << std::string(4096, 'x');   // not a database
    }
    CHistoryDlg dlg(w.frame->Document(), w.frame);
    EXPECT_TRUE(dlg.Versions().empty());
    const std::string where = dlg.findChild<QLabel*>("where")->text().toStdString();
    EXPECT_NE(where.find("的修改记录无法读取"), std::string::npos) << where;
    EXPECT_NE(where.find("not a database"), std::string::npos) << where;
}

TEST_F(HistoryDialogTest, AFailedRecordingIsReportedAndTheApplyStands) {
    {
        std::ofstream bad(dir.path().toStdString() + "/" + hist::kDatabaseName, std::ios::binary);
        bad << std::string(4096, 'x');   // not a database
    }
    auto w = test::OpenWindow(host, false, recorder.Handle(), "r1");
    ASSERT_NE(w.frame, nullptr);
    QPointer<CDZFrame> frame = w.frame;
    frame->ActivePage()->Grid()->CommitEdit(kIaRow, CFVAnalog::ValueColumn(0), "0.7");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    frame->Action(ID_APPLY)->trigger();
    ASSERT_EQ(boxes.Count(), 2);
    // The reason in Chinese, SQLite's words behind the details.
    EXPECT_NE(boxes.Text(1).find("未能记入定值修改记录：修改记录已损坏，或不是定值修改记录"), std::string::npos)
        << boxes.Text(1);
    EXPECT_NE(boxes.Detail(1).find("not a database"), std::string::npos) << boxes.Detail(1);
    test::ProcessEvents();
    EXPECT_TRUE(frame.isNull());
    ASSERT_EQ(recorder.Notes().size(), 1u);
    EXPECT_EQ(recorder.Notes()[0].wParam, 1u);
    EXPECT_NE(ReadAll(path), original);
}
