// The README's pictures of the window, taken again after a change of how it looks:
//   QB3FDZ_PICTURES=$PWD/docs/images build/test-current/bin/qb3fdz_shell_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='ReadmePictures.*'
// Disabled in the suites: it writes files, and the pictures are looked at, not compared.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolTip>
#include <cstdlib>
#include <gtest/gtest.h>

#include "grid/GridModel.h"
#include "shell/Comparison.h"
#include "shell_fixtures.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace shelltest;

namespace {

// Fixture that opens the sample station at a fixed window size and saves grabs of it as pictures.
// A test may change host first, then calls Open, brings the window into the wanted state, and
// passes Shot, often cropped, to Save. The crops are in pixels of the 1280 by 800 window, so a
// change of size or layout means checking them again.
class ReadmePictures : public ::testing::Test {
protected:
    void SetUp() override {
        const char* out = std::getenv("QB3FDZ_PICTURES");
        // A skip in SetUp also keeps the test body from running, so no picture is written without
        // a folder.
        if (!out) GTEST_SKIP() << "QB3FDZ_PICTURES names the folder of the pictures";
        folder = QString::fromLocal8Bit(out);
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::LoadSample(host));
    }
    void TearDown() override { test::CloseAnyWindow(); }
    CDZFrame* Open() {
        // Host is saved and read back first, so changes a test made to it beforehand appear in the
        // window and the file has a name.
        EXPECT_TRUE(SaveAndReload(host, dir, "station"));
        w = test::OpenWindow(host);
        if (!w.frame) return nullptr;
        // Leaves a maximised state first, so that the resize takes effect.
        w.frame->showNormal();
        w.frame->resize(1280, 800);
        test::ProcessEvents();
        return w.frame;
    }
    // The window as shown, with the tool tip of a cell drawn where it opens.
    QImage Shot(const CGridCtrl* grid = nullptr, int row = 0, int column = 0) {
        test::ProcessEvents();
        // The tool tip is a top-level window of its own and is missing from this grab; it is
        // painted on below.
        QImage image = w.frame->grab().toImage();
        if (!grid) return image;
        auto* view = static_cast<QAbstractItemView*>(grid->View());
        const QModelIndex index = grid->Model()->index(row, column);
        const QRect cell = view->visualRect(index);
        // Shown by hand at the middle of the cell, since no mouse hovers over it.
        QToolTip::showText(view->viewport()->mapToGlobal(cell.center()), index.data(Qt::ToolTipRole).toString(),
                           view->viewport(), cell);
        test::ProcessEvents();
        // QTipLabel is a private class of Qt, so it can only be found by its class name.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible()) {
                QPainter painter(&image);
                painter.drawPixmap(w.frame->mapFromGlobal(top->pos()), top->grab());
            }
        // Hidden again, or it could still be open at the next shot.
        QToolTip::hideText();
        return image;
    }
    // The suffix of name picks the image format. The folder must exist already, as saving does not
    // create it.
    void Save(const QImage& image, const char* name) { EXPECT_TRUE(image.save(folder + "/" + name)) << name; }

    QString folder;
    QTemporaryDir dir;
    CQB3FDZFile host;
    // Kept as a member because Shot grabs w.frame after Open has returned.
    test::OpenedWindow w;
};

}  // namespace

TEST_F(ReadmePictures, DISABLED_TabsCompareAndToolTip) {
    CDZFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    const char* tabs[] = {"window-control.png", "window-analog.png", "window-transformer.png"};
    // With fewer than three pages, only the pictures of the existing ones are taken.
    for (int p = 0; p < 3 && p < frame->PageCount(); ++p) {
        frame->SwitchToPage(p);
        Save(Shot(), tabs[p]);
    }
    frame->SwitchToPage(1);
    CGridCtrl* analog = frame->ActivePage()->Grid();
    Save(Shot(analog, 1, CFVAnalog::ValueColumn(0)).copy(0, 60, 620, 330), "window-tooltip.png");

    CQB3FDZFile other;
    ASSERT_TRUE(other.Copy(&host));
    // Two differences for the comparison: a value in the first entry and a flipped switch bit in
    // the second.
    other.FDZFile()->AC[0].fVal[0] = 3.5f;
    other.FDZFile()->AC[1].MSKB ^= 0x2;
    // Saved under another base name, so the station's own files are not overwritten, and reloaded
    // to have a file name to compare with.
    ASSERT_TRUE(SaveAndReload(other, dir, "other"));
    const std::string otherPath = other.GetFileName();
    // Stands in for the file dialog. The lambda refers to the local otherPath, so it is taken out
    // again right after the comparison.
    SetCompareFileChooser([&](QWidget*) { return otherPath; });
    frame->Action(ID_COMPARE)->trigger();
    SetCompareFileChooser(nullptr);
    frame->findChild<QAction*>("nextDifference")->trigger();
    const QImage compared = Shot(analog, 1, CFVAnalog::ValueColumn(0));
    // The bottom edge of the window holds the status bar: the crop keeps it.
    QImage withStatus(1280, 560, compared.format());
    {
        // The painter has a scope of its own so that it has finished before the image is saved.
        QPainter painter(&withStatus);
        // The top 534 rows of the window fill rows 0 to 533; the last 26 rows, from 774 on, go to
        // 534 to 559. Together they cover all 560 rows, which matters because a new QImage starts
        // uninitialised.
        painter.drawImage(0, 0, compared.copy(0, 0, 1280, 560 - 26));
        painter.drawImage(0, 560 - 26, compared.copy(0, compared.height() - 26, 1280, 26));
    }
    Save(withStatus, "window-compare.png");
    // 640 by 120 pixels become 1280 by 240, twice the size both ways, to make the marks readable.
    Save(compared.copy(0, 80, 640, 120).scaled(1280, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
         "window-compare-marks.png");
}

TEST_F(ReadmePictures, DISABLED_Warnings) {
    // Changed before Open, so the warnings are there from the start and need no edit in the
    // window.
    host.FDZFile()->AC[0].fVal[1] = 150.0f;
    host.FDZFile()->AC[0].MSKB |= 0x2;
    host.FDZFile()->AC[1].fVal[0] = 3.5f;
    CDZFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    frame->findChild<QAction*>("nextWarning")->trigger();
    const QImage shot = Shot();
    QImage picture(1280, 408, shot.format());
    {
        QPainter painter(&picture);
        // Same joining as in the comparison picture: 382 rows from the top and 26 from the bottom
        // make 408.
        painter.drawImage(0, 0, shot.copy(0, 0, 1280, 408 - 26));
        painter.drawImage(0, 408 - 26, shot.copy(0, shot.height() - 26, 1280, 26));
    }
    Save(picture, "window-lint.png");
}

TEST_F(ReadmePictures, DISABLED_ListOfDifferencesAndWarnings) {
    CDZFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CQB3FDZFile other;
    ASSERT_TRUE(other.Copy(&host));
    other.FDZFile()->AC[0].fVal[0] = 3.5f;
    other.FDZFile()->AC[1].MSKB ^= 0x2;
    // A difference outside the AC entries, so the list has more than the analog rows to show.
    other.FDZFile()->nContFreq = 2000;
    ASSERT_TRUE(SaveAndReload(other, dir, "other"));
    const std::string otherPath = other.GetFileName();
    SetCompareFileChooser([&](QWidget*) { return otherPath; });
    frame->Action(ID_COMPARE)->trigger();
    SetCompareFileChooser(nullptr);
    // Typed after the comparison into row 3, which is entry AC[2], one that the other file did not
    // change.
    frame->ActivePage()->Grid()->CommitEdit(3, CFVAnalog::ValueColumn(0), "3.5");   // a warning too
    frame->findChild<QAction*>("marksList")->trigger();
    // Moves to a difference with the list already open, so the picture shows both.
    frame->findChild<QAction*>("nextDifference")->trigger();
    Save(Shot(), "window-marks-list.png");
}
