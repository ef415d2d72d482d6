// A process killed with SIGKILL in the middle of profile writes, many times at random
// moments: the profile is always the old or the new version, never empty or partial, and
// nothing is left behind that the next start would load as a profile.

#include "ProfileWriteValue.h"
#include "TempHome.h"
#include "TestSupport.h"
#include "modFileHandling.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

// The writer's acknowledged write numbers, read from its output as they come.
struct Writer {
    QProcess process;
    QByteArray output;
    qint64 acknowledged = -1;
    int writes = 0;

    bool waitForWrites(int count)
    {
        while (writes < count) {
            if (!process.waitForReadyRead(5000))
                return false;
            readOutput();
        }
        return true;
    }
    void readOutput()
    {
        output += process.readAllStandardOutput();
        qsizetype nl;
        while ((nl = output.indexOf('\n')) >= 0) {
            acknowledged = output.left(nl).toLongLong();
            ++writes;
            output.remove(0, nl + 1);
        }
    }
};

} // namespace

TEST(ProfileWrites, SurviveSigkillAtRandomMoments)
{
    constexpr int Kills = 200;
    TempHome home;
    const QString file = home.addProfile(QStringLiteral("main"),
        {{"Username", ProfileWriteValue(0)}, {"Password", "secret"}, {"Server", "192.0.2.7"}}, {{"Caching", "1"}});
    const QByteArray original = readFile(file);
    const qsizetype valueAt = original.indexOf("Username=") + 9;
    const QByteArray before = original.left(valueAt);
    const QByteArray after = original.mid(original.indexOf("\r\n", valueAt));
    const QString profiles = QFileInfo(file).path();

    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    qint64 last = 0;
    QStringList leftovers;
    for (int kill = 0; kill < Kills; ++kill) {
        Writer writer;
        writer.process.start(QStringLiteral(TAVRIX_PROFILE_WRITER), {file});
        ASSERT_TRUE(writer.process.waitForStarted());
        // Killed after a random number of finished writes, so at any point of the next one.
        ASSERT_TRUE(writer.waitForWrites(int(random.bounded(1, 20)))) << writer.process.readAllStandardError().constData();
        ::kill(pid_t(writer.process.processId()), SIGKILL);
        ASSERT_TRUE(writer.process.waitForFinished());
        writer.readOutput();

        const QByteArray now = readFile(file);
        ASSERT_TRUE(now.startsWith(before) && now.endsWith(after) && now.size() >= before.size() + after.size())
            << "kill " << kill << ": the rest of the profile changed";
        const QByteArray value = now.mid(before.size(), now.size() - before.size() - after.size());
        const qint64 n = value.mid(3, value.indexOf('x') < 0 ? -1 : value.indexOf('x') - 3).toLongLong();
        ASSERT_EQ(value, ProfileWriteValue(n)) << "kill " << kill << ": a partial value";
        // The last acknowledged write, or the one after it that finished before the kill.
        ASSERT_TRUE(n == writer.acknowledged || n == writer.acknowledged + 1) << "kill " << kill << ": " << n << " after " << writer.acknowledged;
        ASSERT_GT(n, last);
        last = n;

        EXPECT_EQ(modFileHandling::ListFiles(profiles + QStringLiteral("/*.ini")), QStringList{"main.ini"}) << "kill " << kill;
        for (const QString& name : QDir(profiles).entryList(QDir::Files | QDir::Hidden))
            if (name != QStringLiteral("main.ini") && !leftovers.contains(name))
                leftovers.append(name);
    }
    RecordProperty("leftover_temporary_files", int(leftovers.size()));
    std::printf("%d kills, profile at write %lld, %lld leftover temporary files: %s\n", Kills, static_cast<long long>(last),
                static_cast<long long>(leftovers.size()), qPrintable(leftovers.join(QLatin1Char(' '))));
}
