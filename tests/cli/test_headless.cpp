// The headless runner as a user runs it: one legacy and one NLS profile log on to scripted
// servers, enter their channels and chat both ways; SIGTERM ends the run in order.

#include "GameFiles.h"
#include "NlsAccounts.h"
#include "ServerScripts.h"
#include "TempHome.h"
#include "TestServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace {

class Runner {
public:
    QProcess process;
    QStringList lines;

    Runner()
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            m_pending += process.readAllStandardOutput();
            qsizetype nl;
            while ((nl = m_pending.indexOf('\n')) >= 0) {
                lines.append(QString::fromUtf8(m_pending.left(nl)));
                m_pending.remove(0, nl + 1);
            }
        });
    }
    ~Runner()
    {
        process.kill();
        process.waitForFinished();
        // Shown on request, so the transcript of a run can be read as a user sees it.
        if (qEnvironmentVariableIsSet("TAVRIX_SHOW_TRANSCRIPT"))
            std::cout << lines.join('\n').toStdString() << std::endl;
    }

    void start(const QStringList& arguments)
    {
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tavrix-headless"), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    bool waitForLine(const QString& line)
    {
        return TestServer::waitFor([&] { return lines.contains(line); }, 10000);
    }
    // The lines that begin with prefix, in order.
    QStringList of(const QString& prefix) const
    {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(prefix))
                out.append(l);
        return out;
    }

private:
    QByteArray m_pending;
};

QByteArray chatText(const TestServer& server)
{
    for (const TestPacket& p : server.packets())
        if (p.id == 0x0E)
            return p.payload;
    return {};
}

} // namespace

TEST(Headless, LegacyAndNlsProfilesLogOnChatAndShutDown)
{
    TestServer legacyServer;
    TestServer nlsServer;
    ServerScripts::AcceptLogon(legacyServer, 0);
    ServerScripts::AcceptChat(legacyServer, "Alice", "hello\x1b[2J legacy");
    ServerScripts::AcceptLogon(nlsServer, 2);
    ServerScripts::AcceptChat(nlsServer, "Bob", "hello nls");
    NlsAccounts accounts(nlsServer);
    accounts.addAccount("Nlsbot", "secret");

    TempHome home;
    ASSERT_TRUE(GameFiles::Install(home.path(), "STAR"));
    ASSERT_TRUE(GameFiles::Install(home.path(), "W3XP"));
    home.addProfile("legacy", TempHome::Settings{{"Username", "Oldbot"}, {"Password", "secret"}, {"Server", legacyServer.host().toLatin1()},
                                                 {"Client", "STAR"}, {"Verbyte", "D3"}, {"Channel", "Tavrix"}} + GameFiles::KeySettings("STAR"),
                    {{"Caching", "1"}});
    home.addProfile("nls", TempHome::Settings{{"Username", "Nlsbot"}, {"Password", "secret"}, {"Server", nlsServer.host().toLatin1()},
                                              {"Client", "W3XP"}, {"Verbyte", "1C"}, {"Channel", "Tavrix"}} + GameFiles::KeySettings("W3XP"),
                    {{"Caching", "1"}});
    home.addProfile("idle", {{"Client", "STAR"}});

    Runner runner;
    runner.start({"--home", home.path(), "--events", "legacy", "nls"});
    ASSERT_TRUE(runner.waitForLine("legacy: #Tavrix (0x00000000) [green]"));
    ASSERT_TRUE(runner.waitForLine("nls: #Tavrix (0x00000000) [green]"));
    // A control character from the server does not reach the terminal.
    ASSERT_TRUE(runner.waitForLine(QStringLiteral("legacy: OnUserTalk Alice 47 0 hello\uFFFD[2J legacy")));
    ASSERT_TRUE(runner.waitForLine("nls: OnUserTalk Bob 47 0 hello nls"));

    runner.process.write("legacy: hi Alice\nnls: /whisper Bob hi\n");
    ASSERT_TRUE(TestServer::waitFor([&] { return chatText(legacyServer) == "hi Alice\0"_qba && chatText(nlsServer) == "/whisper Bob hi\0"_qba; }));
    ASSERT_TRUE(runner.waitForLine("nls: OnSendText /whisper Bob hi"));

    const QStringList legacyStatus = {
        "legacy: Offline [red]", "legacy: Connecting.. [white]", "legacy: SID_AUTH_INFO Sent! [white]",
        "legacy: SID_AUTH_INFO Response! [white]", "legacy: SID_AUTH_CHECK Sent! [white]", "legacy: SID_AUTH_CHECK Response! [white]",
        "legacy: SID_LOGONRESPONSE2 Sent! [white]", "legacy: SID_LOGONRESPONSE2 Response! [white]", "legacy: SID_ENTERCHAT Sent! [white]",
        "legacy: SID_JOINCHANNEL Sent! [white]", "legacy: SID_ENTERCHAT Response! [white]", "legacy: #Tavrix (0x00000000) [green]",
    };
    const QStringList seen = runner.of("legacy: ").filter(QRegularExpression(" \\[(red|white|green)\\]$"));
    EXPECT_EQ(seen, legacyStatus);
    EXPECT_TRUE(runner.lines.contains("nls: SID_AUTH_ACCOUNTLOGONPROOF Sent! [white]"));
    EXPECT_FALSE(runner.lines.contains("idle: Connecting.. [white]")) << "only the named profiles connect";
    EXPECT_EQ(accounts.proofsChecked, QList<bool>{true});
    // Nothing the bots send is shown by content: it carries password and key hashes.
    for (const QString& line : runner.of("nls: OnPacketSent"))
        EXPECT_TRUE(line.endsWith(" bytes)")) << line.toStdString();

    ASSERT_GT(QFileInfo(home.path() + "/Cache/legacy.lrd").size(), 0);
    ::kill(pid_t(runner.process.processId()), SIGTERM);
    ASSERT_TRUE(runner.process.waitForFinished(10000));
    EXPECT_EQ(runner.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner.process.exitCode(), 0);
    EXPECT_EQ(QFileInfo(home.path() + "/Cache/legacy.lrd").size(), 0);
    EXPECT_EQ(QFileInfo(home.path() + "/Cache/nls.lrd").size(), 0);
    EXPECT_TRUE(runner.lines.contains("legacy: OnDisconnect"));
}

TEST(Headless, HelpDocumentsTheRunAndUnknownProfilesAreRefused)
{
    Runner help;
    help.start({"--help"});
    ASSERT_TRUE(help.process.waitForFinished(10000));
    const QString text = QString::fromUtf8(help.lines.join('\n').toUtf8());
    for (const char* word : {"--home", "--events", "--clock-speed", "PROFILE", "SIGTERM", "standard input"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word;

    TempHome home;
    Runner runner;
    runner.start({"--home", home.path(), "nosuch"});
    ASSERT_TRUE(runner.process.waitForFinished(10000));
    EXPECT_EQ(runner.process.exitCode(), 1);

    for (const char* speed : {"0", "x", "1001", "-5"}) {
        Runner refused;
        refused.start({"--home", home.path(), "--clock-speed", speed});
        ASSERT_TRUE(refused.process.waitForFinished(10000));
        EXPECT_EQ(refused.process.exitCode(), 2) << speed;
    }
}
