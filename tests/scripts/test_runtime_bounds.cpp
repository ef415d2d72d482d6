// The runtime's bounds in themselves: which settings are bounds a script may not write, how
// they read from the profile, the pace of fault reports, and the log's rotation.

#include "ReportThrottle.h"
#include "ScriptLimits.h"
#include "ScriptLog.h"
#include "TestSupport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

TEST(ScriptLimits, BoundsAreKnownHoweverTheProfileSpellsThem)
{
    for (const char* key : {"TimeLimit", "timelimit", " HeapLimit ", "FILELIMIT", "TimerLimit", "LogLimit"})
        EXPECT_TRUE(ScriptLimits::IsLimit(QLatin1String(key))) << key;
    for (const char* key : {"", "Time Limit", "TimeLimits", "seen.bob", "Limit"})
        EXPECT_FALSE(ScriptLimits::IsLimit(QLatin1String(key))) << key;
}

TEST(ScriptLimits, EachSettingIsAPositiveWholeNumberInItsUnitElseItsDefault)
{
    const QHash<QString, QString> profile = {{"TimeLimit", "50"}, {"HeapLimit", "-3"}, {"FileLimit", "2x"}, {"TimerLimit", " 7 "}, {"LogLimit", "99999999999"}};
    const ScriptLimits limits = ScriptLimits::Read([&](const QString& key) { return profile.value(key); });
    EXPECT_EQ(limits.time.count(), 50);
    EXPECT_EQ(limits.heapBytes, 8u << 20);
    EXPECT_EQ(limits.fileBytes, 1 << 20);
    EXPECT_EQ(limits.timers, 7);
    // A value past what the limit can count is held at the most it can.
    EXPECT_EQ(limits.logBytes, qint64(2047) << 20);
}

TEST(ReportThrottle, FiveReportsAMinuteAndTheNextSaysHowManyWereLeftOut)
{
    qint64 now = 0;
    ReportThrottle throttle([&] { return now; });
    int allowed = 0;
    for (int i = 0; i < 100; ++i, now += 10)
        allowed += throttle.Allow();
    EXPECT_EQ(allowed, ReportThrottle::Burst);
    now = ReportThrottle::Window;
    EXPECT_TRUE(throttle.Allow());
    EXPECT_EQ(throttle.TakeLeftOut(), 100 - ReportThrottle::Burst);
    EXPECT_EQ(throttle.TakeLeftOut(), 0);
}

TEST(ScriptLog, AFileThatWouldPassItsLimitMovesAsideAndALongLineIsCut)
{
    QTemporaryDir home;
    const QString file = home.filePath("Logs/bot-scripts.log");
    ScriptLog log(file, 10000);
    QString error;
    for (int i = 0; i < 30; ++i)
        log.Append(QString(1000, QChar(u'a' + i % 26)), &error);
    EXPECT_EQ(error, QString());
    EXPECT_LE(QFileInfo(file).size(), 10000);
    EXPECT_LE(QFileInfo(file + ".1").size(), 10000);
    EXPECT_GT(QFileInfo(file + ".1").size(), 9000);
    // The newest lines are in the file, the ones before in the old one.
    EXPECT_TRUE(readFile(file).endsWith(QByteArray(1000, 'd') + '\n'));
    EXPECT_EQ(fileMode(home.filePath("Logs")), 0700);
    EXPECT_EQ(fileMode(file), 0600);
    EXPECT_EQ(fileMode(file + ".1"), 0600);

    const QString line = log.Append(QString(100000, u'x'), &error);
    EXPECT_EQ(line.size(), 20 + ScriptLog::MaxLine);
    EXPECT_TRUE(line.endsWith(QChar(0x2026)));
}
