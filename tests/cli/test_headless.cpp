// The headless runner as a user runs it: one legacy and one NLS profile log on to scripted
// servers, enter their channels and chat both ways; SIGTERM ends the run in order. A first run,
// a failed connection and a mistyped line tell the user what happened.

#include "GameFiles.h"
#include "HeadlessProcess.h"
#include "NlsAccounts.h"
#include "ServerScripts.h"
#include "Sid.h"
#include "TempHome.h"
#include "TestServer.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

QByteArray chatText(const TestServer& server)
{
    for (const TestPacket& p : server.packets())
        if (p.id == Sid::ChatCommand)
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

    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", home.path(), "--events", "legacy", "nls"}));
    ASSERT_TRUE(runner.waitForLine("legacy: #Tavrix (0x00000000) [green]"));
    ASSERT_TRUE(runner.waitForLine("nls: #Tavrix (0x00000000) [green]"));
    // A control character from the server does not reach the terminal.
    ASSERT_TRUE(runner.waitForLine(QStringLiteral("legacy: OnUserTalk Alice 47 0 hello\uFFFD[2J legacy")));
    ASSERT_TRUE(runner.waitForLine("nls: OnUserTalk Bob 47 0 hello nls"));

    runner.process.write("legacy: hi Alice\nnls: /whisper Bob hi\nidle: not run\nnobody: hi\n");
    ASSERT_TRUE(TestServer::waitFor([&] { return chatText(legacyServer) == "hi Alice\0"_qba && chatText(nlsServer) == "/whisper Bob hi\0"_qba; }));
    ASSERT_TRUE(runner.waitForLine("nls: OnSendText /whisper Bob hi"));
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: idle: line not sent, the bot is not in chat"));
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: no profile named nobody"));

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
    // A profile not named is left alone from start to end.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/Cache/idle.lrd"));
    EXPECT_EQ(runner.of("idle: "), QStringList());
}

TEST(Headless, HelpDocumentsTheRunAndUnknownProfilesAreRefused)
{
    HeadlessProcess help;
    ASSERT_TRUE(help.start({"--help"}));
    ASSERT_TRUE(help.process.waitForFinished(10000));
    const QString text = QString::fromUtf8(help.lines.join('\n').toUtf8());
    for (const char* word : {"--home", "--events", "--interface", "--clock-speed", "PROFILE", "SIGTERM", "standard input", "Only the profiles named are touched"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word;

    TempHome home;
    home.addProfile("known", {});
    HeadlessProcess runner;
    EXPECT_EQ(runner.run({"--home", home.path(), "nosuch"}), 1);
    EXPECT_EQ(runner.lines, QStringList{"tavrix-headless: no profile nosuch in " + home.path() + "/Profiles (no file nosuch.ini)"});

    HeadlessProcess withoutPlugin;
    EXPECT_EQ(withoutPlugin.run({"--home", home.path(), "--interface", "Missing"}), 1);
    EXPECT_TRUE(withoutPlugin.lines.contains("tavrix-headless: no bot connected: the plug-in Missing cannot be attached"));
    EXPECT_FALSE(withoutPlugin.lines.filter(QRegularExpression("^known: Cannot load interface Missing: .* \\[red\\]$")).isEmpty())
        << withoutPlugin.lines.join('\n').toStdString();
    EXPECT_TRUE(withoutPlugin.lines.filter("Connecting").isEmpty());
}

namespace {

int fileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TempHome::Settings loginTo(const QByteArray& server)
{
    return TempHome::Settings{{"Username", "Bot"}, {"Password", "secret"}, {"Server", server}, {"Client", "STAR"}} + GameFiles::KeySettings("STAR");
}

} // namespace

TEST(Headless, FirstRunSaysWhatItCreatedAndWhereProfilesGo)
{
    QTemporaryDir scratch;
    const QString home = scratch.path() + "/home";
    HeadlessProcess runner;
    EXPECT_EQ(runner.run({"--home", home}), 1);
    EXPECT_TRUE(runner.lines.contains("tavrix-headless: created the home folder " + home)) << runner.lines.join('\n').toStdString();
    EXPECT_TRUE(runner.lines.contains("tavrix-headless: no profile found in " + home
                                      + "/Profiles: put one NAME.ini per bot there (see \"Your first bot\" in the README)"));
    EXPECT_EQ(fileMode(home + "/Profiles"), 0700);
    EXPECT_EQ(fileMode(home + "/Cache"), 0700);

    // The second run finds the folder, so it says nothing about creating it.
    HeadlessProcess again;
    EXPECT_EQ(again.run({"--home", home}), 1);
    EXPECT_TRUE(again.lines.filter("created").isEmpty());
}

TEST(Headless, CommandLineMistakesAreUsageErrors)
{
    TempHome home;
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{}, "--home DIR is required"},
        {{"--home"}, "Missing value after '--home'"},
        {{"--home", home.path(), "--bogus"}, "Unknown option 'bogus'"},
        {{"--home", home.path(), "--interface", "../lib/evil"}, "--interface takes the name of a library in Interfaces/"},
        {{"--home", home.path(), "--interface", "Example", "--events"}, "--events and --interface"},
        {{"--home", home.path(), "--clock-speed", "0"}, "--clock-speed takes a number from 1 to 1000"},
        {{"--home", home.path(), "--clock-speed", "1001"}, "--clock-speed takes a number from 1 to 1000"},
        {{"--home", home.path(), "--clock-speed", "x"}, "--clock-speed takes a number from 1 to 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        HeadlessProcess runner;
        EXPECT_EQ(runner.run(c.arguments), 2);
        ASSERT_FALSE(runner.lines.isEmpty());
        EXPECT_TRUE(runner.lines.first().startsWith("tavrix-headless: " + c.message)) << runner.lines.first().toStdString();
        EXPECT_TRUE(runner.lines.first().endsWith(" (see --help)"));
    }
}

TEST(Headless, FailuresCarryTheSocketLayersWordsAndEarlyChatIsRefused)
{
    TestServer closed;
    closed.stopListening();
    TestServer silent; // accepts the connection and never answers the logon
    TempHome home;
    const QString readable = home.addProfile("refused", loginTo(closed.host().toLatin1()));
    ASSERT_TRUE(QFile::setPermissions(readable, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    for (const QString& file : {home.addProfile("unresolved", loginTo("no..such")), home.addProfile("early", loginTo(silent.host().toLatin1()))})
        ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));

    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", home.path()}));
    ASSERT_TRUE(runner.waitForLine("refused: Connection Error #0 [red]")) << runner.lines.join('\n').toStdString();
    ASSERT_TRUE(runner.waitForLine("refused: Connection refused"));
    ASSERT_TRUE(runner.waitForLine("unresolved: Connection Error #2 [red]"));
    ASSERT_TRUE(runner.waitForLine("unresolved: the server name \"no..such\" does not resolve (Host not found)"));
    const QStringList warnings = runner.lines.filter("readable by other users");
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.first().contains(readable + " is readable by other users, and it holds a password and CD-keys"));

    // Logging on, not in chat yet: the line is refused and nothing but the logon reaches the server.
    ASSERT_TRUE(silent.waitForPacket(Sid::AuthInfo));
    runner.process.write("early: too soon\n");
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: early: line not sent, the bot is not in chat"));
    EXPECT_EQ(silent.packetIds(), QList<quint8>{Sid::AuthInfo});
}

// The opt-in queue and reconnect as the runner shows them, on a clock run 100 times faster.
TEST(Headless, QueuedLinesAndAPendingReconnectShowInTheStatusLine)
{
    TestServer server;
    ServerScripts::AcceptLogon(server, 0);
    ServerScripts::AcceptChat(server);
    TempHome home;
    ASSERT_TRUE(GameFiles::Install(home.path(), "STAR"));
    home.addProfile("q", TempHome::Settings{{"Username", "Queuebot"}, {"Password", "secret"}, {"Server", server.host().toLatin1()},
                                            {"Client", "STAR"}, {"Verbyte", "D3"}, {"Channel", "Tavrix"}} + GameFiles::KeySettings("STAR"),
                    {{"Queue", "1"}, {"Reconnect", "1"}});
    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", home.path(), "--clock-speed", "100"}));
    ASSERT_TRUE(runner.waitForLine("q: #Tavrix (0x00000000) [green]"));
    QByteArray input;
    QList<QByteArray> expected;
    for (int i = 1; i <= 7; ++i) {
        expected.append("line " + QByteArray::number(i));
        input += "q: " + expected.last() + '\n';
    }
    runner.process.write(input);
    ASSERT_TRUE(runner.waitForLine("q: #Tavrix (0x00000000) - 2 lines queued [green]"));
    const auto chatLines = [&] {
        QList<QByteArray> out;
        for (const TestPacket& p : server.packets())
            if (p.id == Sid::ChatCommand)
                out.append(p.payload.chopped(1));
        return out;
    };
    ASSERT_TRUE(TestServer::waitFor([&] { return chatLines().size() == 7; }));
    EXPECT_EQ(chatLines(), expected);
    ASSERT_TRUE(runner.waitForLine("q: #Tavrix (0x00000000) [green]"));

    server.closeClient();
    ASSERT_TRUE(TestServer::waitFor([&] { return !runner.of("q: Reconnecting in ").isEmpty(); }));
    EXPECT_TRUE(QRegularExpression("^q: Reconnecting in ([3-6][0-9]|70) s \\[white\\]$").match(runner.of("q: Reconnecting in ").first()).hasMatch());
    ASSERT_TRUE(server.waitForConnection(2, 10000));
    // In the channel at the start, once the queue was empty, and after the reconnect.
    EXPECT_TRUE(TestServer::waitFor([&] { return runner.lines.count("q: #Tavrix (0x00000000) [green]") == 3; }));
}
