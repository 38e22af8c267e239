// The standard settings dialog: the apply rule (criteria by channel kind, availability, strict
// ranges, never switching off), the controls, OK and Cancel, and the settings window's command.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <cstring>
#include <gtest/gtest.h>

#include <qb3fdz/qb3fdz.h>

#include "pages/FVAnalog.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "stddlg/StdDZDlg.h"
#include "support/gui_support.h"
#include "support/settings_record.h"
#include "support/station_builder.h"

using namespace qb3fdz;
using namespace qb3fdz::stddlg;

namespace {

// Criterion indices in the dialog's order.
enum {
    kUStep, kULow, kU0Step, kU0High, kU1High, kU1Low, kU2,
    kIStep, kIHigh, kIVar, kI0High, kI0Var, kI2,
};

// Channels of the station: a bus PT (Ua Ub Uc 3Uo, range 120 V), a line CT (Ia Ib Ic 3Io,
// range 10 A), a second PT (channels 8..11) that is never ticked, and a DC unit.
constexpr int kUa = 0, kUb = 1, kUc = 2, kU0 = 3, kIa = 4, kIb = 5, kIc = 6, kI0 = 7, kOtherUa = 8;

struct Station {
    CQB3FDZFile file;
    DWORD pt = 0, ct = 0, pt2 = 0, dc = 0;
    QB3_FDZ* Rec() { return file.FDZFile(); }
};

// All of bits 0..11 offered on every channel in use, everything off, fVal 0.
void BuildStation(Station& s, WORD offered = 0x0FFF) {
    CSCFFile cfg;
    test::StationBuilder b(cfg);
    b.Dsps(1, 1);
    const DWORD bus = b.Bus("Ⅰ母", 220);
    s.pt = b.Pt(bus, "Ⅰ母PT", 220000, 100);
    b.Phases(kUa, s.pt, {1, 2, 3, 4}, 57.74, 120);
    const DWORD line = b.Line("甲线", bus, 600);
    s.ct = b.Ct(line, "甲线CT", 600, 5);
    b.Phases(kIa, s.ct, {5, 6, 7, 8}, 5, 10);
    const DWORD bus2 = b.Bus("Ⅱ母", 220);
    s.pt2 = b.Pt(bus2, "Ⅱ母PT", 220000, 100);
    b.Phases(kOtherUa, s.pt2, {1, 2, 3, 4}, 57.74, 120);
    s.dc = b.Unit2(3, bus2, "直流屏");
    b.AChnl(12, s.dc, 16, 220, 300);
    cfg.Update();
    const DWORD adFull = cfg.GetHead()->dwADFull;   // a packed field: compared by value
    ASSERT_EQ(adFull, 8192u);
    ASSERT_TRUE(test::BindSettings(s.file, cfg, test::MakeRecord(cfg, offered)));
}

StdChoice Only(int criterion, float value) {
    StdChoice c = DefaultChoice();
    c.on[criterion] = true;
    c.value[criterion] = value;
    return c;
}

std::vector<BYTE> Bytes(const QB3_FDZ* rec) {
    std::vector<BYTE> out(sizeof *rec);
    std::memcpy(out.data(), rec, sizeof *rec);
    return out;
}

}  // namespace

TEST(StdSettingsApply, CriteriaTable) {
    const char* texts[kCriterionCount] = {
        "相电压突变量启动定值(V)", "相电压低越限启动定值(V)", "零序电压突变量启动定值(V)",
        "零序电压高越限启动定值(V)", "电压正序高越限启动定值(V)", "电压正序低越限启动定值(V)",
        "电压负序越限启动定值(V)", "相电流突变量启动定值(A)", "相电流高越限启动定值(A)",
        "相电流变差启动定值(%)", "零序电流高越限启动定值(A)", "零序电流变差启动定值(%)",
        "电流负序越限启动定值(A)"};
    const int checks[] = {6199, 6202, 6201, 6203, 6204, 6205, 6206, 6213, 6215, 6217, 6219, 6221, 6223};
    const int edits[] = {6200, 6208, 6207, 6209, 6210, 6211, 6212, 6214, 6216, 6218, 6220, 6222, 6224};
    const float defaults[] = {5.0f, 40.0f, 3.0f, 10.0f, 70.0f, 40.0f, 6.0f, 0.5f, 5.5f, 20.0f, 0.5f, 20.0f, 0.5f};
    const int bits[] = {0, 2, 0, 1, 5, 6, 7, 0, 1, 4, 1, 4, 7};
    const StdChoice d = DefaultChoice();
    for (int c = 0; c < kCriterionCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_STREQ(Criterion(c).text, texts[c]);
        EXPECT_EQ(Criterion(c).checkId, checks[c]);
        EXPECT_EQ(Criterion(c).editId, edits[c]);
        EXPECT_EQ(Criterion(c).bit, bits[c]);
        EXPECT_EQ(Criterion(c).objectType, c < kIStep ? 1 : 2);
        EXPECT_FALSE(d.on[c]);
        EXPECT_EQ(d.value[c], defaults[c]);
    }
}

// Phase voltages of range 120 V, N = 8192; phase and zero-sequence current variation.
TEST(StdSettingsApply, StrictRanges) {
    struct Case {
        int criterion;
        float value;
        int channel;
        bool applied;
    } cases[] = {
        {kUStep, 0.05f, kUa, false},   // below 5 x 120 / 8192 = 0.0732
        {kUStep, 0.1f, kUa, true},
        {kUStep, 119.9f, kUc, true},
        {kUStep, 120.0f, kUb, false},  // not below R
        {kULow, 14.4f, kUa, false},    // not above 0.12 x 120
        {kULow, 14.5f, kUb, true},
        {kULow, 110.0f, kUa, false},   // not below 0.9 x 120
        {kU0High, 107.9f, kU0, true},
        {kU0High, 108.0f, kU0, false},
        {kIVar, 100.0f, kIa, false},
        {kIVar, 1.0f, kIb, false},
        {kIVar, 20.0f, kIc, true},
        {kI0Var, 100.0f, kI0, false},
        {kI0Var, 20.0f, kI0, true},
        {kIHigh, 9.0f, kIa, false},    // 0.9 x 10 A
        {kIHigh, 8.9f, kIa, true},
        {kIStep, 0.006f, kIa, false},  // 5 x 10 / 8192 = 0.0061
        {kIStep, 0.007f, kIa, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "criterion " << c.criterion << " value " << c.value);
        Station s;
        BuildStation(s);
        const int bit = Criterion(c.criterion).bit;
        s.Rec()->AC[c.channel].fVal[bit] = 1.5f;
        const DWORD object = Criterion(c.criterion).objectType == 1 ? s.pt : s.ct;
        ApplyStandardSettings(&s.file, Only(c.criterion, c.value), {object});
        const FDZ_AC_STRUCT& ac = s.Rec()->AC[c.channel];
        EXPECT_EQ(bool(ac.MSKB & (1u << bit)), c.applied);
        EXPECT_EQ(ac.fVal[bit], c.applied ? c.value : 1.5f);
    }
}

// Every criterion ticked: each channel kind takes exactly the criteria that name it.
TEST(StdSettingsApply, EachChannelKindTakesItsOwnCriteria) {
    Station s;
    BuildStation(s);
    // Distinct values, each inside its range on this station.
    const float values[kCriterionCount] = {1, 20, 2, 3, 70, 40, 6, 0.5f, 5.5f, 20, 0.6f, 30, 0.4f};
    StdChoice all = DefaultChoice();
    for (int c = 0; c < kCriterionCount; ++c) {
        all.on[c] = true;
        all.value[c] = values[c];
    }
    EXPECT_EQ(ApplyStandardSettings(&s.file, all, {s.pt, s.ct}), 3 * 5 + 2 + 3 * 4 + 2);
    const QB3_FDZ* rec = s.Rec();
    struct Expect {
        int channel;
        WORD mskb;
        std::vector<std::pair<int, int>> valueFrom;   // (bit, criterion)
    } expects[] = {
        {kUa, 0x00E5, {{0, kUStep}, {2, kULow}, {5, kU1High}, {6, kU1Low}, {7, kU2}}},
        {kUc, 0x00E5, {{0, kUStep}, {2, kULow}, {5, kU1High}, {6, kU1Low}, {7, kU2}}},
        {kU0, 0x0003, {{0, kU0Step}, {1, kU0High}}},
        {kIa, 0x0093, {{0, kIStep}, {1, kIHigh}, {4, kIVar}, {7, kI2}}},
        {kIb, 0x0093, {{0, kIStep}, {1, kIHigh}, {4, kIVar}, {7, kI2}}},
        // The zero-sequence current: overcurrent from 6219/6220 and variation from 6221/6222;
        // the phase-current items never touch it.
        {kI0, 0x0012, {{1, kI0High}, {4, kI0Var}}},
        {kOtherUa, 0x0000, {}},   // not ticked
        {12, 0x0000, {}},         // the DC unit is no AC object
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.channel);
        EXPECT_EQ(rec->AC[e.channel].MSKB, e.mskb);
        for (auto [bit, criterion] : e.valueFrom) EXPECT_EQ(rec->AC[e.channel].fVal[bit], all.value[criterion]);
        for (int bit = 0; bit < 12; ++bit) {
            if (!(e.mskb & (1u << bit))) {
                EXPECT_EQ(rec->AC[e.channel].fVal[bit], 0.0f) << bit;
            }
        }
    }
}

TEST(StdSettingsApply, ChangesOnlyWhatIsTickedAvailableAndInUse) {
    Station s;
    BuildStation(s);
    QB3_FDZ* rec = s.Rec();
    // Ub lacks the step-change bit: its old value stays although the criterion is ticked.
    rec->AC[kUb].MSKA = 0x0FFE;
    rec->AC[kUb].fVal[0] = 7.25f;
    // Uc is no longer in use.
    CHNL_STRUCT uc;
    std::memcpy(&uc, s.file.SCFFile()->GetAChnl(kUc), sizeof uc);
    uc.bUsed = 0;
    ASSERT_TRUE(s.file.SCFFile()->SetAChnl(kUc, &uc));
    // Criteria already on stay on, whatever is ticked or skipped.
    rec->AC[kUa].MSKB = 0x0004;
    rec->AC[kUa].fVal[2] = 50.0f;
    StdChoice choice = Only(kUStep, 1.0f);
    choice.on[kULow] = true;
    choice.value[kULow] = 200.0f;   // outside the range: skipped, the old value and bit stay
    ApplyStandardSettings(&s.file, choice, {s.pt, 9999 /* no such unit */, s.ct});
    EXPECT_EQ(rec->AC[kUa].MSKB, 0x0005);
    EXPECT_EQ(rec->AC[kUa].fVal[0], 1.0f);
    EXPECT_EQ(rec->AC[kUa].fVal[2], 50.0f);
    EXPECT_EQ(rec->AC[kUb].MSKB, 0x0000);
    EXPECT_EQ(rec->AC[kUb].fVal[0], 7.25f);
    EXPECT_EQ(rec->AC[kUc].MSKB, 0x0000);
    EXPECT_EQ(rec->AC[kUc].fVal[0], 0.0f);
    EXPECT_EQ(rec->AC[kIa].MSKB, 0x0000);   // a current object takes no voltage criteria
}

TEST(StdSettingsApply, NothingTickedChangesNothing) {
    Station s;
    BuildStation(s);
    test::FillUninterpreted(*s.Rec(), 7);
    const std::vector<BYTE> before = Bytes(s.Rec());
    StdChoice all = DefaultChoice();
    for (bool& on : all.on) on = true;
    EXPECT_EQ(ApplyStandardSettings(&s.file, all, {}), 0);           // no object ticked
    EXPECT_EQ(ApplyStandardSettings(&s.file, DefaultChoice(), {s.pt, s.ct}), 0);   // no criterion
    EXPECT_EQ(ApplyStandardSettings(nullptr, all, {s.pt}), 0);
    EXPECT_EQ(Bytes(s.Rec()), before);
    // A full-scale code of 0 gives no range that depends on it; the percent ranges still apply.
    s.file.SCFFile()->GetHead()->dwADFull = 0;
    EXPECT_EQ(ApplyStandardSettings(&s.file, Only(kUStep, 1.0f), {s.pt}), 0);
    EXPECT_EQ(ApplyStandardSettings(&s.file, Only(kIVar, 20.0f), {s.ct}), 3);
}

// ------------------------------------------------------------------------- the dialog

namespace {

class StdDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildStation(s);
        dlg = std::make_unique<CStdDZDlg>();
        dlg->SetSettingsFile(&s.file);
        list = dlg->ObjectList();
    }
    // A real left click on the list's viewport.
    void ClickList(const QPoint& at) {
        QWidget* vp = list->viewport();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(at), QPointF(vp->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        }
    }
    void ClickItem(int row) { ClickList(list->visualItemRect(list->topLevelItem(row)).center()); }
    int Image(int row) { return list->topLevelItem(row)->data(0, Qt::UserRole + 1).toInt(); }

    Station s;
    std::unique_ptr<CStdDZDlg> dlg;
    QTreeWidget* list = nullptr;
};

}  // namespace

TEST_F(StdDlgTest, OpensWithEverythingOffAndListsTheAcObjects) {
    EXPECT_EQ(dlg->windowTitle().toStdString(), "标准定值");
    for (int c = 0; c < kCriterionCount; ++c) {
        SCOPED_TRACE(c);
        ASSERT_NE(dlg->CheckBox(c), nullptr);
        EXPECT_EQ(dlg->CheckBox(c)->text().toStdString(), Criterion(c).text);
        EXPECT_EQ(dlg->CheckBox(c)->objectName().toStdString(), "check" + std::to_string(Criterion(c).checkId));
        EXPECT_FALSE(dlg->CheckBox(c)->isChecked());
        EXPECT_FALSE(dlg->Edit(c)->isEnabled());
        EXPECT_EQ(dlg->Edit(c)->text().toFloat(), DefaultChoice().value[c]);
    }
    EXPECT_EQ(dlg->Edit(kUStep)->text().toStdString(), "5");
    EXPECT_EQ(dlg->Edit(kIHigh)->text().toStdString(), "5.5");
    EXPECT_EQ(dlg->CheckBox(kCriterionCount), nullptr);
    // Voltage and current units in configuration order; the DC unit is not listed.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const char* names[] = {"Ⅰ母PT", "甲线CT", "Ⅱ母PT"};
    const DWORD ids[] = {s.pt, s.ct, s.pt2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(0).toStdString(), names[i]);
        EXPECT_EQ(list->topLevelItem(i)->data(0, Qt::UserRole).toUInt(), ids[i]);
        EXPECT_EQ(Image(i), 0);
    }
    EXPECT_TRUE(list->isHeaderHidden());
    EXPECT_EQ(list->columnWidth(0), 200);
    EXPECT_TRUE(dlg->TickedObjects().empty());
}

// Tick, type, click an item, OK: the real controls end in the record.
TEST_F(StdDlgTest, OkAppliesWhatTheControlsSay) {
    dlg->show();
    test::ProcessEvents();
    dlg->CheckBox(kULow)->click();
    EXPECT_TRUE(dlg->Edit(kULow)->isEnabled());
    dlg->Edit(kULow)->setText(" 14.5 ");
    dlg->CheckBox(kIVar)->click();
    dlg->Edit(kIVar)->setText("2e1");
    ClickItem(0);
    ClickItem(1);
    ClickItem(2);
    ClickItem(2);   // the second click takes the tick away again
    ClickList(QPoint(5, list->viewport()->height() - 3));   // below the items: nothing
    EXPECT_EQ(Image(0), 1);
    EXPECT_EQ(Image(1), 1);
    EXPECT_EQ(Image(2), 0);
    EXPECT_EQ(dlg->TickedObjects(), (std::vector<DWORD>{s.pt, s.ct}));
    test::ScriptedMessageBoxes boxes;
    dlg->findChild<QPushButton*>("okButton")->click();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    const QB3_FDZ* rec = s.Rec();
    for (int ch : {kUa, kUb, kUc}) {
        EXPECT_EQ(rec->AC[ch].MSKB, 0x0004);
        EXPECT_EQ(rec->AC[ch].fVal[2], 14.5f);
    }
    for (int ch : {kIa, kIb, kIc}) {
        EXPECT_EQ(rec->AC[ch].MSKB, 0x0010);
        EXPECT_EQ(rec->AC[ch].fVal[4], 20.0f);
    }
    EXPECT_EQ(rec->AC[kI0].MSKB, 0x0000);
    EXPECT_EQ(rec->AC[kOtherUa].MSKB, 0x0000);
}

TEST_F(StdDlgTest, CheckBoxClickedTwiceLeavesTheCriterionOff) {
    dlg->CheckBox(kUStep)->click();
    EXPECT_TRUE(dlg->Edit(kUStep)->isEnabled());
    dlg->CheckBox(kUStep)->click();
    EXPECT_FALSE(dlg->Edit(kUStep)->isEnabled());
    dlg->Edit(kUStep)->setText("1");
    ClickItem(0);
    const std::vector<BYTE> before = Bytes(s.Rec());
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->Choice().on[kUStep]);
    EXPECT_EQ(Bytes(s.Rec()), before);
}

TEST_F(StdDlgTest, ValueThatIsNotANumberKeepsTheDialogOpen) {
    dlg->show();
    test::ProcessEvents();
    ClickItem(0);
    dlg->CheckBox(kU0Step)->click();
    const std::vector<BYTE> before = Bytes(s.Rec());
    for (const char* text : {"abc", "", "1,5", "0x10", "nan", "inf", "1e60", "--2", "5 V"}) {
        SCOPED_TRACE(text);
        dlg->Edit(kU0Step)->setText(QString::fromUtf8(text));
        test::ScriptedMessageBoxes boxes;
        dlg->accept();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Saw("零序电压突变量启动定值(V)"));
        EXPECT_EQ(boxes.Calls()[0].type, ui::MB_OK | ui::MB_ICONINFORMATION);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(Bytes(s.Rec()), before);
    }
    // The edit of a criterion that is not ticked is not applied, so it does not hold OK up.
    dlg->Edit(kU0Step)->setText("2.5");
    dlg->Edit(kUStep)->setText("abc");
    test::ScriptedMessageBoxes boxes;
    dlg->accept();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(s.Rec()->AC[kU0].fVal[0], 2.5f);
    EXPECT_EQ(s.Rec()->AC[kU0].MSKB, 0x0001);
}

TEST_F(StdDlgTest, CancelChangesNothing) {
    dlg->CheckBox(kUStep)->click();
    ClickItem(0);
    const std::vector<BYTE> before = Bytes(s.Rec());
    dlg->findChild<QPushButton*>("cancelButton")->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(Bytes(s.Rec()), before);
}

TEST_F(StdDlgTest, Screenshot) {
    dlg->CheckBox(kUStep)->click();
    dlg->CheckBox(kIVar)->click();
    ClickItem(1);
    dlg->show();
    test::ProcessEvents();
    const QString dir = QString(QB3FDZ_BIN_DIR) + "/../docs-images";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QImage image = dlg->grab().toImage();
    EXPECT_GE(image.width(), 500);
    EXPECT_TRUE(image.save(dir + "/standard-settings-dialog.png"));
}

// The window's "设置标准定值(&T)": the dialog works on the working copy; the page shows the result.
TEST(StdDlgWindow, CommandAppliesToTheWorkingCopyAndRefillsThePage) {
    Station s;
    BuildStation(s, 0x0F0F);
    auto w = test::OpenWindow(s.file);
    ASSERT_NE(w.frame, nullptr);
    CDZForm* page = w.frame->ActivePage();
    ASSERT_TRUE(qobject_cast<CFVAnalog*>(page));
    int runs = 0;
    test::ScriptedDialogs dialogs([&](QDialog& d) {
        ++runs;
        auto* dlg = dynamic_cast<CStdDZDlg*>(&d);
        if (!dlg) return int(QDialog::Rejected);
        dlg->CheckBox(kUStep)->click();
        dlg->Edit(kUStep)->setText("0.1");
        dlg->ObjectList()->topLevelItem(0)->setData(0, Qt::UserRole + 1, 1);   // Ⅰ母PT ticked
        dlg->accept();
        return dlg->result();
    });
    w.frame->Action(shell::ID_STANDARD_SETTINGS)->trigger();
    EXPECT_EQ(runs, 1);
    const QB3_FDZ* working = w.frame->Document()->WorkingFile()->FDZFile();
    EXPECT_EQ(working->AC[kUa].fVal[0], 0.1f);
    EXPECT_EQ(working->AC[kUa].MSKB & 1, 1);
    EXPECT_EQ(s.Rec()->AC[kUa].MSKB, 0);   // the host's object is untouched until applied
    EXPECT_EQ(page->Grid()->GetItemText(kUa + 1, CFVAnalog::ValueColumn(0)), "0.100");
    EXPECT_EQ(page->Grid()->GetItemImage(kUa + 1, CFVAnalog::SwitchColumn(0)), 1);
    test::CloseAnyWindow();
}
