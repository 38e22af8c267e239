// End to end: qb3fdz-host loads the module with dlopen, opens the sample, takes a screenshot
// of every tab, closes the window without applying and reports the notification.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/gui_support.h"

namespace {

// An exit code of -1 stands for a run that crashed or was stopped, so it cannot match the 0, 1 or
// 2 the tests expect.
struct HostRun {
    int exitCode = -1;
    std::string out, err;
};

HostRun RunHost(const QStringList& args, const QString& stdoutFile = {}) {
    QProcess p;
    // With a redirect the output bypasses the pipe, so out stays empty and only err and the exit
    // code tell about the run.
    if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the window be drawn and grabbed without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // What the window remembers goes to a folder of the run, not to the user's settings.
    static QTemporaryDir config;
    // The folder is static, so all runs of this test process share it, and it is removed when the
    // process ends.
    env.insert("XDG_CONFIG_HOME", config.path());
    p.setProcessEnvironment(env);
    p.start(QString(QB3FDZ_BIN_DIR) + "/qb3fdz-host", args);
    HostRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waiting after the kill lets the process end before its QProcess object is destroyed.
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    // exitCode() means something only after a normal exit, so a crash is mapped to -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

}  // namespace

TEST(Host, OpensTheSampleTakesScreenshotsAndReportsTheNotification) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A copy, so that nothing the host does can touch the tree's sample.
    for (const char* ext : {".fdz", ".scff"})
        ASSERT_TRUE(QFile::copy(QString::fromStdString(qb3fdz::test::SamplePath(ext)), dir.filePath(QString("station") + ext)));
    const QByteArray before = [&] { QFile f(dir.filePath("station.fdz")); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    // Only the .fdz is named. The host finds the .scff next to it under the same stem, which is
    // why both were copied.
    const HostRun r = RunHost({"--host-text", QString::fromUtf8("abc 变电站"), "--screenshot", dir.filePath("shots"),
                           dir.filePath("station.fdz")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The window is closed without applying, so wParam is 0, yet the host text still comes back in
    // the block.
    EXPECT_NE(r.out.find("message=0x0D08 wParam=0 lParam=block hostText=\"abc 变电站\""), std::string::npos) << r.out;
    for (int tab = 1; tab <= 3; ++tab) {
        // A missing or unreadable picture loads as a null image, so this also checks that the file
        // was written. The names count tabs from 1.
        const QImage shot(dir.filePath(QString("shots/tab%1.png").arg(tab)));
        EXPECT_FALSE(shot.isNull()) << tab;
        EXPECT_GE(shot.width(), 640) << tab;
    }
    const QByteArray after = [&] { QFile f(dir.filePath("station.fdz")); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(after, before);
}

TEST(Host, ViewOnlyWithoutHostTextGivesNoBlock) {
    const HostRun r = RunHost({"--view-only", "--screenshot", QDir::tempPath() + "/qb3fdz-host-test-shots",
                           QString::fromStdString(qb3fdz::test::SamplePath(".fdz"))});
    // Removed before the assertions, so that a failing run does not leave the folder behind.
    QDir(QDir::tempPath() + "/qb3fdz-host-test-shots").removeRecursively();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("message=0x0D08 wParam=0 lParam=0"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("answering"), std::string::npos) << r.err;   // nothing was asked
}

TEST(Host, PrintsTheTableOfAPageThatIsNotInFront) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("ctrl.pdf");
    const HostRun r = RunHost({"--pdf-table", pdf, "--page", "1", QString::fromStdString(qb3fdz::test::SamplePath(".fdz"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("sheets=1"), std::string::npos) << r.out;
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QString::fromUtf8("控制参数定值表")));
    // The transformer differential tab has nothing to print: no PDF, and no success.
    const QString none = dir.filePath("trm.pdf");
    const HostRun empty = RunHost({"--pdf-table", none, "--page", "3", QString::fromStdString(qb3fdz::test::SamplePath(".fdz"))});
    EXPECT_EQ(empty.exitCode, 1) << empty.err;
    EXPECT_NE(empty.err.find("nothing to print"), std::string::npos) << empty.err;
    EXPECT_FALSE(QFile::exists(none));
    // --page belongs to --pdf-table, and counts tabs from 1.
    for (const QStringList& bad : {QStringList{"--page", "1"}, QStringList{"--pdf-table", pdf, "--page", "0"}})
        EXPECT_EQ(RunHost(bad + QStringList{QString::fromStdString(qb3fdz::test::SamplePath(".fdz"))}).exitCode, 2);
}

// The report on standard output is part of what the host does: lost, it is no success.
TEST(Host, OutputThatCannotBeWrittenIsAFailure) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("t.pdf");
    // On Linux /dev/full can be opened, but every write to it fails with "no space left". The PDF
    // goes to an ordinary folder, so the report is the only thing lost.
    const HostRun r =
        RunHost({"--pdf-table", pdf, QString::fromStdString(qb3fdz::test::SamplePath(".fdz"))}, "/dev/full");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("the output could not be written"), std::string::npos) << r.err;
}

TEST(Host, ReportsFilesItCannotOpenAndBadUsage) {
    HostRun r = RunHost({"/nonexistent/station.fdz"});
    EXPECT_EQ(r.exitCode, 1);
    // The error names the .scff although the .fdz was given, since the configuration is derived
    // from that path and its failure is the one reported.
    EXPECT_NE(r.err.find("/nonexistent/station.scff"), std::string::npos) << r.err;
    // The settings path is a good one here, so the library is the only thing that can fail.
    r = RunHost({"--lib", "/nonexistent/libqb3fdz.so", QString::fromStdString(qb3fdz::test::SamplePath(".fdz"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot load"), std::string::npos) << r.err;
    r = RunHost({});
    EXPECT_EQ(r.exitCode, 2);
}

// A PDF target that is the configuration or the settings file (or a link to one) is refused
// and leaves it as it was.
TEST(Host, NeverPrintsOverTheFilesItShows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* ext : {".fdz", ".scff"})
        ASSERT_TRUE(QFile::copy(QString::fromStdString(qb3fdz::test::SamplePath(ext)), dir.filePath(QString("station") + ext)));
    // The link has a harmless name, so comparing the paths as text would not reveal that it leads
    // to the settings file.
    ASSERT_TRUE(QFile::link(dir.filePath("station.fdz"), dir.filePath("link.pdf")));
    auto bytes = [&](const char* name) { QFile f(dir.filePath(name)); f.open(QIODevice::ReadOnly); return f.readAll(); };
    const QByteArray fdz = bytes("station.fdz"), scff = bytes("station.scff");
    for (const char* target : {"station.scff", "station.fdz", "link.pdf"}) {
        const HostRun r = RunHost({"--pdf-all", dir.filePath(target), dir.filePath("station.fdz")});
        EXPECT_EQ(r.exitCode, 1) << target;
        EXPECT_NE(r.err.find("is the settings file or its configuration; not overwritten"), std::string::npos)
            << r.err;
        // Both files are compared after every target, so a failure names the target that did the
        // damage.
        EXPECT_EQ(bytes("station.fdz"), fdz) << target;
        EXPECT_EQ(bytes("station.scff"), scff) << target;
    }
}

// Which of the two files kept the window from opening, and why.
TEST(Host, SaysWhichFileFailedAndWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(QString::fromStdString(qb3fdz::test::SamplePath(".scff")), dir.filePath("short.scff")));
    {
        // The scope closes the file and flushes its 9 bytes before the host reads it. The .scff
        // beside it is a good copy, so the configuration loads and the size of the settings file
        // is what stops the window.
        QFile f(dir.filePath("short.fdz"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("too short");
    }
    // Neither file exists for this stem, and the configuration is the one expected in the message.
    HostRun r = RunHost({dir.filePath("missing.fdz")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the configuration " + dir.filePath("missing.scff").toStdString() + ": No such file"),
              std::string::npos) << r.err;
    r = RunHost({dir.filePath("short.fdz")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the settings file has 9 bytes, a settings file has 6028"), std::string::npos) << r.err;
}

// --help and --version answer on standard output with exit 0; the manual page names every
// option that --help lists.
TEST(Host, HelpAndVersionAnswerOnStandardOutput) {
    const HostRun help = RunHost({"--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    EXPECT_TRUE(help.err.empty()) << help.err;
    EXPECT_NE(help.out.find("FILE.fdz"), std::string::npos) << help.out;
    QFile page(QString(QB3FDZ_SOURCE_DIR) + "/host/qb3fdz-host.1");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const std::string manual = QString::fromUtf8(page.readAll()).replace("\\-", "-").toStdString();
    std::size_t options = 0;
    for (std::size_t at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
        const std::size_t end = help.out.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        const std::string option = help.out.substr(at, end - at);
        if (option == "--help-all") continue;   // Qt's own, with the Qt options
        ++options;
        EXPECT_NE(manual.find(option), std::string::npos) << option << " is not in the manual page";
    }
    EXPECT_GE(options, 10u) << help.out;

    const HostRun version = RunHost({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "qb3fdz-host " QB3FDZ_PROJECT_VERSION "\n");
    // A wrong call still says so on standard error, with exit 2.
    const HostRun wrong = RunHost({"--no-such-option", "x.fdz"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("no-such-option"), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("usage: qb3fdz-host"), std::string::npos) << wrong.err;
}
