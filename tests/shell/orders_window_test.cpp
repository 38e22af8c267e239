// The 定值单 menu: an approved order loaded into the window as one undo step and executed by
// Apply, and the status bar's word on whether the file holds its last executed order.
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUndoStack>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

#include <qb3fdz/order.h>

#include "history/testing.h"
#include "printing/Printer.h"
#include "shell/OrdersWindow.h"
#include "shell_fixtures.h"
#include "history/stores.h"
#include "support/run_fdz.h"
#include "support/scoped_env.h"
#include "support/team_server.h"
#include "support/temp_dir.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;
namespace ord = qb3fdz::order;

namespace {

using qb3fdz_test::ReadAll;

// Fixture for orders against a small station saved in a temporary folder. SavedSettings supplies
// the file, its path and the host object; proposed is the stored record with one setting changed.
// A test lets Approved put that record into the store as an order, loads it into the window, and
// then compares three things: the window's working copy, the file on disk and the order's events.
class OrdersWindowTest : public ::testing::Test, protected SavedSettings {
protected:
    void SetUp() override {
        ASSERT_TRUE(Save());
        // Taken after Save, because host then holds what was read back from the file, so proposed
        // differs from the file by the edits below and nothing else.
        proposed = ord::StoredRecord(host);
        QB3_FDZ r;
        // Copied into a struct and back instead of casting the byte buffer: the record keeps every
        // byte that is not edited here. The buffer must hold at least sizeof r bytes.
        std::memcpy(&r, proposed.data(), sizeof r);
        r.AC[0].MSKB |= 1;          // Ia's step change switched on
        r.AC[0].fVal[0] = 2.5f;
        std::memcpy(proposed.data(), &r, sizeof r);
    }
    void TearDown() override {
        test::CloseAnyWindow();
        // The user is set for the whole process, so it is taken back here; otherwise the next test
        // would sign as the last user of this one.
        history::testing::SetOrderUser(nullptr);
    }
    // Order number drafted, reviewed and approved by three users (the store's user is set
    // in-process for each step).
    void Approved(const std::string& number) {
        std::string error;
        auto store = ord::Store::ForFile(path, error);
        // An ASSERT in this helper leaves only the helper: the calling test goes on and fails
        // again where it misses the order.
        ASSERT_TRUE(store) << error;
        ord::Order o;
        o.number = number;
        // The order is filed under a key made from the station's configuration, and the file path
        // is stored beside it.
        o.recorder = ord::KeyOf(*host.SCFFile());
        o.file = path;
        o.record = proposed;
        o.reason = "test";
        // The user has to be set before the step it signs. Draft, Review and Approve thus carry a,
        // b and c, which the printed record is later checked for.
        history::testing::SetOrderUser("a");
        ASSERT_TRUE(store->Draft(o, "", error)) << error;
        history::testing::SetOrderUser("b");
        ASSERT_TRUE(store->Advance(number, ord::Action::Review, "", error)) << error;
        history::testing::SetOrderUser("c");
        ASSERT_TRUE(store->Advance(number, ord::Action::Approve, "", error)) << error;
        // Stays set after the return, so the execution by Apply is signed "field" and can be told
        // from the three signatures before it.
        history::testing::SetOrderUser("field");
    }
    // Apply, answered Yes: the file written, nothing said but the question.
    static void Apply(CDZFrame& frame) {
        test::ScriptedMessageBoxes boxes;
        // The answer is queued before the trigger, since the question comes up while the action
        // runs.
        boxes.Answer(IDYES);
        frame.Action(ID_APPLY)->trigger();
        test::ProcessEvents();
        // A failed recording or marking would show a second box, so a count of one also says that
        // both went through.
        EXPECT_EQ(boxes.Count(), 1) << boxes.LastText();   // the question only
    }
    // Finds the label by object name. A missing label reads as an empty string, just like a label
    // without text.
    std::string StatusText(CDZFrame* frame) {
        auto* label = frame->findChild<QLabel*>(QStringLiteral("orderStatus"));
        return label ? label->text().toStdString() : std::string();
    }

    // Raw bytes of the record the order asks for, in the form the file stores.
    std::vector<BYTE> proposed;
};

}  // namespace

TEST_F(OrdersWindowTest, AnApprovedOrderIsOneUndoStepAndApplyExecutesIt) {
    Approved("2027-015");
    auto w = test::OpenWindow(host);
    ASSERT_NE(w.frame, nullptr);
    EXPECT_EQ(StatusText(w.frame), "");   // no order executed yet
    CDZDoc* doc = w.frame->Document();
    const int steps = doc->UndoStack()->count();
    // Loading changes the window's working copy as a single step named after the order.
    ASSERT_TRUE(LoadOrderIntoWindow(*w.frame, "2027-015"));
    EXPECT_EQ(doc->UndoStack()->count(), steps + 1);
    EXPECT_EQ(doc->UndoStack()->undoText().toStdString(), "按定值单 2027-015 执行");
    EXPECT_EQ(ord::StoredRecord(*doc->WorkingFile()), proposed);
    // The file still has the host's record: nothing is written before Apply. The temporary vector
    // lives until the end of the full expression, so its data pointer is valid while the string
    // copies the bytes.
    EXPECT_EQ(ReadAll(path), std::string(reinterpret_cast<const char*>(ord::StoredRecord(host).data()), 6028));

    Apply(*w.frame);
    const std::string written = ReadAll(path);
    EXPECT_EQ(written, std::string(proposed.begin(), proposed.end()));

    std::string error;
    // Store and history are opened afresh, so the checks see what was saved and not what the
    // window remembers.
    auto store = ord::Store::ForFile(path, error);
    ord::Order o;
    ASSERT_TRUE(store && store->Get("2027-015", o, error)) << error;
    ASSERT_EQ(o.Current(), ord::State::Executed);
    EXPECT_EQ(o.events.back().user, "field");
    EXPECT_GE(o.events.back().version, 1);
    auto h = history::History::Open(path, error);
    history::Version v;
    ASSERT_TRUE(h && h->Get(o.events.back().version, v, error)) << error;
    // The Executed event points at a history version by number and hash. Both must lead to the
    // very bytes now in the file.
    EXPECT_EQ(v.hash, o.events.back().versionHash);
    EXPECT_EQ(std::string(v.content.begin(), v.content.end()), written);

    // The file now holds its order; once changed, the status bar says by how much.
    CQB3FDZFile reread;
    ASSERT_TRUE(reread.ReadSCF(ConfigPathFor(path)) && reread.ReadFile(path));
    // OrderStatus answers in GBK, hence the converted literals, while StatusText above gives
    // UTF-8.
    EXPECT_EQ(OrderStatus(reread), Utf8ToGbk("定值单 2027-015 已执行"));
    // Clears the bit the order had set, in memory only. That is one setting off, so the status
    // counts 1.
    reread.FDZFile()->AC[0].MSKB &= ~1;
    EXPECT_EQ(OrderStatus(reread), Utf8ToGbk("与定值单 2027-015 不符（1 项）"));
}

TEST_F(OrdersWindowTest, AnOrderChangedAfterLoadingOrNotApprovedIsNotExecuted) {
    Approved("1");
    {
        auto w = test::OpenWindow(host);
        ASSERT_NE(w.frame, nullptr);
        test::ScriptedMessageBoxes boxes;
        ASSERT_TRUE(LoadOrderIntoWindow(*w.frame, "1"));
        // Row 5 is entry AC[4], whereas the order changed AC[0]. An edit outside the order's own
        // change is enough to make the window's record differ from the order's.
        w.frame->ActivePage()->Grid()->CommitEdit(kIaRow, CFVAnalog::ValueColumn(0), "3.0");   // edited after loading
        boxes.Answer(IDYES);
        // The Apply helper is not used because it expects the question alone; here a second
        // message must say that the order was not marked as executed.
        w.frame->Document()->OnApply();
        test::ProcessEvents();
        EXPECT_TRUE(boxes.Saw("定值单未标记为已执行")) << boxes.LastText();
    }
    std::string error;
    auto store = ord::Store::ForFile(path, error);
    ord::Order o;
    ASSERT_TRUE(store && store->Get("1", o, error));
    // The order stays Approved, which also lets the next step void it.
    EXPECT_EQ(o.Current(), ord::State::Approved);
    ASSERT_TRUE(store->Advance("1", ord::Action::Void, "", error)) << error;
    // Read again so that the second window opens on what the file holds now.
    ASSERT_TRUE(host.ReadFile(path));
    auto w = test::OpenWindow(host);
    test::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(LoadOrderIntoWindow(*w.frame, "1"));
    EXPECT_TRUE(boxes.Saw("未批准")) << boxes.LastText();
}

// "定值单记录…" prints the selected order through the print dialog; a store whose chain of
// events was edited prints nothing.
TEST_F(OrdersWindowTest, TheRecordOfOrdersPrintsTheSelectedOrder) {
    if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "no pdftotext";
    Approved("2027-015");
    auto w = test::OpenWindow(host);
    ASSERT_NE(w.frame, nullptr);
    QPrinter& printer = printing::Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPrintRange(QPrinter::AllPages);
    const std::string pdf = dir.filePath("order.pdf").toStdString();
    printer.setOutputFileName(QString::fromStdString(pdf));
    int printDialogs = 0;
    // Called for each dialog. Clicking the print button runs its slot at once, so the print dialog
    // comes through this same handler, nested, and is counted before the outer dialog is closed
    // with Rejected.
    test::ScriptedDialogs dialogs([&](QDialog& d) {
        if (qobject_cast<QPrintDialog*>(&d)) {
            ++printDialogs;
            return int(QDialog::Accepted);
        }
        if (auto* print = d.findChild<QPushButton*>(QStringLiteral("printOrder"))) print->click();
        return int(QDialog::Rejected);
    });
    test::ScriptedMessageBoxes boxes;
    ShowOrdersOfRecorder(*w.frame);
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(boxes.Count(), 0) << boxes.LastText();
    // rfind with position 0 matches only at the start, so the job name must begin with the order
    // number.
    EXPECT_EQ(printer.docName().toStdString().rfind("定值单 2027-015 ", 0), 0u) << printer.docName().toStdString();
    // The -layout option pads columns with blanks; tr squeezes each run to one so that the
    // expected phrases match.
    const std::string text = qb3fdz_test::RunShell("pdftotext -layout '" + pdf + "' - | tr -s ' '").out;
    // The switch bit and the value of AC[0] were both changed, yet they count as 1 changed
    // setting.
    for (const char* part : {"定值单 2027-015", "编制人：a@", "审核人：b@", "批准人：c@", "修改的定值：共 1 项", "原因：test"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text.substr(0, 2000);

    // An edited event: the chain no longer vouches for the signatures, and nothing is printed.
    ::unlink(pdf.c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.filePath(history::kDatabaseName).toStdString().c_str(), &db), SQLITE_OK);
    // Written straight into the database, past the store, which changes a signature without
    // renewing the chain.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE order_events SET user = 'boss' WHERE id = 3", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ShowOrdersOfRecorder(*w.frame);
    // The counter runs over both attempts: still 1 means no second print dialog.
    EXPECT_EQ(printDialogs, 1);
    EXPECT_TRUE(boxes.Saw("定值单记录已损坏")) << boxes.LastText();
    EXPECT_FALSE(std::ifstream(pdf));
    EXPECT_EQ(OrderStatus(host), Utf8ToGbk("定值单记录已损坏")) << "the status bar vouches for nothing either";
}

namespace {

// With the team history chosen, the orders are the server's: Apply of an order records its
// version there and marks the order with it in the same step, as fdz order execute does.
class TeamOrdersWindow : public OrdersWindowTest {
protected:
    // Acts on the server as role.
    void As(const std::string& role, const std::function<void(ord::Store&)>& act) {
        // The variable holds for this call only, so each step reaches the server under its own
        // role.
        const qb3fdz_test::ScopedEnv chosen("QB3FDZ_HISTORY", db.As(role));
        std::string error;
        auto store = ord::Store::Chosen(path, error);
        // Server() is required so that a store beside the file cannot pass for the team's.
        ASSERT_TRUE(store && store->Server()) << error;
        act(*store);
    }
    qb3fdz_test::TeamDatabase db;
};

TEST_F(TeamOrdersWindow, ApplyOfAnOrderRecordsAndMarksItOnTheServer) {
    QB3FDZ_NEED_TEAM_SERVER(db);
    std::string error;
    // The database role signs here in place of SetOrderUser: bob drafts, carol reviews, alice
    // approves.
    As("bob", [&](ord::Store& store) {
        ord::Order o;
        o.number = "2027-015";
        o.recorder = ord::KeyOf(*host.SCFFile());
        o.file = path;
        o.record = proposed;
        o.reason = "test";
        ASSERT_TRUE(store.Draft(o, "", error)) << error;
    });
    As("carol", [&](ord::Store& store) { ASSERT_TRUE(store.Advance("2027-015", ord::Action::Review, "", error)) << error; });
    As("alice", [&](ord::Store& store) { ASSERT_TRUE(store.Advance("2027-015", ord::Action::Approve, "", error)) << error; });

    // Stays set to the end of the test, because the window, Store::Chosen and OpenChosen all have
    // to reach the same server. Alice therefore executes the order too.
    const qb3fdz_test::ScopedEnv chosen("QB3FDZ_HISTORY", db.As("alice"));
    {
        auto w = test::OpenWindow(host);
        ASSERT_NE(w.frame, nullptr);
        ASSERT_TRUE(LoadOrderIntoWindow(*w.frame, "2027-015"));
        Apply(*w.frame);
    }
    const std::string written = ReadAll(path);
    EXPECT_EQ(written, std::string(proposed.begin(), proposed.end()));

    auto store = ord::Store::Chosen(path, error);
    ord::Order o;
    ASSERT_TRUE(store && store->Get("2027-015", o, error)) << error;
    ASSERT_EQ(o.Current(), ord::State::Executed);
    EXPECT_EQ(o.events.back().user, "alice");
    auto versions = history::OpenChosen(path, error);
    history::Version v;
    ASSERT_TRUE(versions && versions->Get(o.events.back().version, v, error)) << error;
    EXPECT_EQ(v.hash, o.events.back().versionHash);
    // The version's origin names the order, so the link can be followed from either side.
    EXPECT_EQ(v.origin, "order 2027-015");
    EXPECT_EQ(std::string(v.content.begin(), v.content.end()), written);
    EXPECT_FALSE(std::ifstream(dir.filePath(history::kDatabaseName).toStdString())) << "nothing kept beside the file";

    CQB3FDZFile reread;
    ASSERT_TRUE(reread.ReadSCF(ConfigPathFor(path)) && reread.ReadFile(path));
    EXPECT_EQ(OrderStatus(reread), Utf8ToGbk("定值单 2027-015 已执行"));
}

}  // namespace
