#include "modBncsUtil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The loader looks for the library beside the executable, which needs the application object;
// a test program built for another build of the library names it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
#ifdef TAVRIX_BNCSUTIL_NAME
    modBncsUtil::SetLibraryName(QStringLiteral(TAVRIX_BNCSUTIL_NAME));
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
