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

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the payload of the first chat command the server received, with its closing zero byte, or
// an empty array while none has come. That makes it fit for polling, but a second command from the
// same bot would go unseen.
QByteArray chatText(const TestServer& server)
{
    for (const TestPacket& p : server.packets())
        if (p.id == Sid::ChatCommand)
            return p.payload;
    return {};
}

} // namespace

// The order of the steps matters: both bots must be in chat before the input lines are written,
// and the status lines and the cache are looked at before the signal, because the shutdown changes
// both.
TEST(Headless, LegacyAndNlsProfilesLogOnChatAndShutDown)
{
    TestServer legacyServer;
    TestServer nlsServer;
    ServerScripts::AcceptLogon(legacyServer, 0);
    // The hex escape ends at the bracket, so the greeting carries ESC [2J, the terminal sequence
    // that clears the screen. The runner has to print it with ESC turned into U+FFFD and the rest
    // left as it came.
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
    // This profile is in the home but not on the command line. It lets the test tell a profile
    // that exists and does not run from a name that has no profile at all, as each gets its own
    // message.
    home.addProfile("idle", {{"Client", "STAR"}});

    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", home.path(), "--events", "legacy", "nls"}));
    ASSERT_TRUE(runner.waitForLine("legacy: #Tavrix (0x00000000) [green]"));
    ASSERT_TRUE(runner.waitForLine("nls: #Tavrix (0x00000000) [green]"));
    // A control character from the server does not reach the terminal.
    ASSERT_TRUE(runner.waitForLine(QStringLiteral("legacy: OnUserTalk Alice 47 0 hello\uFFFD[2J legacy")));
    ASSERT_TRUE(runner.waitForLine("nls: OnUserTalk Bob 47 0 hello nls"));

    // One write carries four lines, so the runner has to split them itself and send each to the
    // bot named before the colon. The last two have no bot to go to and must each give an error
    // without disturbing the others.
    runner.process.write("legacy: hi Alice\nnls: /whisper Bob hi\nidle: not run\nnobody: hi\n");
    // The payloads end in a zero byte. The _qba literal takes its length from the array, so the
    // written \0 counts in the comparison.
    ASSERT_TRUE(TestServer::waitFor([&] { return chatText(legacyServer) == "hi Alice\0"_qba && chatText(nlsServer) == "/whisper Bob hi\0"_qba; }));
    ASSERT_TRUE(runner.waitForLine("nls: OnSendText /whisper Bob hi"));
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: idle: line not sent, the bot is not in chat"));
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: no profile named nobody"));

    // The join is sent before the answer to SID_ENTERCHAT is in, so "SID_JOINCHANNEL Sent!" stands
    // ahead of "SID_ENTERCHAT Response!". The list is compared whole: an extra, absent or swapped
    // status line fails the test.
    const QStringList legacyStatus = {
        "legacy: Offline [red]", "legacy: Connecting.. [white]", "legacy: SID_AUTH_INFO Sent! [white]",
        "legacy: SID_AUTH_INFO Response! [white]", "legacy: SID_AUTH_CHECK Sent! [white]", "legacy: SID_AUTH_CHECK Response! [white]",
        "legacy: SID_LOGONRESPONSE2 Sent! [white]", "legacy: SID_LOGONRESPONSE2 Response! [white]", "legacy: SID_ENTERCHAT Sent! [white]",
        "legacy: SID_JOINCHANNEL Sent! [white]", "legacy: SID_ENTERCHAT Response! [white]", "legacy: #Tavrix (0x00000000) [green]",
    };
    // Only status lines end in a colour tag, so the filter drops the event lines that --events
    // mixes in, such as OnUserTalk.
    const QStringList seen = runner.of("legacy: ").filter(QRegularExpression(" \\[(red|white|green)\\]$"));
    EXPECT_EQ(seen, legacyStatus);
    EXPECT_TRUE(runner.lines.contains("nls: SID_AUTH_ACCOUNTLOGONPROOF Sent! [white]"));
    EXPECT_FALSE(runner.lines.contains("idle: Connecting.. [white]")) << "only the named profiles connect";
    // Exactly one proof was checked and it was right; a repeated logon would make the list longer,
    // a wrong password hash would put false in it.
    EXPECT_EQ(accounts.proofsChecked, QList<bool>{true});
    // Nothing the bots send is shown by content: it carries password and key hashes.
    for (const QString& line : runner.of("nls: OnPacketSent"))
        EXPECT_TRUE(line.endsWith(" bytes)")) << line.toStdString();

    // The log must hold something before the signal, or the zero sizes below would prove nothing.
    // QFileInfo also gives 0 for a file that does not exist, so those later checks accept an
    // emptied file and a removed one alike.
    ASSERT_GT(QFileInfo(home.path() + "/Cache/legacy.lrd").size(), 0);
    ::kill(pid_t(runner.process.processId()), SIGTERM);
    ASSERT_TRUE(runner.process.waitForFinished(10000));
    // A process that SIGTERM kills by its default action is reported as CrashExit, so NormalExit
    // with code 0 shows that the runner handled the signal and left by itself.
    EXPECT_EQ(runner.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner.process.exitCode(), 0);
    EXPECT_EQ(QFileInfo(home.path() + "/Cache/legacy.lrd").size(), 0);
    EXPECT_EQ(QFileInfo(home.path() + "/Cache/nls.lrd").size(), 0);
    EXPECT_TRUE(runner.lines.contains("legacy: OnDisconnect"));
    // A profile not named is left alone from start to end.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/Cache/idle.lrd"));
    // The refusal of the line written to idle starts with "tavrix-headless: ", so it does not
    // count here; this looks for output of the bot itself.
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
    // The whole output is compared, so an unknown name must end the run with this one line, before
    // the existing profile "known" says anything.
    EXPECT_EQ(runner.lines, QStringList{"tavrix-headless: no profile nosuch in " + home.path() + "/Profiles (no file nosuch.ini)"});

    HeadlessProcess withoutPlugin;
    EXPECT_EQ(withoutPlugin.run({"--home", home.path(), "--interface", "Missing"}), 1);
    EXPECT_TRUE(withoutPlugin.lines.contains("tavrix-headless: no bot connected: the plug-in Missing cannot be attached"));
    // The middle of the message is left open because the reason comes from the attempt to load the
    // library; only the start and the red tag are fixed.
    EXPECT_FALSE(withoutPlugin.lines.filter(QRegularExpression("^known: Cannot load interface Missing: .* \\[red\\]$")).isEmpty())
        << withoutPlugin.lines.join('\n').toStdString();
    EXPECT_TRUE(withoutPlugin.lines.filter("Connecting").isEmpty());
}

namespace {

// Gives the permission bits together with set-user-ID, set-group-ID and sticky, or -1 when stat
// fails. A missing folder thus never compares equal to 0700.
int fileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A STAR profile with the login values and keys a bot needs to try a connection, but no Verbyte or
// Channel. The server text goes in as given, so a test can pass a name that cannot resolve.
TempHome::Settings loginTo(const QByteArray& server)
{
    return TempHome::Settings{{"Username", "Bot"}, {"Password", "secret"}, {"Server", server}, {"Client", "STAR"}} + GameFiles::KeySettings("STAR");
}

} // namespace

TEST(Headless, FirstRunSaysWhatItCreatedAndWhereProfilesGo)
{
    QTemporaryDir scratch;
    // The folder inside the scratch directory does not exist yet, so the runner has to create it;
    // passing the scratch path itself would leave nothing to create.
    const QString home = scratch.path() + "/home";
    HeadlessProcess runner;
    EXPECT_EQ(runner.run({"--home", home}), 1);
    EXPECT_TRUE(runner.lines.contains("tavrix-headless: created the home folder " + home)) << runner.lines.join('\n').toStdString();
    EXPECT_TRUE(runner.lines.contains("tavrix-headless: no profile found in " + home
                                      + "/Profiles: put one NAME.ini per bot there (see \"Your first bot\" in the README)"));
    EXPECT_EQ(fileMode(home + "/Profiles"), 0700);
    EXPECT_EQ(fileMode(home + "/Cache"), 0700);

    // The second run finds the folder, so it says nothing about creating it; a profile whose
    // name is no valid UTF-8 is named, with its bytes escaped.
    std::FILE* misnamed = std::fopen((QFile::encodeName(home) + "/Profiles/bot\xFF.ini").constData(), "w");
    // The file is made with std::fopen because QFile takes a QString, and the lone byte 0xFF is
    // not valid UTF-8 and would not survive the conversion.
    ASSERT_NE(misnamed, nullptr);
    std::fclose(misnamed);
    HeadlessProcess again;
    // The skipped file does not count as a profile, so the run still ends with 1 as if the folder
    // were empty.
    EXPECT_EQ(again.run({"--home", home}), 1);
    EXPECT_TRUE(again.lines.filter("created").isEmpty());
    EXPECT_TRUE(again.lines.contains("tavrix-headless: profile file " + home
                                     + "/Profiles/bot\\xFF.ini is skipped: its name is not valid UTF-8, so it cannot name a bot; rename it"))
        << again.lines.join('\n').toStdString();
}

TEST(Headless, CommandLineMistakesAreUsageErrors)
{
    TempHome home;
    // Each case pairs the arguments with the start of the message they must give. For
    // --clock-speed, 0 and 1001 lie just outside the range 1 to 1000, and x is no number at all.
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{}, "--home DIR is required"},
        {{"--home"}, "Missing value after '--home'"},
        {{"--home", home.path(), "--bogus"}, "Unknown option 'bogus'"},
        {{"--home", home.path(), "--interface", "../lib/evil"}, "--interface takes the name of a library in Interfaces/"},
        {{"--home", home.path(), "--interface", "Example", "--events"},
         "--events and --interface cannot be combined: a bot holds one plug-in, and --events takes that place to print the events"},
        {{"--home", home.path(), "--clock-speed", "0"}, "--clock-speed takes a number from 1 to 1000"},
        {{"--home", home.path(), "--clock-speed", "1001"}, "--clock-speed takes a number from 1 to 1000"},
        {{"--home", home.path(), "--clock-speed", "x"}, "--clock-speed takes a number from 1 to 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        HeadlessProcess runner;
        // Exit code 2 is for a command line that cannot be used; a run that was asked for properly
        // but has no bot to start ends with 1, as the other tests check.
        EXPECT_EQ(runner.run(c.arguments), 2);
        ASSERT_FALSE(runner.lines.isEmpty());
        EXPECT_TRUE(runner.lines.first().startsWith("tavrix-headless: " + c.message)) << runner.lines.first().toStdString();
        EXPECT_TRUE(runner.lines.first().endsWith(" (see --help)"));
    }
}

TEST(Headless, FailuresCarryTheSocketLayersWordsAndEarlyChatIsRefused)
{
    TestServer closed;
    // The server listens first so that it has an address to put in a profile, then stops, so a
    // connection to that address is refused at once instead of timing out.
    closed.stopListening();
    TestServer silent; // accepts the connection and never answers the logon
    TempHome home;
    const QString readable = home.addProfile("refused", loginTo(closed.host().toLatin1()));
    ASSERT_TRUE(QFile::setPermissions(readable, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // The other two files are closed to group and others whatever the umask, so exactly one
    // warning can come, the one for the file opened up above.
    for (const QString& file : {home.addProfile("unresolved", loginTo("no..such")), home.addProfile("early", loginTo(silent.host().toLatin1()))})
        ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));

    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", home.path()}));
    // The numbers are the Winsock codes, 10061 for a refused connection and 11001 for a host not
    // found, and the runner gives them on this platform too. The line after each carries the
    // reason in words.
    ASSERT_TRUE(runner.waitForLine("refused: Connection Error #10061 [red]")) << runner.lines.join('\n').toStdString();
    ASSERT_TRUE(runner.waitForLine("refused: Connection refused [red]"));
    ASSERT_TRUE(runner.waitForLine("unresolved: Connection Error #11001 [red]"));
    ASSERT_TRUE(runner.waitForLine("unresolved: the server name \"no..such\" does not resolve (Host not found) [red]"));
    const QStringList warnings = runner.lines.filter("readable by other users");
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.first().contains(readable + " is readable by other users, and it holds a password and CD-keys"));

    // Logging on, not in chat yet: the line is refused and nothing but the logon reaches the server.
    ASSERT_TRUE(silent.waitForPacket(Sid::AuthInfo));
    runner.process.write("early: too soon\n");
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: early: line not sent, the bot is not in chat"));
    // The silent server holds the bot in the middle of its logon, so the list stays at one packet
    // unless the refused text was sent after all.
    EXPECT_EQ(silent.packetIds(), QList<quint8>{Sid::AuthInfo});
}

TEST(Headless, AFirstRunSaysWhatEachProfileLacksAndEndsWhenNoneCanStart)
{
    TempHome home;
    const QString profiles = home.path() + "/Profiles/";
    ASSERT_TRUE(QFile::copy(TAVRIX_EXAMPLE_PROFILE, profiles + "example.ini"));
    QFile empty(profiles + "empty.ini");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile garbage(profiles + "garbage.ini");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The fixed seed gives the same 102400 bytes on every run, so a failure can be repeated. Each
    // byte is the low eight bits of one random number.
    std::mt19937 random(22);
    QByteArray noise(100 * 1024, '\0');
    for (char& c : noise)
        c = char(random());
    garbage.write(noise);
    garbage.close();
    // Mode 000 keeps the file from its user; root reads it anyway, but not a write-only
    // kernel setting.
    if (::geteuid() == 0) {
        // The profile is a symbolic link here, and the runner has to name the path in Profiles/,
        // not the link's target, so both branches share one expected message.
        ASSERT_TRUE(QFile::link("/proc/sys/vm/drop_caches", profiles + "locked.ini"));
    } else {
        home.addProfile("locked", loginTo("127.0.0.1"));
        ASSERT_TRUE(QFile::setPermissions(profiles + "locked.ini", {}));
    }

    HeadlessProcess runner;
    EXPECT_EQ(runner.run({"--home", home.path()}), 1);
    const QString lacks = " has no value for Cdkey, Username, Password, Server in [Login]";
    const QString keyLength = ": Cdkey is invalid length for this client! [red]";
    // The profiles come in the order of their names, and each readable one gives two lines: first
    // the values it lacks, then the status of its bot, whose empty or missing key has the wrong
    // length.
    const QStringList expected = {
        "tavrix-headless: empty: " + profiles + "empty.ini" + lacks, "empty" + keyLength,
        "tavrix-headless: example: " + profiles + "example.ini" + lacks, "example" + keyLength,
        "tavrix-headless: garbage: " + profiles + "garbage.ini" + lacks, "garbage" + keyLength,
        // Nothing more about a profile that cannot be read: its keys did not read as wrong, they did not read.
        "tavrix-headless: locked: cannot read " + profiles + "locked.ini: Permission denied",
        "tavrix-headless: no profile can start; the lines above say what each one needs (see \"Your first bot\" in the README)",
    };
    QStringList seen = runner.lines;
    // Whether these warnings come depends on the umask: with 022 the files created above are
    // readable by others, with 077 they are not. They are dropped so that the rest can be compared
    // exactly.
    seen.removeIf([](const QString& line) { return line.contains("readable by other users"); });
    EXPECT_EQ(seen, expected) << runner.lines.join('\n').toStdString();

    // A profile with a CdkeyEx client names that key too, and one good profile is enough to run.
    home.addProfile("expansion", {{"Client", "W3XP"}, {"Username", "Bot"}});
    TestServer closed;
    closed.stopListening();
    home.addProfile("good", loginTo(closed.host().toLatin1()));
    HeadlessProcess mixed;
    // Only these two are named, so the unusable profiles from the first half stay out of this run.
    ASSERT_TRUE(mixed.start({"--home", home.path(), "expansion", "good"}));
    ASSERT_TRUE(mixed.waitForLine("good: Connection Error #10061 [red]")) << mixed.lines.join('\n').toStdString();
    EXPECT_TRUE(mixed.lines.contains("tavrix-headless: expansion: " + profiles + "expansion.ini has no value for Cdkey, CdkeyEx, Password, Server in [Login]"));
    // A refused connection does not end the run: "good" had all it needed to start, which is
    // enough to keep the process up even though "expansion" could not.
    EXPECT_EQ(mixed.process.state(), QProcess::Running);
}

TEST(Headless, MessagesNameWhatToDoInstead)
{
    TempHome home;
    home.addProfile("known", loginTo("127.0.0.1"));
    HeadlessProcess runner;
    // This library is found but yields no interface object in a program without windows, a
    // different failure from the file that cannot be loaded in the help test, so the message
    // points to the other program.
    EXPECT_EQ(runner.run({"--home", home.path(), "--interface", "Murmex"}), 1);
    EXPECT_TRUE(runner.lines.contains("known: Cannot load interface Murmex: it is a window plug-in and needs tavrix, the program with windows "
                                      "(it made no interface object here) [red]"))
        << runner.lines.join('\n').toStdString();
}

TEST(Headless, InputLinesAreBoundedAndNeverSteerTheTerminal)
{
    TestServer closed;
    closed.stopListening();
    TempHome home;
    home.addProfile("bot", loginTo(closed.host().toLatin1()));
    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", home.path()}));
    ASSERT_TRUE(runner.waitForLine("bot: Connection Error #10061 [red]"));

    // ESC ]0; up to BEL sets a terminal's window title, and ESC [2J clears its screen. Both stand
    // before the colon, the part the runner repeats in its error, so each control character has to
    // come out as U+FFFD.
    runner.process.write("\x1b]0;pwned\x07: hi\n\x1b[2J: x\n");
    ASSERT_TRUE(runner.waitForLine(QStringLiteral("tavrix-headless: no profile named \uFFFD]0;pwned\uFFFD")));
    ASSERT_TRUE(runner.waitForLine(QStringLiteral("tavrix-headless: no profile named \uFFFD[2J")));

    // A line of exactly the bound is read; longer ones are refused and skipped to their break.
    const QString refused = "tavrix-headless: a line of standard input longer than 65536 bytes was not read; reading goes on after its line break";
    // These 65536 bytes hold no colon, so the hint about the form of a line shows that the line
    // was read and not refused for its length.
    runner.process.write(QByteArray(65536, 'x') + "\n");
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: input lines read \"PROFILE: text\""));
    runner.process.write(QByteArray(65537, 'y') + "\nfirst: hi\n");
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: no profile named first"));
    // The line comes in two writes, 300007 bytes and then 100000 more, so the runner has to
    // remember across reads that it is skipping. It must report the line once and take up again
    // after the CR LF.
    runner.process.write("ghost: " + QByteArray(300000, 'z'));
    runner.process.write(QByteArray(100000, 'z') + "\r\nsecond: hi\n");
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: no profile named second"));
    EXPECT_EQ(runner.lines.count(refused), 2) << runner.lines.join('\n').toStdString();
    // The four are the two names with control characters, "first" and "second". A fifth, such as
    // "ghost", would mean that part of a refused line was taken as input.
    EXPECT_EQ(runner.lines.filter("no profile named").size(), 4) << "nothing of the refused lines is read as a line";
    for (const QString& line : std::as_const(runner.lines))
        EXPECT_FALSE(line.contains(QChar(0x1b)) || line.contains(QChar(0x07))) << line.toStdString();
}

TEST(Headless, OnATerminalWhiteIsTheDefaultForegroundAndFailuresAreRed)
{
    TestServer closed;
    closed.stopListening();
    TempHome home;
    home.addProfile("bot", loginTo(closed.host().toLatin1()));
    int master = -1;
    int terminal = -1;
    // The runner colours its output only on a terminal, and a QProcess channel is a pipe, so a
    // pseudo-terminal stands in: the runner writes to one end and the test reads from the other.
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    QProcess runner;
    // The modifier runs in the child after Qt has set up its channels and before the program
    // starts, so it replaces standard output alone; input and errors keep what Qt gave them.
    runner.setChildProcessModifier([terminal] { ::dup2(terminal, STDOUT_FILENO); });
    runner.start(QCoreApplication::applicationDirPath() + "/tavrix-headless", {"--home", home.path()});
    ASSERT_TRUE(runner.waitForStarted());
    ::close(terminal);
    QByteArray seen;
    const QByteArray reason = "\x1b[38;2;255;0;0mbot: Connection refused\x1b[0m";
    // The poll before each read keeps the test from blocking when nothing is there. The bytes are
    // gathered across rounds because a coloured line can be split between two reads. A timeout is
    // not checked here; the expectations below then fail and show what came.
    TestServer::waitFor([&] {
        pollfd ready{master, POLLIN, 0};
        char buffer[4096];
        ssize_t n = 0;
        while (::poll(&ready, 1, 0) > 0 && (n = ::read(master, buffer, sizeof buffer)) > 0)
            seen.append(buffer, n);
        return seen.contains(reason);
    });
    runner.kill();
    runner.waitForFinished();
    ::close(master);
    // SGR code 39 selects the terminal's own foreground colour, so an ordinary status line stays
    // legible on a light background, where real white would vanish.
    EXPECT_TRUE(seen.contains("\x1b[39mbot: Connecting..\x1b[0m")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("\x1b[38;2;255;0;0mbot: Connection Error #10061\x1b[0m"));
    EXPECT_TRUE(seen.contains(reason));
    EXPECT_FALSE(seen.contains("[red]") || seen.contains("[white]")) << "a terminal shows colours, not tags";
}

TEST(Headless, AHashingLibraryThatCannotBeLoadedEndsTheRunNamingEachFileTried)
{
    // A copy of the runner in a folder without the library, which the system does not know either.
    QTemporaryDir bin;
    const QString copy = bin.path() + "/tavrix-headless";
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/tavrix-headless", copy));
    TempHome home;
    home.addProfile("main", {{"Client", "STAR"}});
    HeadlessProcess runner(copy);
    EXPECT_EQ(runner.run({"--home", home.path()}), 1);
    const int at = int(runner.lines.indexOf("tavrix-headless: Cdkey decoder could not be initialized!"));
    ASSERT_GE(at, 0) << runner.lines.join('\n').toStdString();
    // The reason is expected on the line right after the headline, so that line must exist before
    // it is indexed.
    ASSERT_GT(runner.lines.size(), at + 1);
    const QString why = runner.lines[at + 1];
    EXPECT_TRUE(why.contains(bin.path() + "/bncsutil")) << why.toStdString();
    EXPECT_TRUE(why.contains("No such file or directory")) << why.toStdString();
    EXPECT_FALSE(runner.lines.contains("main: Connecting.. [white]"));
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
    // Seven lines in one write come faster than the queue lets them out, so the status has to show
    // two still waiting at some point.
    for (int i = 1; i <= 7; ++i) {
        expected.append("line " + QByteArray::number(i));
        input += "q: " + expected.last() + '\n';
    }
    runner.process.write(input);
    ASSERT_TRUE(runner.waitForLine("q: #Tavrix (0x00000000) - 2 lines queued [green]"));
    const auto chatLines = [&] {
        QList<QByteArray> out;
        // Chat commands are collected in the order of arrival, so the comparison below checks the
        // order too and not just that all seven came.
        for (const TestPacket& p : server.packets())
            if (p.id == Sid::ChatCommand)
                out.append(p.payload.chopped(1));
        return out;
    };
    ASSERT_TRUE(TestServer::waitFor([&] { return chatLines().size() == 7; }));
    EXPECT_EQ(chatLines(), expected);
    ASSERT_TRUE(runner.waitForLine("q: #Tavrix (0x00000000) [green]"));

    // The server drops the connection, which the bot did not ask for; that is what sets off the
    // reconnect.
    server.closeClient();
    ASSERT_TRUE(TestServer::waitFor([&] { return !runner.of("q: Reconnecting in ").isEmpty(); }));
    // The pattern takes 30 to 70 seconds. At 100 times the speed even 70 seconds pass in 0.7, well
    // inside the 10 seconds allowed for the second connection.
    EXPECT_TRUE(QRegularExpression("^q: Reconnecting in ([3-6][0-9]|70) s \\[white\\]$").match(runner.of("q: Reconnecting in ").first()).hasMatch());
    ASSERT_TRUE(server.waitForConnection(2, 10000));
    // In the channel at the start, once the queue was empty, and after the reconnect.
    EXPECT_TRUE(TestServer::waitFor([&] { return runner.lines.count("q: #Tavrix (0x00000000) [green]") == 3; }));
}
