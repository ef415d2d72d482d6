// Where the program keeps its profiles when no home folder is given.

#include "AppHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppHome, SystemFoldersAreToldFromTheUsersOwn)
{
    for (const char* path : {"/usr", "/usr/bin", "/usr/local/bin", "/opt/tavrix/bin", "/usr/bin/../lib"})
        EXPECT_TRUE(AppHome::IsSystemPath(path)) << path;
    for (const char* path : {"/home/user/tavrix", "/usrlocal/bin", "/tmp/portable", "/optional"})
        EXPECT_FALSE(AppHome::IsSystemPath(path)) << path;
}

TEST(AppHome, OptionThenPortableFolderThenTheUsersDataFolder)
{
    QTemporaryDir dir;
    EXPECT_EQ(AppHome::Resolve(dir.path() + "/given/../given", "/usr/bin"), dir.path() + "/given");
    // A writable folder of the user's: a portable install.
    EXPECT_EQ(AppHome::Resolve(QString(), dir.path()), dir.path());
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    EXPECT_EQ(AppHome::Resolve(QString(), "/usr/bin"), dataFolder);

    // A folder that cannot be written counts when it already holds Profiles.
    const QString readOnly = dir.path() + "/readonly";
    ASSERT_TRUE(QDir().mkpath(readOnly + "/Profiles"));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(AppHome::Resolve(QString(), readOnly), readOnly);
    QFile::setPermissions(readOnly + "/Profiles", QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
}
