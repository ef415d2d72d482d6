// The headless runner's open-file limit as a user meets it: a low soft limit is raised to the
// hard one, and a hard limit without room for every profile is named in one line.

#include "TempHome.h"
#include "TestServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// Starts the runner on home with the given limits for it alone, and waits for its first
// output (both channels merged): by then it has set itself up.
void startWithLimits(QProcess& process, const QString& home, rlim_t soft, rlim_t hard)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setChildProcessModifier([soft, hard] {
        const rlimit limit{soft, hard};
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tavrix-headless"), {QStringLiteral("--home"), home});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(TestServer::waitFor([&] { return process.bytesAvailable() > 0; }, 10000));
}

// The soft open-file limit of a running process, from /proc.
QString softLimitOf(const QProcess& process)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(process.processId()));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Max open files +(\\S+)")).match(QString::fromLatin1(limits.readAll()));
    return m.captured(1);
}

} // namespace

TEST(HeadlessLimits, SoftLimitRisesToHardAndAShortHardLimitIsNamed)
{
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < 200)
        GTEST_SKIP() << "hard open-file limit below 200";
    TempHome home;
    // Profiles that can start, so the runner stays to be looked at.
    TestServer closed;
    closed.stopListening();
    for (const char* name : {"a", "b", "c"})
        home.addProfile(name, {{"Client", "STAR"}, {"Cdkey", "0000000000000"}, {"Username", "Bot"}, {"Password", "x"}, {"Server", closed.host().toLatin1()}});

    QProcess raised;
    startWithLimits(raised, home.path(), 100, 200);
    EXPECT_EQ(softLimitOf(raised), QStringLiteral("200"));
    EXPECT_FALSE(raised.readAll().contains("open-file limit")) << "200 leaves room for three bots";
    raised.kill();
    raised.waitForFinished();

    QProcess tight;
    startWithLimits(tight, home.path(), 50, 66);
    ASSERT_TRUE(TestServer::waitFor([&] { return tight.canReadLine(); }, 10000));
    const QByteArray first = tight.readLine();
    EXPECT_TRUE(first.startsWith("tavrix-headless: The open-file limit of 66 leaves no room for 3 bots")) << first.constData();
    tight.kill();
    tight.waitForFinished();
}
