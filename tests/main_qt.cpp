// Test entry point: the core's sockets and timers need a Qt event loop on this thread, here
// on the event dispatcher the headless runner uses.

#include "ProcessSetup.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ProcessSetup::PrepareHeadless();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
