// Test entry point for window tests: widgets need a QApplication on this thread.

#include "ProcessSetup.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Window tests never need a screen; the test discovery at build time runs them without
    // ctest's environment, so the offscreen platform is the default here.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The event dispatcher the program itself runs on.
    ProcessSetup::PrepareWindow();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
