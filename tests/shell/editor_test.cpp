// The window as an editor: values written back to the bit, keys between the tabs, the window's
// size and what it remembers, Qt's own texts in Chinese and the captions of message boxes.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "grid/GridModel.h"
#include "pages/FVTrmId.h"
#include "shell/HelpBar.h"
#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {

QByteArray Bytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Applies the window's settings, answering Yes, and lets the window close.
void ApplyYes(CDZFrame* frame) {
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    frame->Action(ID_APPLY)->trigger();
    test::ProcessEvents();
    EXPECT_EQ(boxes.Count(), 1) << boxes.LastText();
}

// The small station with phase voltages of 57.735 V: the thresholds have more digits than the
// three decimals the page shows, and every criterion is switched on.
bool PreciseStation(CQB3FDZFile& file, const QTemporaryDir& dir) {
    CSCFFile cfg;
    qb3fdz::test::StationBuilder b(cfg);
    b.Dsps(1, 1);
    b.Station("1#电站", "1#录波器");
    const DWORD bus = b.Bus("Ⅰ母", 220);
    const DWORD pt = b.Pt(bus, "Ⅰ母PT", 220000, 100);
    b.Phases(0, pt, {1, 2, 3, 4}, 57.735, 120);
    const DWORD line = b.Line("甲线", bus, 600);
    const DWORD ct = b.Ct(line, "甲线CT", 600, 5);
    b.Phases(kIaChannel, ct, {5, 6, 7, 8}, 0.5, 100);   // rated below 1: five decimals
    cfg.Update();
    QB3_FDZ rec = qb3fdz::test::MakeRecord(cfg, 0x0F0F);
    for (int i = 0; i < 8; ++i) {
        const double rated = i < 4 ? 57.735 : 0.5;
        const float values[12] = {float(rated * 0.05), float(rated * 1.1), float(rated * 0.9), 15.123456f,
                                  0, 0, 0, 0, 20.98765f, 10.00049f, float(rated * 1.41421356), 0.0333333f};
        for (int k = 0; k < 12; ++k) rec.AC[i].fVal[k] = values[k];
        rec.AC[i].MSKB = 0x0F0F;
    }
    return qb3fdz::test::BindSettings(file, cfg, rec) && SaveAndReload(file, dir);
}

}  // namespace

TEST(ExactWriteBack, ApplyWithoutEditsWritesTheSameBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* which : {"precise", "sample"}) {
        CQB3FDZFile host;
        if (std::string(which) == "sample") {
            ASSERT_TRUE(test::LoadSample(host));
            ASSERT_TRUE(SaveAndReload(host, dir, "sample"));
        } else {
            ASSERT_TRUE(PreciseStation(host, dir));
        }
        const std::string path = host.GetFileName();
        const QByteArray before = Bytes(path);
        ASSERT_FALSE(before.isEmpty());
        auto w = test::OpenWindow(host);
        ASSERT_NE(w.frame, nullptr);
        // Through every page and back: each switch saves the page being left.
        for (int i = 0; i < w.frame->PageCount(); ++i) w.frame->SwitchToPage(i);
        w.frame->SwitchToPage(1);
        ApplyYes(w.frame);
        EXPECT_EQ(Bytes(path), before) << which;
        test::CloseAnyWindow();
    }
}

TEST(ExactWriteBack, AnEditedCellIsReadFromItsTextAndAnEditBackKeepsTheStoredValue) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CQB3FDZFile host;
    ASSERT_TRUE(PreciseStation(host, dir));
    const float stored = host.FDZFile()->AC[0].fVal[0];
    auto w = test::OpenWindow(host);
    ASSERT_NE(w.frame, nullptr);
    CGridCtrl* grid = w.frame->ActivePage()->Grid();
    const int v = CFVAnalog::ValueColumn(0);
    const std::string shown = grid->GetItemText(1, v);
    ASSERT_EQ(shown, "2.887");
    // The grid's model holds the exact value behind the text.
    EXPECT_EQ(grid->Model()->index(1, v).data(grid::StoredValueRole).toFloat(), stored);
    grid->CommitEdit(1, v, "3.5");
    grid->CommitEdit(2, v, "2.887");   // typed as shown: the stored value stays
    ASSERT_TRUE(w.frame->ActivePage()->Save());
    EXPECT_EQ(host.FDZFile()->AC[0].fVal[0], stored);   // the host's object is untouched
    const QB3_FDZ* working = w.frame->Document()->WorkingFile()->FDZFile();
    EXPECT_EQ(working->AC[0].fVal[0], 3.5f);
    EXPECT_EQ(working->AC[1].fVal[0], stored);
    // Edited back to the text first shown after a save: the value read from the file again.
    grid->CommitEdit(1, v, shown);
    ASSERT_TRUE(w.frame->ActivePage()->Save());
    EXPECT_EQ(working->AC[0].fVal[0], stored);
    test::CloseAnyWindow();
}

// A real message box of the open window: Qt's buttons in Chinese, the caption as given (a
// blank where it is empty, so that X shows no program name), the answer returned.
TEST(QtTexts, TheWindowsBoxesShowChineseButtonsAndTheirOwnCaption) {
    CQB3FDZFile file;
    ASSERT_TRUE(test::LoadSample(file));
    auto w = test::OpenWindow(file);
    ASSERT_NE(w.frame, nullptr);
    const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
    EXPECT_TRUE(yes == QString::fromUtf8("是(&Y)") || yes == QString::fromUtf8("是")) << yes.toStdString();
    // The print dialogs too.
    for (const auto& [context, text] : {std::pair{"QPrintPreviewDialog", "Print Preview"},
                                        std::pair{"QPrintDialog", "Print"}, std::pair{"QPageSetupWidget", "Portrait"}})
        EXPECT_NE(QCoreApplication::translate(context, text), QString::fromLatin1(text)) << context;

    struct Seen {
        QString title;
        QStringList buttons;
    } seen;
    SetMessageBoxAnswerer(nullptr);   // the real box, answered by the timer below
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        box->button(QMessageBox::No)->click();
    });
    const int answer = MessageBox(GBK("您确认使当前设置的定值生效吗？"), std::string(), MB_YESNO | MB_ICONQUESTION);
    test::GuiEnvironment().SetUp();   // the scripted default answerer again
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(seen.title.trimmed(), QString());
    EXPECT_FALSE(seen.title.isEmpty());
    EXPECT_TRUE(seen.buttons.contains(QString::fromUtf8("是(&Y)")) || seen.buttons.contains(QString::fromUtf8("是")))
        << seen.buttons.join('|').toStdString();
    EXPECT_TRUE(seen.buttons.contains(QString::fromUtf8("否(&N)")) || seen.buttons.contains(QString::fromUtf8("否")));
    test::CloseAnyWindow();
}

// Enter answers a question with its default button: Yes, except where the safe answer is No.
TEST(QtInChinese, TheDefaultButtonIsNoWhereTheQuestionAsksForIt) {
    for (const auto& [extra, expected] : {std::pair{UINT(0), QMessageBox::Yes}, std::pair{UINT(MB_DEFBUTTON2), QMessageBox::No}}) {
        QMessageBox::StandardButton seen = QMessageBox::NoButton;
        SetMessageBoxAnswerer(nullptr);
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = box->standardButton(box->defaultButton());
            box->button(QMessageBox::No)->click();
        });
        MessageBox(GBK("是否覆盖？"), std::string(), MB_YESNO | MB_ICONQUESTION | extra);
        test::GuiEnvironment().SetUp();
        EXPECT_EQ(seen, expected) << extra;
    }
}

TEST(TabKeys, CtrlTabAndCtrlPageKeysSwitchPagesWithTheSaveFirstRule) {
    CQB3FDZFile file;
    ASSERT_TRUE(test::LoadSample(file));
    auto w = test::OpenWindow(file);
    ASSERT_NE(w.frame, nullptr);
    CDZFrame* frame = w.frame;
    // Window shortcuts need the window active, which offscreen windows only become when told.
    QApplication::setActiveWindow(frame);
    ASSERT_EQ(frame->PageCount(), 3);
    ASSERT_EQ(frame->CurrentPage(), 1);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    } presses[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 2},
        {Qt::Key_PageDown, Qt::ControlModifier, 0},   // past the last tab to the first
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {Qt::Key_PageUp, Qt::ControlModifier, 1},
    };
    for (const auto& p : presses) {
        QTest::keyClick(frame->ActivePage()->Grid()->View(), p.key, p.modifiers);
        EXPECT_EQ(frame->CurrentPage(), p.page) << p.key;
        EXPECT_EQ(frame->TabBar()->currentIndex(), p.page);
    }
    // A page that cannot be saved keeps the user on it, as a click on a tab would.
    CGridCtrl* grid = frame->ActivePage()->Grid();
    const int row = kIaRow, s = CFVAnalog::SwitchColumn(0);
    grid->Model()->SetImage(row, s, grid::IMG_ON);
    grid->CommitEdit(row, CFVAnalog::ValueColumn(0), "0");
    test::ScriptedMessageBoxes boxes;
    QTest::keyClick(grid->View(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(frame->CurrentPage(), 1);
    EXPECT_EQ(boxes.Count(), 1);
    test::CloseAnyWindow();
}

TEST(WindowGeometry, RestoredSizeIsAPartOfTheScreenAndTheWindowRemembersItAndTheHelpBar) {
    CQB3FDZFile file;
    ASSERT_TRUE(test::LoadSample(file));
    QSettings("QB3FDZ", "qb3fdz").remove("window");
    {
        auto w = test::OpenWindow(file);
        ASSERT_NE(w.frame, nullptr);
        EXPECT_TRUE(w.frame->isMaximized());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect normal = w.frame->normalGeometry();
        EXPECT_GE(normal.width(), std::min(640, area.width()));
        EXPECT_GE(normal.height(), std::min(480, area.height()));
        EXPECT_TRUE(area.contains(normal));
        w.frame->showNormal();
        w.frame->setGeometry(40, 50, 700, 520);
        w.frame->Action(ID_INSTANT_HELP)->trigger();
        ASSERT_FALSE(w.frame->HelpBar()->isHidden());
        test::CloseAnyWindow();
    }
    auto w = test::OpenWindow(file);
    ASSERT_NE(w.frame, nullptr);
    EXPECT_TRUE(w.frame->isMaximized());   // it always opens maximised
    EXPECT_EQ(w.frame->normalGeometry().size(), QSize(700, 520));
    EXPECT_FALSE(w.frame->HelpBar()->isHidden());
    EXPECT_TRUE(w.frame->Action(ID_INSTANT_HELP)->isChecked());
    test::CloseAnyWindow();
    QSettings("QB3FDZ", "qb3fdz").remove("window");
}
