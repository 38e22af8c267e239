// The instant help: reading help files, the content size, drawing, the files of the pages,
// and where the view sits in the dock.
#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QScrollBar>
#include <QTabBar>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "shell/HelpBar.h"
#include "shell_fixtures.h"
#include "support/temp_dir.h"
#include "ui/QtText.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;
using namespace shelltest;

namespace {

// Binary mode keeps CR LF and GBK bytes as given. The stream closes on return, so the view reads a
// complete file.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Lines of a help file as the reader keeps them, for comparing with what the view holds.
std::vector<std::string> NonEmptyLines(const std::string& path) {
    // The CR is removed before the test for an empty line, so a line holding just CR LF is dropped
    // as well. Long lines are not split here, which is enough for files whose lines fit the line
    // buffer.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// Pixels that carry text: blue on white, antialiased towards white.
int TextPixels(const QImage& image, const QRect& area) {
    // White has a red part of 255 and pure blue one of 0, so a limit of 160 counts the body of the
    // letters and leaves out their pale edges. The area is clipped to the image, so callers may
    // pass rectangles that reach past its right side.
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            if (qRed(image.pixel(x, y)) < 160) ++n;
    return n;
}

}  // namespace

TEST(HelpView, LinesAndContentSize) {
    qb3fdz_test::TempDir dir;
    const std::string ten(10, 'a'), forty(40, 'b'), twentyFive(25, 'c');
    std::string gbkLong;
    for (int i = 0; i < 300; ++i) gbkLong += GBK("中");   // 600 bytes
    struct Case {
        const char* name;
        // Null means no file and "dir" a folder in its place; with other texts the bytes are
        // written to a file.
        const char* content;   // null: no file
        std::string bytes;
        std::vector<std::size_t> lengths;
        // The width is 6 pixels for each byte of the longest line plus 36, the height 17 for each
        // line plus 32. For lines of 10, 40 and 25 bytes that is 40 × 6 + 36 = 276 and 3 × 17 + 32
        // = 83. The notice shown without a text counts as one line but adds no width: 36 and 49.
        int width, height;
    } cases[] = {
        {"three lines, two empty", "", ten + "\n\n" + forty + "\n\n" + twentyFive + "\n", {10, 40, 25}, 276, 83},
        {"CR LF, no final line end", "", ten + "\r\n\r\n" + forty + "\r\n" + twentyFive, {10, 40, 25}, 276, 83},
        {"a line past the buffer goes on", "", std::string(600, 'x') + "\n", {511, 89}, 3102, 66},
        {"cut on a GBK character", "", gbkLong, {510, 90}, 3096, 66},
        // After a long help, a page without a help file.
        {"no file", nullptr, {}, {}, 36, 49},
        {"only empty lines", "", "\n\r\n\n", {}, 36, 49},
        {"a folder under the name", "dir", {}, {}, 36, 49},
    };
    // One view serves all the cases, so lines or sizes left over from the help before would show
    // up in the next case.
    CHelpView view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir / "help.txt";
        // The case before may have left a file or a folder here; this removes either and accepts
        // that there is none.
        std::filesystem::remove_all(path);
        if (c.content && std::string(c.content) == "dir") std::filesystem::create_directory(path);
        else if (c.content) WriteFile(path, c.bytes);
        view.ShowHelp(GBK("模拟量通道判据"), path);
        EXPECT_EQ(view.Title(), GBK("模拟量通道判据"));
        if (c.lengths.empty()) {
            // A missing file, a file of empty lines and a folder all end in the same single
            // notice.
            EXPECT_EQ(view.Lines(), std::vector<std::string>{GBK("没有帮助内容！")});
        } else {
            ASSERT_EQ(view.Lines().size(), c.lengths.size());
            std::string joined;
            for (std::size_t i = 0; i < c.lengths.size(); ++i) {
                EXPECT_EQ(view.Lines()[i].size(), c.lengths[i]) << i;
                joined += view.Lines()[i];
            }
            // Pieces of a long line keep every byte, and each piece is whole GBK text.
            if (c.lengths.size() == 2) {
                // The line end is cut off before comparing, since the view does not keep it.
                // Joined together, the pieces must give the original line without loss.
                EXPECT_EQ(joined, c.bytes.substr(0, c.bytes.find_last_not_of('\n') + 1));
                // Half a character at the end of a piece would not survive the way to UTF-8 and
                // back. That is why 600 bytes of two-byte characters split into 510 and 90 where
                // single bytes split at 511.
                for (const std::string& l : view.Lines()) EXPECT_EQ(Utf8ToGbk(GbkToUtf8(l)), l);
            }
        }
        EXPECT_EQ(view.ContentWidth(), c.width);
        EXPECT_EQ(view.ContentHeight(), c.height);
    }
}

TEST(HelpView, GbkTextDrawnBlueOnWhiteAndScrolled) {
    qb3fdz_test::TempDir dir;
    const std::string path = dir / "gbk.txt";
    std::string bytes;
    for (int i = 0; i < 10; ++i) bytes += GBK("相电压突变量启动定值：额定值的 5%。") + "\r\n";
    WriteFile(path, bytes);
    CHelpView view;
    // Lower than the 202 pixels of content, so that there is something to scroll.
    view.resize(320, 110);
    view.show();
    test::ProcessEvents();
    view.ShowHelp(GBK("模拟量通道判据"), path);
    ASSERT_EQ(view.Lines().size(), 10u);
    EXPECT_EQ(GbkToUtf8(view.Lines()[0]), "相电压突变量启动定值：额定值的 5%。");
    EXPECT_EQ(view.ContentHeight(), 10 * 17 + 32);
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);

    // Grabs the viewport, not the whole view, so the positions below count from the corner of the
    // text area without the frame or the scroll bar.
    const QImage before = view.viewport()->grab().toImage();
    ASSERT_FALSE(before.isNull());
    // Blue on white and nothing else.
    bool blueOnWhite = true;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const QRgb p = before.pixel(x, y);
            // Between blue and white the blue part stays full while red and green fall together.
            // The margins allow for rounding in the smoothed edges.
            if (qBlue(p) < 250 || std::abs(qRed(p) - qGreen(p)) > 8) blueOnWhite = false;
        }
    EXPECT_TRUE(blueOnWhite);
    const int w = before.width();
    EXPECT_EQ(TextPixels(before, QRect(0, 0, w, 9)), 0);          // above the title
    // The title starts 10 pixels down and the lines follow in steps of 17, at 27 and 44. The
    // strips checked for no text lie in the margins and in the gap between two lines.
    EXPECT_GT(TextPixels(before, QRect(10, 10, w, 13)), 0);       // the title at (10, 10)
    EXPECT_GT(TextPixels(before, QRect(22, 27, w, 13)), 0);       // line 0 at (22, 27)
    EXPECT_GT(TextPixels(before, QRect(22, 44, w, 13)), 0);       // line 1 at (22, 44)
    EXPECT_EQ(TextPixels(before, QRect(0, 24, 21, 80)), 0);       // nothing left of x = 22
    EXPECT_EQ(TextPixels(before, QRect(0, 40, w, 3)), 0);         // between lines 0 and 1

    // One line down: everything moves up by 17 pixels.
    view.verticalScrollBar()->setValue(17);
    const QImage after = view.viewport()->grab().toImage();
    // Leaves out two line heights at the bottom. Row 0 after scrolling is compared with row 17
    // before, so the earlier image must still have a row for each one compared.
    const int rows = before.height() - 2 * 17;
    EXPECT_EQ(after.copy(0, 0, w, rows), before.copy(0, 17, w, rows));
}

// The frame loads the help file of the tab in front: the files shipped with the module.
TEST(HelpBar, TheFileFollowsTheTab) {
    CQB3FDZFile file;
    ASSERT_TRUE(test::LoadSample(file));
    auto w = test::OpenWindow(file);
    ASSERT_NE(w.frame, nullptr);
    ASSERT_EQ(w.frame->TabBar()->count(), 3);
    // Indexed by tab number, not by the order in which the loop visits the tabs.
    const char* firstLines[] = {"本页列出录波器的控制参数", "本页每行是一个模拟量通道", "本页设置两组主变纵向电流差动"};
    for (int tab : {1, 2, 0}) {
        w.frame->SwitchToPage(tab);
        ASSERT_EQ(w.frame->CurrentPage(), tab);
        const std::string title = FromQt(w.frame->TabBar()->tabText(tab));
        SCOPED_TRACE(GbkToUtf8(title));
        // The title is GBK, while the path carries it in UTF-8, so the name has to be converted on
        // the way.
        const std::string path = CHelpBar::HelpFilePath(title);
        EXPECT_EQ(path, platform::ExecutableFolder() + "HELP/FDZ_" + GbkToUtf8(title) + "help.txt");
        // Stops here if the file is missing, since the view would then show the notice and the
        // checks below would fail less clearly.
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        CHelpView* view = w.frame->HelpView();
        EXPECT_EQ(view->Title(), title);
        EXPECT_EQ(view->Lines(), NonEmptyLines(path));
        ASSERT_FALSE(view->Lines().empty());
        EXPECT_EQ(GbkToUtf8(view->Lines()[0]).rfind(firstLines[tab], 0), 0u);
        // The shipped texts are GBK that converts cleanly and fits the line buffer.
        for (const std::string& line : view->Lines()) {
            EXPECT_LE(line.size(), 511u);
            // These three bytes are the UTF-8 form of the replacement character, which marks bytes
            // that could not be converted.
            EXPECT_EQ(GbkToUtf8(line).find("\xEF\xBF\xBD"), std::string::npos) << GbkToUtf8(line);
        }
    }
    test::CloseAnyWindow();
}

TEST(HelpBar, HelpFileOfATabWithoutAFile) {
    // When no file exists in either folder, the path next to the program is still returned.
    // ShowHelp then finds nothing there and shows the notice.
    const std::string path = CHelpBar::HelpFilePath(GBK("没有这一页"));
    EXPECT_EQ(path, platform::ExecutableFolder() + "HELP/FDZ_没有这一页help.txt");
    CHelpView view;
    view.ShowHelp(GBK("没有这一页"), path);
    EXPECT_EQ(view.Lines(), std::vector<std::string>{GBK("没有帮助内容！")});
    EXPECT_EQ(view.ContentWidth(), 36);
    EXPECT_EQ(view.ContentHeight(), 49);
}

TEST(HelpBar, ViewPlacedByTheStateOfTheBar) {
    const QSize bar(600, 120);
    // The arguments are floating, docked horizontally and the size of the bar. From 600 by 120 a
    // floating bar takes off 4 and 7, one docked at the top or bottom 25 and 16, and one docked at
    // a side 17 and 31.
    EXPECT_EQ(CHelpBar::ViewGeometry(true, false, bar), QRect(2, 5, 596, 113));
    EXPECT_EQ(CHelpBar::ViewGeometry(false, true, bar), QRect(17, 4, 575, 104));
    EXPECT_EQ(CHelpBar::ViewGeometry(false, false, bar), QRect(4, 20, 583, 89));
    // 10 less 17 and 10 less 31 would be negative, so both sides stop at 0.
    EXPECT_EQ(CHelpBar::ViewGeometry(false, false, QSize(10, 10)).size(), QSize(0, 0));

    QMainWindow frame;
    frame.resize(900, 600);
    auto* help = new CHelpBar(&frame);
    frame.setCentralWidget(new QWidget(&frame));
    frame.addDockWidget(Qt::BottomDockWidgetArea, help);
    frame.show();
    test::ProcessEvents();
    QWidget* client = help->widget();
    ASSERT_NE(client, nullptr);
    // The view is a child of the dock's inner widget, so its geometry is measured from that
    // widget's corner.
    EXPECT_EQ(help->View()->parentWidget(), client);
    // The steps build on each other: each starts from where the one before left the dock, so their
    // order matters. The last one ends the floating state before it docks again.
    struct Step {
        const char* name;
        std::function<void()> act;
        bool floating, horz;
    } steps[] = {
        {"docked at the bottom", [] {}, false, true},
        {"docked at the right", [&] { frame.addDockWidget(Qt::RightDockWidgetArea, help); }, false, false},
        {"docked at the top", [&] { frame.addDockWidget(Qt::TopDockWidgetArea, help); }, false, true},
        {"floating", [&] { help->setFloating(true); help->resize(500, 200); }, true, false},
        {"docked at the left", [&] { help->setFloating(false); frame.addDockWidget(Qt::LeftDockWidgetArea, help); },
         false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        // Docking and floating change sizes through the event loop, so the geometry is final only
        // after this.
        test::ProcessEvents();
        EXPECT_EQ(help->IsFloating(), s.floating);
        EXPECT_EQ(help->IsHorzDocked(), s.horz);
        // Compares with the size the dock really has, because the window system and the layout
        // decide it.
        EXPECT_EQ(help->View()->geometry(), CHelpBar::ViewGeometry(s.floating, s.horz, client->size()));
    }
}

TEST(HelpBar, Screenshot) {
    CQB3FDZFile file;
    ASSERT_TRUE(test::LoadSample(file));
    auto w = test::OpenWindow(file);
    ASSERT_NE(w.frame, nullptr);
    w.frame->resize(1024, 700);
    w.frame->show();
    w.frame->SwitchToPage(1);
    // The dock is hidden when the window opens, so a single trigger shows it.
    w.frame->Action(ID_INSTANT_HELP)->trigger();
    test::ProcessEvents();
    ASSERT_TRUE(w.frame->HelpBar()->isVisible());
    const QString dir = QString(QB3FDZ_BIN_DIR) + "/../docs-images";
    // Creates the folder with its parents and also succeeds when it is already there, so repeated
    // runs overwrite the pictures.
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(w.frame->HelpBar()->grab().save(dir + "/instant-help-dock.png"));
    EXPECT_TRUE(w.frame->grab().save(dir + "/settings-window-with-help.png"));
    test::CloseAnyWindow();
}

// Installed, the help texts lie in the data folder of the library's installation; a copy next to
// the host comes first.
TEST(HelpBar, HelpFileFromTheInstalledDataFolder) {
    const std::string installed = CHelpBar::InstalledHelpFolder();
    ASSERT_FALSE(installed.empty());
    // The library of this test is the test program: <build>/bin/../share/qb3fdz/HELP/.
    EXPECT_EQ(installed, (std::filesystem::path(platform::ExecutableFolder()) / ".." / "share/qb3fdz/HELP/")
                             .lexically_normal()
                             .string());
    // A tab name that the pages do not use, so that no shipped help file can answer for it.
    const std::string tab = GBK("只在安装目录");
    const std::string name = "FDZ_只在安装目录help.txt";
    std::filesystem::create_directories(installed);
    { std::ofstream(installed + name) << GBK("安装的帮助") << "\n"; }
    // So far the installed copy is the only one, and the lookup falls back to it.
    EXPECT_EQ(CHelpBar::HelpFilePath(tab), installed + name);
    { std::ofstream(platform::ExecutableFolder() + "HELP/" + name) << GBK("程序旁的帮助") << "\n"; }
    // Now both copies exist and the one next to the program wins.
    EXPECT_EQ(CHelpBar::HelpFilePath(tab), platform::ExecutableFolder() + "HELP/" + name);
    // A copy left here would win at the start of the next run and break the check of the installed
    // folder.
    std::filesystem::remove(platform::ExecutableFolder() + "HELP/" + name);
    std::filesystem::remove(installed + name);
}
