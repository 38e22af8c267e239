// Entry points: page presence and numbering, the module state of each window, ShowDZFrm's
// reading by path, the title, view-only windows.
#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

#include "pages/FVCtrl.h"
#include "pages/FVTrmId.h"
#include "pages/InputKinds.h"

#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {

// Checks the ways to open a window, from a settings object in memory and from a path, and what
// each leaves in the shared state returned by Module(). Opening fills in the presence bits, page
// indices, page count, current file and frame; closing clears the frame. Since a second window is
// refused while one is open, tests that open several close each before the next, and TearDown
// closes whatever a test leaves behind. The rest covers titles, the limits of view-only windows
// and the inputs that open nothing.
class EntryTest : public ::testing::Test {
protected:
    void TearDown() override { test::CloseAnyWindow(); }
};

enum class Fixture { Sample, SampleSequenceOnly, SmallAnalog, SmallSequenceOnly };

// One row of the presence table. The index array follows the order control, analog, transformer,
// with -1 for an absent page, and tabs holds count captions in page order.
struct PresenceCase {
    const char* name;
    Fixture fixture;
    DWORD presence;
    int index[3];
    int count;
    std::vector<const char*> tabs;
};

bool Make(Fixture f, CQB3FDZFile& file) {
    switch (f) {
    case Fixture::Sample: return test::LoadSample(file);
    // The mask 0x00E0 shares no bit with 0x0F0F, so no criterion of the analog page remains and
    // that page is left out.
    case Fixture::SampleSequenceOnly: return SampleWithMska(file, 0x00E0);
    case Fixture::SmallAnalog: return SmallSettings(file, 0x0F0F);
    case Fixture::SmallSequenceOnly: return SmallSettings(file, 0x00E0);
    }
    return false;
}

}  // namespace

TEST_F(EntryTest, PagePresenceIndicesAndCount) {
    // The presence value combines 0x02 for the analog page and 0x40 for the transformer page, so
    // the sample gives 0x42. The control page sets no bit: the last case has 0x00 and still one
    // page. Indices are given without gaps, so the transformer page moves from 2 to 1 when the
    // analog page is absent.
    const PresenceCase cases[] = {
        {"sample: analog criteria and a main transformer", Fixture::Sample, 0x42, {0, 1, 2}, 3,
         {"控制参数", "模拟量通道判据", "主变纵向差动"}},
        {"transformer, AC entries with sequence criteria only", Fixture::SampleSequenceOnly, 0x40, {0, -1, 1}, 2,
         {"控制参数", "主变纵向差动"}},
        {"analog criteria, no transformer", Fixture::SmallAnalog, 0x02, {0, 1, -1}, 2,
         {"控制参数", "模拟量通道判据"}},
        {"sequence criteria only, no transformer", Fixture::SmallSequenceOnly, 0x00, {0, -1, -1}, 1,
         {"控制参数"}},
    };
    for (const PresenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        CQB3FDZFile file;
        ASSERT_TRUE(Make(c.fixture, file));
        auto w = test::OpenWindow(file);
        ASSERT_NE(w.frame, nullptr);
        const ModuleState& m = Module();
        EXPECT_EQ(m.presence, c.presence);
        EXPECT_EQ(m.pageIndex[PAGE_CTRL], c.index[0]);
        EXPECT_EQ(m.pageIndex[PAGE_ANALOG], c.index[1]);
        EXPECT_EQ(m.pageIndex[PAGE_TRMID], c.index[2]);
        EXPECT_EQ(m.pageCount, c.count);
        // The state points at the caller's object itself, which therefore has to outlive the
        // window.
        EXPECT_EQ(m.currentFile, &file);
        EXPECT_EQ(m.frame, w.frame);
        // Fatal on a mismatch, because the loop below indexes both the tab bar and c.tabs up to
        // this count.
        ASSERT_EQ(w.frame->PageCount(), c.count);
        ASSERT_EQ(w.frame->TabBar()->count(), c.count);
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(w.frame->TabBar()->tabText(i).toStdString(), c.tabs[i]);
        EXPECT_TRUE(qobject_cast<CFVCtrl*>(w.frame->Page(0)));
        // Index 0 belongs to the control page and -1 means absent, so a positive index is enough
        // to show that the page exists.
        if (c.index[1] > 0) {
            EXPECT_TRUE(qobject_cast<CFVAnalog*>(w.frame->Page(c.index[1])));
        }
        if (c.index[2] > 0) {
            EXPECT_TRUE(qobject_cast<CFVTrmId*>(w.frame->Page(c.index[2])));
        }
        // The analog page comes to the front when there is one.
        EXPECT_EQ(w.frame->CurrentPage(), c.index[1] == -1 ? 0 : c.index[1]);
        // Closed inside the loop, since the next case could not open otherwise and file is
        // destroyed at the end of this pass.
        test::CloseAnyWindow();
        EXPECT_EQ(Module().frame, nullptr);
    }
}

TEST_F(EntryTest, ASecondWindowWithoutAnalogCriteriaHasNoAnalogPage) {
    CQB3FDZFile withAnalog, without;
    ASSERT_TRUE(test::LoadSample(withAnalog));
    ASSERT_TRUE(SmallSettings(without, 0x00E0));
    // The window with the analog page comes first, so an index of 1 left over from it would show
    // up in the second window.
    ASSERT_NE(test::OpenWindow(withAnalog).frame, nullptr);
    EXPECT_EQ(Module().pageIndex[PAGE_ANALOG], 1);
    test::CloseAnyWindow();
    auto w = test::OpenWindow(without);
    ASSERT_NE(w.frame, nullptr);
    EXPECT_EQ(Module().pageIndex[PAGE_ANALOG], -1);
    EXPECT_EQ(Module().pageIndex[PAGE_TRMID], -1);
    EXPECT_EQ(w.frame->PageCount(), 1);
}

TEST_F(EntryTest, TitleNamesStationAndRecorderOfTheWorkingCopy) {
    CSCFFile cfg;
    SmallStation(cfg, "1#电站", "1#录波器");
    CQB3FDZFile file;
    ASSERT_TRUE(test::BindSettings(file, cfg, test::MakeRecord(cfg)));
    {
        auto w = test::OpenWindow(file);
        ASSERT_NE(w.frame, nullptr);
        EXPECT_EQ(w.frame->windowTitle().toStdString(), "修改定值【1#电站1#录波器】");
        EXPECT_TRUE(w.frame->isVisible());
        EXPECT_TRUE(w.frame->isMaximized());
        test::CloseAnyWindow();
    }
    auto w = test::OpenWindow(file, /*viewOnly*/ true);
    ASSERT_NE(w.frame, nullptr);
    EXPECT_EQ(w.frame->windowTitle().toStdString(), "查看定值【1#电站1#录波器】");
}

TEST_F(EntryTest, ViewOnlyAfterModifiableAndBack) {
    CQB3FDZFile file;
    ASSERT_TRUE(SmallSettings(file));
    const int valueColumn = CFVAnalog::ValueColumn(0);
    const int switchColumn = CFVAnalog::SwitchColumn(0);
    const int docCommands[] = {ID_APPLY, ID_BUTTON_APPLY, ID_BUTTON_DEFAULT_ALL, ID_BUTTON_EMPTY_ALL,
                               ID_BUTTON_ENABLE_ALL, ID_STANDARD_SETTINGS, ID_PAGE_DEFAULTS, ID_SET_ALL,
                               ID_CLEAR_ALL};
    // The order matters: view-only must clear the input kinds a modifiable window set, and the
    // last pass shows that they come back.
    for (bool viewOnly : {false, true, false}) {
        SCOPED_TRACE(viewOnly ? "view-only" : "modifiable");
        auto w = test::OpenWindow(file, viewOnly);
        ASSERT_NE(w.frame, nullptr);
        // The pages share this table of four kinds; zero entries make their cells read-only.
        const int expected[4] = {viewOnly ? 0 : 1, viewOnly ? 0 : 2, viewOnly ? 0 : 3, viewOnly ? 0 : 4};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(qb3fdz::pages::InputKinds()[k], expected[k]);
        CGridCtrl* grid = w.frame->ActivePage()->Grid();
        ASSERT_TRUE(qobject_cast<CFVAnalog*>(w.frame->ActivePage()));
        // The value cell uses the first entry of the table and the switch cell the fourth, hence 1
        // and 4.
        EXPECT_EQ(grid->GetItemInputKind(kIaRow, valueColumn), viewOnly ? 0 : 1);
        EXPECT_EQ(grid->GetItemInputKind(kIaRow, switchColumn), viewOnly ? 0 : 4);
        EXPECT_EQ(grid->BeginEdit(kIaRow, valueColumn), !viewOnly);
        // Ends the edit that BeginEdit started in a modifiable window, before the commands are
        // checked and the window closes.
        if (grid->IsEditing()) grid->EndEdit();
        for (int id : docCommands) EXPECT_EQ(w.frame->Action(id)->isEnabled(), !viewOnly) << id;
        for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_PRINT_ALL, ID_PREVIEW_ALL, ID_ABOUT, ID_INSTANT_HELP,
                       ID_EXIT})
            EXPECT_TRUE(w.frame->Action(id)->isEnabled()) << id;
        test::CloseAnyWindow();
    }
}

TEST_F(EntryTest, ViewOnlyCommandsChangeNothingEvenWhenCalled) {
    CQB3FDZFile file;
    ASSERT_TRUE(SmallSettings(file));
    auto w = test::OpenWindow(file, /*viewOnly*/ true);
    ASSERT_NE(w.frame, nullptr);
    // A copy, not a reference, so the comparison below can detect a change to the working record.
    const QB3_FDZ before = *w.frame->Document()->WorkingFile()->FDZFile();
    test::ScriptedMessageBoxes boxes;
    // Yes is queued so that a command that did ask would go ahead and show in the comparison; the
    // count of 0 proves none asked.
    boxes.Answer({IDYES, IDYES, IDYES, IDYES});
    CDZDoc* doc = w.frame->Document();
    // Direct calls bypass the disabled menu actions, so the document has to refuse by itself.
    doc->OnDefaultAll();
    doc->OnEmptyAll();
    doc->OnEnableAll();
    doc->OnApply();
    doc->OnSetAll();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(std::memcmp(&before, doc->WorkingFile()->FDZFile(), sizeof before), 0);
    EXPECT_FALSE(doc->IsApplied());
}

TEST_F(EntryTest, OneWindowAtATime) {
    CQB3FDZFile a, b;
    ASSERT_TRUE(test::LoadSample(a));
    ASSERT_TRUE(SmallSettings(b, 0x00E0));
    auto first = test::OpenWindow(a);
    ASSERT_NE(first.frame, nullptr);
    // The open window's pages rely on the module state: a second window is refused.
    EXPECT_EQ(SetQB3FDZFrm(&b, 0, nullptr, ""), nullptr);
    // The refused call must not touch the state: b alone would give one page, so a count of 3
    // still describes the first window.
    EXPECT_EQ(Module().frame, first.frame);
    EXPECT_EQ(Module().pageCount, 3);
    EXPECT_EQ(ShowDZFrm(test::SamplePath(".fdz").c_str(), 0, nullptr, ""), 0);
}

TEST_F(EntryTest, RefusesObjectsWithoutARecord) {
    CQB3FDZFile empty;
    EXPECT_EQ(SetQB3FDZFrm(nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(SetQB3FDZFrm(&empty, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(Module().frame, nullptr);
    EXPECT_EQ(Cvt103toFdz(), 1);
}

TEST_F(EntryTest, ShowDZFrmReadsTheConfigurationNextToTheSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    CQB3FDZFile sample;
    ASSERT_TRUE(test::LoadSample(sample));
    // The configuration shares the settings file's folder and base name, which is how ShowDZFrm
    // finds it.
    ASSERT_TRUE(sample.SCFFile()->Save(root + "/r1.scff"));
    ASSERT_TRUE(sample.WriteFile(root + "/r1.fdz"));

    EXPECT_EQ(ShowDZFrm((root + "/r1.fdz").c_str(), 0, nullptr, nullptr), 1);
    ASSERT_NE(Module().frame, nullptr);
    // Opening by path reads into the module's own file object, as there is no caller's object to
    // point at.
    EXPECT_EQ(Module().currentFile, &Module().globalFile);
    EXPECT_EQ(Module().globalFile.GetFileName(), root + "/r1.fdz");
    EXPECT_EQ(Module().pageCount, 3);
    test::CloseAnyWindow();

    // No dot in the file name: the configuration is the file's name with ".scff", whatever
    // dots its folders' names have.
    ASSERT_TRUE(QDir(dir.path()).mkdir("data.old"));
    ASSERT_TRUE(sample.WriteFile(root + "/data.old/r1"));
    // A decoy: cutting the path at its last dot, the one in "data.old", would lead to this file.
    // The call must fail until r1.scff exists beside r1.
    ASSERT_TRUE(sample.SCFFile()->Save(root + "/data.scff"));   // not this one
    EXPECT_EQ(ShowDZFrm((root + "/data.old/r1").c_str(), 1, nullptr, nullptr), 0);
    ASSERT_TRUE(sample.SCFFile()->Save(root + "/data.old/r1.scff"));
    EXPECT_EQ(ShowDZFrm((root + "/data.old/r1").c_str(), 1, nullptr, nullptr), 1);
    test::CloseAnyWindow();

    // A missing or broken settings file opens nothing.
    EXPECT_EQ(ShowDZFrm((root + "/missing.fdz").c_str(), 0, nullptr, nullptr), 0);
    // With a valid configuration in place, the refusal below can only come from the settings file.
    ASSERT_TRUE(sample.SCFFile()->Save(root + "/broken.scff"));
    {
        // The block closes the file, and so flushes it, before ShowDZFrm reads it.
        QFile broken(QString::fromStdString(root + "/broken.fdz"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(6028, 'x'));
    }
    EXPECT_EQ(ShowDZFrm((root + "/broken.fdz").c_str(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(ShowDZFrm(nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(Module().frame, nullptr);
}
