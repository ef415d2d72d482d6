// One owner per profile: the lock file beside the profiles refuses a second holder (another
// ProfileLocks in this process stands for another process), and frees on release.

#include "ProfileLocks.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

TEST(ProfileLocks, RefuseASecondOwnerUntilTheFirstLetsGo)
{
    QTemporaryDir dir;
    const QString alpha = dir.path() + QStringLiteral("/alpha.ini");
    const QString lockFile = dir.path() + QStringLiteral("/.profiles.lock");
    EXPECT_EQ(ProfileLocks::LockFile(alpha), lockFile);
    // FNV-1a 64 of "alpha.ini", kept to 62 bits: the same in every process and version.
    EXPECT_EQ(ProfileLocks::Offset(alpha), qint64(0x3ee7c69049bb7717ull & 0x3FFFFFFFFFFFFFFFull));

    QString error;
    auto first = std::make_unique<ProfileLocks>();
    ASSERT_TRUE(first->take(alpha, &error)) << error.toStdString();
    EXPECT_TRUE(first->take(alpha, &error)) << "taking again what is held costs nothing";
    EXPECT_EQ(QFileInfo(lockFile).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    ProfileLocks second;
    EXPECT_FALSE(second.take(alpha, &error));
    EXPECT_EQ(error, QStringLiteral("another process runs this profile (lock file %1)").arg(lockFile));
    // A probe tells the same without taking anything; the holder's own profile is not held elsewhere.
    QString reason;
    EXPECT_TRUE(second.heldElsewhere(alpha, &reason));
    EXPECT_EQ(reason, error);
    EXPECT_FALSE(first->heldElsewhere(alpha, &reason));
    // Another profile of the same folder is free.
    const QString beta = dir.path() + QStringLiteral("/beta.ini");
    EXPECT_FALSE(second.heldElsewhere(beta, &reason));
    EXPECT_TRUE(second.take(beta, &error));
    EXPECT_TRUE(first->heldElsewhere(beta, &reason));

    // Let go of, a profile is free for another holder; the first one's other profiles stay held.
    second.release(beta);
    EXPECT_FALSE(first->heldElsewhere(beta, &reason));
    EXPECT_TRUE(first->take(beta, &error)) << error.toStdString();
    first->release(beta);
    EXPECT_TRUE(second.heldElsewhere(alpha, &reason));

    first.reset();
    EXPECT_TRUE(second.take(alpha, &error)) << error.toStdString();
}

TEST(ProfileLocks, ALockFileThatCannotBeMadeIsReported)
{
    QTemporaryDir dir;
    QString error;
    ProfileLocks locks;
    EXPECT_FALSE(locks.take(dir.path() + QStringLiteral("/gone/alpha.ini"), &error));
    EXPECT_EQ(error, QStringLiteral("cannot make the lock file %1/gone/.profiles.lock: No such file or directory").arg(dir.path()));
}

TEST(ProfileLocks, ALockFileRemovedIsTakenAgainBeforeAnotherHolderComes)
{
    QTemporaryDir dir;
    const QString alpha = dir.path() + QStringLiteral("/alpha.ini");
    const QString lockFile = ProfileLocks::LockFile(alpha);
    QString error;
    ProfileLocks first;
    ASSERT_TRUE(first.take(alpha, &error)) << error.toStdString();

    // Removed, the file's locks hold nothing: a second holder would make a new file and lock it.
    ASSERT_TRUE(QFile::remove(lockFile));
    EXPECT_EQ(first.verify(), QStringList());
    EXPECT_TRUE(QFile::exists(lockFile)) << "made anew";
    ProfileLocks second;
    EXPECT_FALSE(second.take(alpha, &error));
    EXPECT_EQ(error, QStringLiteral("another process runs this profile (lock file %1)").arg(lockFile));

    // Replaced by another file, and another holder quicker: the profile is no longer this one's.
    ASSERT_TRUE(QFile::remove(lockFile));
    ProfileLocks third;
    ASSERT_TRUE(third.take(alpha, &error)) << error.toStdString();
    EXPECT_EQ(first.verify(), QStringList {alpha});
    EXPECT_FALSE(first.take(alpha, &error));
    EXPECT_EQ(first.verify(), QStringList()) << "said once";
}

TEST(ProfileLocks, ALockFileThatIsALinkIsRefusedAndMakesNothing)
{
    QTemporaryDir dir;
    const QString alpha = dir.path() + QStringLiteral("/alpha.ini");
    const QString lockFile = ProfileLocks::LockFile(alpha);
    const QString target = dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QFile::link(target, lockFile));
    QString error;
    ProfileLocks locks;
    EXPECT_FALSE(locks.take(alpha, &error));
    EXPECT_EQ(error, QStringLiteral("the lock file %1 is a symbolic link, which is never followed: remove it").arg(lockFile));
    EXPECT_FALSE(QFileInfo::exists(target)) << "the link's target was made";
}
