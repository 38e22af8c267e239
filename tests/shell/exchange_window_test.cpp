// The window's export and import of the settings as a table: the table of what the window
// shows, an import as one step with modified marks, bad rows in one message, the menu items.
#include <QAction>
#include <QUndoStack>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "grid/GridModel.h"
#include "filemodel/exchange.h"
#include "grid/GridCtrl.h"
#include "shell/SettingsExchange.h"
#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::grid;
using namespace shelltest;

namespace {

// Checks the exchange of settings between a window and a CSV or JSON table on disk, in both
// directions. The fixture opens the sample with its analog page in front; EditedTable makes a
// table that differs from the sample in two places, and the import tests write it to a temporary
// folder and read it in. Export first takes in what is typed on the page, while import changes the
// working record as a single undo step, or not at all if a row is bad. The last test goes through
// the menu and a view-only window.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode keeps the table's "\r\n" as given, and the temporary stream closes the file at the
// end of the statement.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The line of a CSV table that starts with prefix, or empty.
std::string Row(const std::string& csv, const std::string& prefix) {
    // The line break in front ties the match to the start of a line, so the heading line itself is
    // never found.
    const std::size_t at = csv.find("\r\n" + prefix);
    if (at == std::string::npos) return {};
    // Skips the two bytes of the line break. For a last line without one, find gives npos and
    // substr stops at the end of the text.
    return csv.substr(at + 2, csv.find("\r\n", at + 2) - at - 2);
}

// The window owns frame and analog, so neither they nor Grid() may be used once it is closed.
class ExchangeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::LoadSample(file));
        w = test::OpenWindow(file);
        ASSERT_NE(w.frame, nullptr);
        frame = w.frame;
        for (int i = 0; i < frame->PageCount(); ++i)
            if (auto* a = qobject_cast<CFVAnalog*>(frame->Page(i))) analog = a;
        ASSERT_NE(analog, nullptr);
        // Page 0 is the control page, which leaves 1 or 2 for the analog page.
        frame->SwitchToPage(analog == frame->Page(1) ? 1 : 2);
        ASSERT_EQ(frame->ActivePage(), analog);
    }
    void TearDown() override { test::CloseAnyWindow(); }
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }
    CGridCtrl& Grid() { return *analog->Grid(); }
    // The sample's own table with channel 1's change at 3.5 and channel 2's r.m.s. high limit
    // switched the other way.
    std::string EditedTable() {
        CQB3FDZFile sample;
        EXPECT_TRUE(test::LoadSample(sample));
        std::string csv = ExportSettings(sample, TableFormat::Csv, "station.fdz");
        const std::string change = Row(csv, "AC,1,change,");
        std::string edited = change;
        // The commas are part of the match, so a whole field is replaced and not digits inside a
        // longer number.
        edited.replace(edited.find(",2.887,"), 7, ",3.5,");
        csv.replace(csv.find(change), change.size(), edited);
        const std::string high = Row(csv, "AC,2,rms_high,");
        std::string flipped = high;
        // From ",V,1,0," the search finds ",1," at the comma after V, and three characters further
        // is the on field. This relies on the criterion being available.
        const std::size_t on = flipped.find(",1,", flipped.find(",V,")) + 3;   // available, then on
        flipped[on] = flipped[on] == '1' ? '0' : '1';
        csv.replace(csv.find(high), high.size(), flipped);
        return csv;
    }

    QTemporaryDir dir;
    CQB3FDZFile file;
    test::OpenedWindow w;
    CDZFrame* frame = nullptr;
    CFVAnalog* analog = nullptr;
};

TEST_F(ExchangeWindow, ExportWritesTheSettingsAsTheyStandInTheWindow) {
    test::ScriptedMessageBoxes boxes;
    Grid().Model()->SetText(1, CFVAnalog::ValueColumn(0), "3.25");   // typed, not yet saved
    // The export saves the page first, which is how the typed 3.25 reaches the table without a
    // Save here.
    ASSERT_TRUE(ExportSettingsFromWindow(*frame, Path("w.csv")));
    const std::string csv = Read(Path("w.csv"));
    // Searching backwards from position 0 can only match at the start, so this tests that the file
    // begins with the byte order mark and headings.
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFsection,index,criterion,name,unit,available,on,value,minimum\r\n", 0), 0u);
    EXPECT_NE(Row(csv, "AC,1,change,").find(",V,1,1,3.25,"), std::string::npos) << Row(csv, "AC,1,change,");

    // The same call writes JSON here, chosen by the file name's ending.
    ASSERT_TRUE(ExportSettingsFromWindow(*frame, Path("w.json")));
    EXPECT_NE(Read(Path("w.json")).find("\"criterion\": \"change\", \"name\": \"Ⅰ母Ua  突变量\", \"unit\": \"V\", "
                                        "\"available\": true, \"on\": true, \"value\": 3.25,"),
              std::string::npos);

    // A value the page refuses stops the export with the page's message.
    Grid().Model()->SetText(1, CFVAnalog::ValueColumn(0), "-1");
    EXPECT_FALSE(ExportSettingsFromWindow(*frame, Path("x.csv")));
    EXPECT_TRUE(boxes.Saw("突变量 定值 -1.0000 不能小于"));
    // Read gives an empty string for a file that does not exist as well as for an empty one.
    EXPECT_TRUE(Read(Path("x.csv")).empty());
    EXPECT_EQ(std::memcmp(file.FDZFile(), w.frame->Document()->HostFile()->FDZFile(), sizeof(QB3_FDZ)), 0)
        << "the host's settings changed";
}

TEST_F(ExchangeWindow, ImportAppliesTheRowsAsOneStepAndMarksTheChangedCells) {
    test::ScriptedMessageBoxes boxes;
    Write(Path("t.csv"), EditedTable());
    // Copied before the import, because after below is a reference into the record that the import
    // changes.
    const QB3_FDZ before = *frame->Document()->WorkingFile()->FDZFile();
    const int change = CFVAnalog::ValueColumn(0), high = CFVAnalog::SwitchColumn(1);
    // Kept so that the test does not depend on whether the sample has this switch on or off.
    const int highImage = Grid().GetItemImage(2, high);

    ASSERT_TRUE(ImportSettingsIntoWindow(*frame, Path("t.csv")));
    EXPECT_EQ(boxes.Count(), 0) << boxes.LastText();
    const QB3_FDZ& after = *frame->Document()->WorkingFile()->FDZFile();
    EXPECT_EQ(after.AC[0].fVal[0], 3.5f);
    // Channel 2 is AC[1] and grid row 2; bit value 2 in MSKB is the switch of criterion 1, the one
    // in column high.
    EXPECT_NE(after.AC[1].MSKB & 2, before.AC[1].MSKB & 2);
    EXPECT_EQ(Grid().GetItemText(1, change), "3.500");
    EXPECT_TRUE(Grid().IsItemModified(1, change));
    EXPECT_EQ(Grid().GetItemImage(2, high), highImage == IMG_ON ? IMG_OFF : IMG_ON);
    // Marks belong to changed cells only: another criterion of channel 1 and the same criterion of
    // channel 2 stay unmarked.
    EXPECT_FALSE(Grid().IsItemModified(1, CFVAnalog::ValueColumn(1)));
    EXPECT_FALSE(Grid().IsItemModified(2, change));
    // Only the window's settings changed: the host's object is written by Apply alone.
    EXPECT_EQ(frame->Document()->HostFile()->FDZFile()->AC[0].fVal[0], before.AC[0].fVal[0]);

    // One step, undone as one.
    EXPECT_EQ(frame->Document()->UndoStack()->undoText().toStdString(), "导入定值");
    frame->Document()->Undo();
    // Undo must restore the whole record, not just the two edited values, and the cells and marks
    // with it.
    EXPECT_EQ(std::memcmp(&before, frame->Document()->WorkingFile()->FDZFile(), sizeof before), 0);
    EXPECT_EQ(Grid().GetItemText(1, change), "2.887");
    EXPECT_FALSE(Grid().IsItemModified(1, change));
    EXPECT_EQ(Grid().GetItemImage(2, high), highImage);
    frame->Document()->Redo();
    EXPECT_EQ(frame->Document()->WorkingFile()->FDZFile()->AC[0].fVal[0], 3.5f);
}

TEST_F(ExchangeWindow, BadRowsAreReportedInOneMessageAndChangeNothing) {
    test::ScriptedMessageBoxes boxes;
    std::string csv = EditedTable();
    const std::string change = Row(csv, "AC,1,change,");
    std::string bad = change;
    bad.replace(bad.find(",3.5,"), 5, ",-1,");
    csv.replace(csv.find(change), change.size(), bad);
    // A second fault of another kind, an unknown criterion. The table also still holds the valid
    // switch change of channel 2, which must not be applied either.
    csv += "AC,1,nonsense,x,V,1,1,1,\r\n";
    Write(Path("bad.csv"), csv);
    ASSERT_TRUE(analog->Save());   // as the import does first
    const QB3_FDZ before = *frame->Document()->WorkingFile()->FDZFile();

    EXPECT_FALSE(ImportSettingsIntoWindow(*frame, Path("bad.csv")));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Saw("有 2 处错误，没有导入任何定值"));
    EXPECT_TRUE(boxes.Saw("第 6 行：Ⅰ母Ua 的 突变量 定值 -1.0000 不能小于 0.5774。"));
    EXPECT_TRUE(boxes.Saw("行：没有判据 AC 1 nonsense"));
    EXPECT_EQ(std::memcmp(&before, frame->Document()->WorkingFile()->FDZFile(), sizeof before), 0);
    EXPECT_EQ(Grid().GetItemText(1, CFVAnalog::ValueColumn(0)), "2.887");
    EXPECT_FALSE(Grid().IsItemModified(1, CFVAnalog::ValueColumn(0)));
}

TEST_F(ExchangeWindow, TheFileMenuAsksForTheFileAndViewOnlyCannotImport) {
    test::ScriptedMessageBoxes boxes;
    const std::string target = Path("menu.json");
    // Answers the export and the import chooser alike with target; any other dialog is rejected,
    // so it cannot pass for a file choice.
    test::ScriptedDialogs dialogs([&](QDialog& d) {
        auto* chooser = qobject_cast<QFileDialog*>(&d);
        if (!chooser) return int(QDialog::Rejected);
        chooser->selectFile(QString::fromStdString(target));
        return int(QDialog::Accepted);
    });
    frame->Action(ID_EXPORT_SETTINGS)->trigger();
    EXPECT_NE(Read(target).find("\"criteria\": ["), std::string::npos);

    Write(target, EditedTable());   // a CSV table under a .json name: told from its content
    frame->Action(ID_IMPORT_SETTINGS)->trigger();
    EXPECT_EQ(frame->Document()->WorkingFile()->FDZFile()->AC[0].fVal[0], 3.5f) << boxes.LastText();

    // Needed before the view-only window can open, as only one window may exist at a time.
    test::CloseAnyWindow();
    auto viewOnly = test::OpenWindow(file, true);
    ASSERT_NE(viewOnly.frame, nullptr);
    EXPECT_TRUE(viewOnly.frame->Action(ID_EXPORT_SETTINGS)->isEnabled());
    EXPECT_FALSE(viewOnly.frame->Action(ID_IMPORT_SETTINGS)->isEnabled());
    // Called directly, the import must refuse as well, not only its menu item.
    EXPECT_FALSE(ImportSettingsIntoWindow(*viewOnly.frame, target));
}

}  // namespace
