// qb3fdz-host: a small host application of the settings module. It loads libqb3fdz.so at run
// time, opens the settings window on a settings file, and reports the close notification.
// Its options: qb3fdz-host --help, and its manual page (host/qb3fdz-host.1).
//
// --screenshot, --pdf-table and --pdf-all drive the window unattended: the host closes it
// without applying once the pictures and PDFs are made, answering the module's question itself.
// --report-boxes is for tests that drive the window through a real X server.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/scffile.h>
#include <qb3fdz/text.h>

#include "config/reason.h"

namespace {

using ShowDZFrmFn = int (*)(const char*, int, HWND, const char*);
using SetQB3FDZFrmFn = void* (*)(void*, int, HWND, const char*);
using Cvt103toFdzFn = int (*)();
using PrintPdfFn = int (*)(const char*, int, int);

constexpr UINT kSettingsClosed = 0x0D08;

struct Options {
    std::string lib;
    bool viewOnly = false;
    bool reportBoxes = false;
    std::string hostText;          // UTF-8, as typed
    QString screenshotDir;
    std::string pdfTable, pdfAll;
    int tablePage = -1;            // position of the tab whose table --pdf-table prints; -1: in front
    std::string file;
};

// What the host is called with. The arguments are taken as bytes (each byte one Latin-1
// character), so that file names and the host text pass through as they were typed.
QString Arg(const char* bytes) { return QString::fromLatin1(bytes); }
std::string Bytes(const QString& arg) { return arg.toLatin1().toStdString(); }

struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption lib{"lib", "Load the settings module from PATH instead of ../lib next to the program.", "PATH"};
    QCommandLineOption viewOnly{"view-only", "Open the window for viewing only: nothing can be changed or applied."};
    QCommandLineOption hostText{"host-text", "The host text the window shows and hands back with the close "
                                             "notification (UTF-8; given to the module in GBK).", "TEXT"};
    QCommandLineOption reportBoxes{"report-boxes", "Print every message box of the module as it opens "
                                                   "(caption, text, buttons) on standard output."};
    QCommandLineOption screenshot{"screenshot", "Save a picture of every tab as DIR/tab1.png, DIR/tab2.png, ... "
                                                "and close the window without applying.", "DIR"};
    QCommandLineOption pdfTable{"pdf-table", "Print the table of the tab in front to OUT.pdf, without a dialog, "
                                             "and close the window without applying.", "OUT.pdf"};
    QCommandLineOption page{"page", "With --pdf-table: print the table of tab N (1 is the first) instead.", "N"};
    QCommandLineOption pdfAll{"pdf-all", "Print all contents (the settings list) to OUT.pdf, without a dialog, "
                                         "and close the window without applying.", "OUT.pdf"};

    CommandLine() {
        parser.setApplicationDescription(
            "Opens the settings window of a fault recorder on FILE.fdz (with FILE.scff, its station\n"
            "configuration, beside it) and prints the close notification the window sends:\n"
            "  message=0x0D08 wParam=1 lParam=block hostText=\"...\"   after the settings were applied\n"
            "Exit status: 0 once the window has closed, 1 when the file or the module cannot be opened\n"
            "or a picture or PDF asked for was not written, 2 for wrong arguments.");
        parser.addOptions({lib, viewOnly, hostText, reportBoxes, screenshot, pdfTable, page, pdfAll});
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addPositionalArgument("FILE.fdz", "The settings file to open.");
    }
};

enum class Parsed { Run, Help, Version, Wrong };

Parsed ParseOptions(int argc, char** argv, Options& o, QString& error) {
    CommandLine cl;
    QStringList args;
    for (int i = 0; i < argc; ++i) args << Arg(argv[i]);
    if (!cl.parser.parse(args)) {
        error = cl.parser.errorText();
        return Parsed::Wrong;
    }
    if (cl.parser.isSet("help") || cl.parser.isSet("help-all")) {
        error = cl.parser.helpText();
        return Parsed::Help;
    }
    if (cl.parser.isSet("version")) return Parsed::Version;
    o.lib = Bytes(cl.parser.value(cl.lib));
    o.viewOnly = cl.parser.isSet(cl.viewOnly);
    o.reportBoxes = cl.parser.isSet(cl.reportBoxes);
    o.hostText = Bytes(cl.parser.value(cl.hostText));
    if (cl.parser.isSet(cl.screenshot))
        o.screenshotDir = QString::fromLocal8Bit(Bytes(cl.parser.value(cl.screenshot)).c_str());
    o.pdfTable = Bytes(cl.parser.value(cl.pdfTable));
    o.pdfAll = Bytes(cl.parser.value(cl.pdfAll));
    if (cl.parser.isSet(cl.page)) {
        bool ok = false;
        const int tab = cl.parser.value(cl.page).toInt(&ok);
        if (!ok || tab < 1 || tab > 64) {
            error = "--page takes a tab number from 1 to 64";
            return Parsed::Wrong;
        }
        if (o.pdfTable.empty()) {
            error = "--page belongs to --pdf-table";
            return Parsed::Wrong;
        }
        o.tablePage = tab - 1;
    }
    const QStringList files = cl.parser.positionalArguments();
    if (files.size() != 1) {
        error = files.isEmpty() ? "no settings file given" : "one settings file at a time";
        return Parsed::Wrong;
    }
    o.file = Bytes(files.front());
    return Parsed::Run;
}

// The module next to the program (../lib), else through the program's run path.
void* LoadModule(const std::string& explicitPath, std::string& tried) {
    std::vector<std::string> candidates;
    if (!explicitPath.empty()) {
        candidates.push_back(explicitPath);
    } else {
        const std::string bin = qb3fdz::platform::ExecutableFolder();
        candidates = {bin + "../lib/libqb3fdz.so", bin + "../lib/libqb3fdz.so.1",
                      bin + "../lib/x86_64-linux-gnu/libqb3fdz.so.1", "libqb3fdz.so.1"};
    }
    for (const std::string& path : candidates) {
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        const char* error = dlerror();
        tried += "  " + path + ": " + (error ? error : "not loadable") + "\n";
    }
    return nullptr;
}

void ReceiveNotification(void*, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kSettingsClosed) return;
    std::string text;
    if (lParam) {
        auto block = reinterpret_cast<HGLOBAL>(lParam);
        const std::size_t size = GlobalSize(block);
        if (const char* p = static_cast<const char*>(GlobalLock(block))) {
            text.assign(p, strnlen(p, size));
            GlobalUnlock(block);
        }
        GlobalFree(block);   // the block is the host's
    }
    if (lParam) {
        std::printf("message=0x%04X wParam=%lu lParam=block hostText=\"%s\"\n", message,
                    static_cast<unsigned long>(wParam), qb3fdz::GbkToUtf8(text).c_str());
    } else {
        std::printf("message=0x%04X wParam=%lu lParam=0\n", message, static_cast<unsigned long>(wParam));
    }
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

QMainWindow* SettingsWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && main->objectName() == "CDZFrame" && main->isVisible())
            return main;
    return nullptr;
}

// Answers the module's boxes while the host drives the window unattended: Yes to the close
// question, OK to anything else.
void AnswerBoxesUnattended() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "qb3fdz-host: answering \"%s\"\n", box->text().toUtf8().constData());
            QAbstractButton* button = box->button(QMessageBox::Yes);
            if (!button) button = box->button(QMessageBox::Ok);
            if (!button) button = box->defaultButton();
            if (button) button->click();
        }
    });
    timer->start(50);
}

// Which of the two files kept the window from opening, and why.
std::string WhyNotOpened(const std::string& settings) {
    const std::string config = qb3fdz::ConfigPathFor(settings);
    CSCFFile scf;
    // The configuration reader's own reason when it is the configuration that was refused.
    if (const qb3fdz::config::Reason why = qb3fdz::config::ReadPath(scf, config); !why.ok())
        return "the configuration " + config + ": " + qb3fdz::config::Describe(why);
    const qb3fdz::platform::WholeFile whole = qb3fdz::platform::ReadWholeFile(settings, 1u << 20);
    if (whole.error) return "the settings file: " + whole.reason;
    if (whole.bytes.size() != qb3fdz::kSettingsRecordSize)
        return "the settings file has " + std::to_string(whole.bytes.size()) + " bytes, a settings file has " +
               std::to_string(qb3fdz::kSettingsRecordSize);
    return "the settings file is not valid for its configuration " + config + " (fdz check " + settings +
           " says why)";
}

// Prints each message box once, when it opens: box caption="..." text="..." buttons="A|B".
void ReportBoxes() {
    auto* timer = new QTimer(qApp);
    auto* last = new QPointer<QMessageBox>;
    QObject::connect(timer, &QTimer::timeout, [last] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == last->data()) return;
        *last = box;
        QStringList buttons;
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        std::printf("box caption=\"%s\" text=\"%s\" buttons=\"%s\"\n", box->windowTitle().toUtf8().constData(),
                    box->text().toUtf8().constData(), buttons.join('|').toUtf8().constData());
        std::fflush(stdout);
    });
    timer->start(20);
}

int DriveUnattended(const Options& o, void* module) {
    QMainWindow* frame = SettingsWindow();
    if (!frame) {
        std::fprintf(stderr, "qb3fdz-host: the settings window is not open\n");
        return 1;
    }
    int status = 0;
    if (!o.screenshotDir.isEmpty()) {
        QDir().mkpath(o.screenshotDir);
        frame->showNormal();
        frame->resize(1280, 800);
        QCoreApplication::processEvents();
        QTabBar* tabs = frame->findChild<QTabBar*>("tab6229");
        const int count = tabs ? tabs->count() : 1;
        for (int i = 0; i < count; ++i) {
            if (tabs) tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            const QString path = QDir(o.screenshotDir).filePath(QString("tab%1.png").arg(i + 1));
            if (!frame->grab().save(path)) {
                std::fprintf(stderr, "qb3fdz-host: cannot save %s\n", path.toLocal8Bit().constData());
                status = 1;
            } else {
                std::printf("screenshot %s\n", path.toLocal8Bit().constData());
            }
        }
    }
    auto printPdf = reinterpret_cast<PrintPdfFn>(dlsym(module, "QB3FDZ_PrintPdf"));
    for (const auto& [path, all] : {std::pair{o.pdfTable, 0}, std::pair{o.pdfAll, 1}}) {
        const int page = all ? -1 : o.tablePage;
        if (path.empty()) continue;
        if (!printPdf) {
            std::fprintf(stderr, "qb3fdz-host: the module cannot print to PDF\n");
            status = 1;
            continue;
        }
        const int sheets = printPdf(path.c_str(), page, all);
        if (sheets == -2) {
            std::fprintf(stderr, "qb3fdz-host: %s is the settings file or its configuration; not overwritten "
                                 "with a PDF\n", path.c_str());
            status = 1;
        } else if (sheets == 0) {
            // A tab without print rows (the transformer differential tab) prints nothing: the
            // PDF asked for is not there, which a script must not take for success.
            std::fprintf(stderr, "qb3fdz-host: nothing to print; %s not written\n", path.c_str());
            status = 1;
        } else if (sheets < 0) {
            std::fprintf(stderr, "qb3fdz-host: cannot write %s\n", path.c_str());
            status = 1;
        } else {
            std::printf("pdf %s sheets=%d\n", path.c_str(), sheets);
        }
    }
    std::fflush(stdout);
    frame->close();   // without applying; the close question is answered Yes
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Beyond the file-size limit a write fails with EFBIG and is reported, instead of the
    // signal ending the host and the window with it.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication::setApplicationName("qb3fdz-host");
    QCoreApplication::setApplicationVersion(QB3FDZ_VERSION);
    Options o;
    QString said;
    switch (ParseOptions(argc, argv, o, said)) {
    case Parsed::Help:
        std::fputs(said.toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case Parsed::Version:
        std::printf("qb3fdz-host %s\n", QB3FDZ_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case Parsed::Wrong:
        std::fprintf(stderr, "qb3fdz-host: %s\nusage: qb3fdz-host [OPTIONS] FILE.fdz (qb3fdz-host --help lists them)\n",
                     said.toLocal8Bit().constData());
        return 2;
    case Parsed::Run: break;
    }

    // Pictures and PDFs need no screen: without a display, draw offscreen.
    const bool unattended = !o.screenshotDir.isEmpty() || !o.pdfTable.empty() || !o.pdfAll.empty();
    if (unattended && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    // The module's window closes before the notification arrives: wait for it.
    QApplication::setQuitOnLastWindowClosed(false);

    std::string tried;
    void* module = LoadModule(o.lib, tried);
    if (!module) {
        std::fprintf(stderr, "qb3fdz-host: cannot load the settings module:\n%s", tried.c_str());
        return 1;
    }
    auto show = reinterpret_cast<ShowDZFrmFn>(dlsym(module, "ShowDZFrm"));
    auto set = reinterpret_cast<SetQB3FDZFrmFn>(dlsym(module, "SetQB3FDZFrm"));
    auto cvt = reinterpret_cast<Cvt103toFdzFn>(dlsym(module, "Cvt103toFdz"));
    if (!show || !set || !cvt) {
        std::fprintf(stderr, "qb3fdz-host: the module lacks ShowDZFrm, SetQB3FDZFrm or Cvt103toFdz\n");
        return 1;
    }

    HWND host = RegisterHostWindow(&ReceiveNotification, nullptr);
    const std::string hostText = qb3fdz::Utf8ToGbk(o.hostText);   // the module's texts are GBK
    if (!show(o.file.c_str(), o.viewOnly ? 1 : 0, host, hostText.c_str())) {
        std::fprintf(stderr, "qb3fdz-host: cannot open the settings of %s: %s\n", o.file.c_str(),
                     WhyNotOpened(o.file).c_str());
        UnregisterHostWindow(host);
        return 1;
    }

    int status = 0;
    if (o.reportBoxes) ReportBoxes();
    if (!o.screenshotDir.isEmpty() || !o.pdfTable.empty() || !o.pdfAll.empty()) {
        AnswerBoxesUnattended();
        QTimer::singleShot(0, &app, [&] { status = DriveUnattended(o, module); });
    }
    const int rc = app.exec();
    UnregisterHostWindow(host);
    // What the host reports (the notification, the pictures and PDFs made) must have arrived.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "qb3fdz-host: the output could not be written\n");
        return status ? status : 1;
    }
    return status ? status : rc;
}
