// One owner per profile: the lock beside the profile refuses a second holder (even in the same
// process, as another runner would be refused), names the holder, and frees on release.

#include "ProfileLock.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ProfileLock, RefusesASecondOwnerUntilTheFirstLetsGo)
{
    QTemporaryDir dir;
    const QString profile = dir.path() + QStringLiteral("/alpha.ini");
    EXPECT_EQ(ProfileLock::LockFile(profile), dir.path() + QStringLiteral("/.alpha.ini.lock"));

    QString error;
    auto first = ProfileLock::Take(profile, &error);
    ASSERT_TRUE(first) << error.toStdString();
    EXPECT_EQ(QFileInfo(ProfileLock::LockFile(profile)).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    EXPECT_FALSE(ProfileLock::Take(profile, &error));
    EXPECT_EQ(error, QStringLiteral("another process runs this profile, process %1 (lock file %2)").arg(::getpid()).arg(ProfileLock::LockFile(profile)));
    // Another profile in the same folder is free.
    EXPECT_TRUE(ProfileLock::Take(dir.path() + QStringLiteral("/beta.ini"), &error));

    first.reset();
    EXPECT_TRUE(ProfileLock::Take(profile, &error)) << error.toStdString();
}

TEST(ProfileLock, ALockFileThatCannotBeMadeIsReported)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(ProfileLock::Take(dir.path() + QStringLiteral("/gone/alpha.ini"), &error));
    EXPECT_EQ(error, QStringLiteral("cannot make the lock file %1/gone/.alpha.ini.lock: No such file or directory").arg(dir.path()));
}
