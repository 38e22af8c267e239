// main() of every GUI suite: a QApplication on the offscreen platform, message boxes and modal
// dialogs scripted (nothing may block), then GoogleTest.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "support/gui_support.h"

int main(int argc, char** argv) {
    // No display in the test runs; a caller may still choose another platform explicitly.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qb3fdz::test::GuiEnvironment);
    return RUN_ALL_TESTS();
}
