// main() of every GUI suite: a QApplication on the offscreen platform, message boxes and modal
// dialogs scripted (nothing may block), then GoogleTest.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#include "support/gui_support.h"
#include "support/own_home.h"

namespace {
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform reports, for every window shown, that it cannot do what a window
// system would; that noise hides the messages that matter.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith("This plugin does not support")) return;
    if (g_previousHandler) g_previousHandler(type, context, message);
}
}  // namespace

int main(int argc, char** argv) {
    const qb3fdz_test::OwnHome home;   // before Qt reads HOME and XDG_*
    g_previousHandler = qInstallMessageHandler(FilterMessages);
    // No display in the test runs; a caller may still choose another platform explicitly.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // What the window remembers between sessions goes to a folder of the run, not the user's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qb3fdz::test::GuiEnvironment);
    return RUN_ALL_TESTS();
}
