#include <QCoreApplication>

#include <gtest/gtest.h>

// The loader looks for the library beside the executable, which needs the application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
