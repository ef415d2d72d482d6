// The real tavrix program and Murmex on a real X server with a window manager and a tray host,
// driven by real mouse clicks and key presses (xdotool) as a person drives them, and checked by
// what the X server shows and what the scripted Battle.net server receives.

#include "../cli/ChatHome.h"
#include "DesktopDriver.h"
#include "Eid.h"
#include "FakeNotifications.h"
#include "GameFiles.h"
#include "HeadlessProcess.h"
#include "ServerScripts.h"
#include "SessionBus.h"
#include "Sid.h"
#include "TempHome.h"
#include "TestServer.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRect>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

class TavrixOnDesktop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x.isRunning()) << x.error().toStdString(); }

    void TearDown() override
    {
        if (tavrix.state() != QProcess::NotRunning) {
            tavrix.kill();
            tavrix.waitForFinished(5000);
        }
    }

    // extra holds variables the program gets beside the display's.
    void startTavrix(const QStringList& arguments, const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = x.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_FONT_DPI", "96");
        env.insert(extra);
        tavrix.setProcessEnvironment(env);
        tavrix.start(TAVRIX_PROGRAM, arguments);
        ASSERT_TRUE(tavrix.waitForStarted());
        desk.setProgram(tavrix.processId());
    }

    // Polls for the condition; when it never holds, the screen is kept as this step's picture.
    [[nodiscard]] bool step(const QString& name, const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        if (TestServer::waitFor(condition, timeoutMs))
            return true;
        static const QRegularExpression unsafe("[^A-Za-z0-9]+");
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QDir().mkpath("x11-shots");
        const QString shot = QDir::current().absoluteFilePath(
            QStringLiteral("x11-shots/%1.%2-%3.png").arg(test->test_suite_name(), test->name(), QString(name).replace(unsafe, "-")));
        x.screenshot(shot);
        ADD_FAILURE() << "step \"" << name.toStdString() << "\" failed; the screen is in " << shot.toStdString() << "\n"
                      << errors().toStdString();
        return false;
    }

    QString errors()
    {
        m_errors += QString::fromLocal8Bit(tavrix.readAllStandardError());
        return m_errors;
    }

    bool running() const { return tavrix.state() == QProcess::Running; }

    // How many pixels of a row of the profile list, inside the list's frame and clear of the
    // rows beside it, are of a kind.
    int pixelsOfRow(const QString& mainWindow, int row, const std::function<bool(QColor)>& kind)
    {
        const QString shot = QDir::temp().filePath(QStringLiteral("tavrix-x11-row-%1.png").arg(QCoreApplication::applicationPid()));
        if (!x.screenshot(shot))
            return -1;
        const QImage screen = QImage(shot).copy(desk.row(mainWindow, row).adjusted(4, 1, -4, -1));
        QFile::remove(shot);
        int count = 0;
        for (int top = 0; top < screen.height(); ++top)
            for (int left = 0; left < screen.width(); ++left)
                count += kind(screen.pixelColor(left, top));
        return count;
    }

    // Waits for a mapped window of the program whose title matches; empty when none came.
    QString waitForWindow(const QString& stepName, const QString& nameRegex)
    {
        QString found;
        if (!step(stepName, [&] {
                const QStringList windows = desk.visibleWindows(nameRegex);
                found = windows.isEmpty() ? QString() : windows.first();
                return !found.isEmpty() || !running();
            }) || found.isEmpty())
            return {};
        return found;
    }

    // Waits for a newly mapped pop-up menu of the program beside the windows it had before.
    QString waitForMenu(const QString& stepName, const QStringList& before)
    {
        QString menu;
        if (!step(stepName, [&] {
                for (const QString& window : desk.visibleWindows())
                    if (!before.contains(window))
                        menu = window;
                return !menu.isEmpty();
            }))
            return {};
        return menu;
    }

    // Right-clicks the tray icon until its menu maps: after a menu closed by the keyboard, the
    // next right-click on the icon now and then opens none, and a person clicks again.
    QString openTrayMenu(const QRect& icon, const QString& stepName)
    {
        const QStringList before = desk.visibleWindows();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            desk.xdo({"mousemove", "700", "450"});
            desk.click(icon.center(), 3);
            QString menu;
            if (TestServer::waitFor([&] {
                    for (const QString& window : desk.visibleWindows())
                        if (!before.contains(window))
                            menu = window;
                    return !menu.isEmpty();
                }, 3000))
                return menu;
        }
        return waitForMenu(stepName + " menu opens", before);
    }

    // Right-clicks a row of the profile list and waits for the profile menu.
    bool openProfileMenu(const QString& mainWindow, int row)
    {
        const QStringList before = desk.visibleWindows();
        desk.clickRow(mainWindow, row, 3);
        return !waitForMenu("profile menu opens", before).isEmpty();
    }

    // Profile menu › Interface › the first plug-in listed (Murmex, or the one a test adds).
    bool attachFirstInterface(const QString& mainWindow, int row)
    {
        if (!openProfileMenu(mainWindow, row))
            return false;
        desk.keys({"Down", "Right", "Down", "Return"});
        return true;
    }

    // Opens Murmex's Bot menu, the first of its menu bar; Right goes on to Options.
    void openBotMenu(const QString& murmex) { desk.click(desk.geometry(murmex).topLeft() + QPoint(18, 10)); }

    XvfbServer x{XvfbServer::Desktop::WindowManagerAndTray};
    DesktopDriver desk{x};
    TempHome home;
    QProcess tavrix;
    QString m_errors;
};

// A profile that logs on to the server as STAR and joins channel Tavrix, its chat cached.
void addLogonProfile(TempHome& home, const QString& name, const TestServer& server)
{
    ASSERT_TRUE(GameFiles::Install(home.path(), "STAR"));
    home.addProfile(name,
        TempHome::Settings{{"Username", "Deskbot"}, {"Password", "secret"}, {"Server", server.host().toLatin1()}, {"Client", "STAR"},
            {"Verbyte", "D3"}, {"Channel", "Tavrix"}} + GameFiles::KeySettings("STAR"),
        {{"Caching", "1"}});
}

QList<QByteArray> chatCommands(const TestServer& server)
{
    QList<QByteArray> out;
    for (const TestPacket& p : server.packets())
        if (p.id == Sid::ChatCommand)
            out.append(p.payload);
    return out;
}

} // namespace

TEST_F(TavrixOnDesktop, MurmexChatsThroughTheSendBoxAndClosingShutsEveryBotDown)
{
    TestServer server;
    TestServer other;
    ServerScripts::AcceptLogon(server, 0);
    ServerScripts::AcceptChat(server, "Alice", "hello desk");
    // Named and made so that neither creation order nor case gives the name order.
    home.addProfile("Charlie", {{"Server", other.host().toLatin1()}});
    home.addProfile("bravo", {{"Server", other.host().toLatin1()}});
    addLogonProfile(home, "alpha", server);
    startTavrix({"--home", home.path()});
    const QString main = waitForWindow("main window maps", "^Tavrix$");
    ASSERT_FALSE(main.isEmpty());

    // The first row is the first profile by name: the one whose server sees the connection.
    ASSERT_TRUE(attachFirstInterface(main, 1));
    const QString murmex = waitForWindow("Murmex window maps", "^Murmex( - alpha)?$");
    ASSERT_FALSE(murmex.isEmpty());

    // Bot › Connect in Murmex's own menu bar.
    openBotMenu(murmex);
    desk.keys({"Down", "Return"});
    ASSERT_TRUE(step("bot joins its channel", [&] { return server.packetIds().contains(Sid::JoinChannel); }));
    EXPECT_EQ(other.connections(), 0);
    ASSERT_TRUE(step("greeting arrives", [&] { return server.sync(); }));

    // A click into the send box, a typed line and Return: exactly that line goes out.
    const QRect box = desk.geometry(murmex);
    desk.click(box.bottomLeft() + QPoint(80, -18));
    desk.xdo({"type", "--delay", "40", "hello from the desk"});
    desk.keys({"Return"});
    ASSERT_TRUE(step("typed line is sent", [&] { return chatCommands(server).size() == 1; }));
    EXPECT_EQ(chatCommands(server), QList<QByteArray>({"hello from the desk\0"_qba}));
    // The box is empty again: Return sends nothing. The history holds the line: chosen from the
    // box's list it comes back, and keypad Enter sends it.
    desk.keys({"Return"});
    const QStringList before = desk.visibleWindows();
    desk.keys({"alt+Down"});
    const QString list = waitForMenu("history list opens", before);
    ASSERT_FALSE(list.isEmpty());
    desk.keys({"Return"});
    ASSERT_TRUE(step("history list closes", [&] { return !desk.visibleWindows().contains(list); }));
    desk.keys({"KP_Enter"});
    ASSERT_TRUE(step("line from the history is sent", [&] { return chatCommands(server).size() >= 2; }));
    ASSERT_TRUE(server.sync());
    EXPECT_EQ(chatCommands(server), QList<QByteArray>({"hello from the desk\0"_qba, "hello from the desk\0"_qba}));

    const QString cache = home.path() + "/Cache/alpha.lrd";
    ASSERT_GT(QFileInfo(cache).size(), 0);
    // The window manager's close: every bot goes off line in order and the program ends.
    desk.xdo({"windowactivate", "--sync", main});
    desk.keys({"alt+F4"});
    ASSERT_TRUE(step("program exits", [&] { return !running(); }));
    EXPECT_EQ(tavrix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavrix.exitCode(), 0) << errors().toStdString();
    EXPECT_TRUE(step("server sees the bot leave", [&] { return !server.clientConnected(); }));
    EXPECT_EQ(readFile(cache), QByteArray());
}

TEST_F(TavrixOnDesktop, AFirstBotIsMadeInTheFormWithoutEditingAFileAndReachesItsChannel)
{
    TestServer server;
    ServerScripts::AcceptLogon(server, 0);
    ServerScripts::AcceptChat(server);
    ASSERT_TRUE(GameFiles::Install(home.path(), "STAR"));
    startTavrix({"--home", home.path()});
    const QString main = waitForWindow("main window maps", "^Tavrix$");
    ASSERT_FALSE(main.isEmpty());

    desk.xdo({"windowactivate", "--sync", main});
    desk.keys({"ctrl+n"});
    const QString form = waitForWindow("form maps", "^New Profile$");
    ASSERT_FALSE(form.isEmpty());
    // Typed in tab order: name, server, client (its code picks it), its version byte as the
    // client has it, account, password, a key with a wrong check digit as printed, channel.
    const auto typeThenTab = [&](const QString& text) {
        desk.xdo({"type", "--delay", "40", text});
        desk.keys({"Tab"});
    };
    for (const QString& text : {QStringLiteral("firstbot"), server.host(), QStringLiteral("STAR")})
        typeThenTab(text);
    desk.keys({"Tab"});
    for (const QString& text : {QStringLiteral("Deskbot"), QStringLiteral("secret"), QStringLiteral("2642-17238-1851"), QStringLiteral("Tavrix")})
        typeThenTab(text);
    desk.keys({"Return"});
    // Refused: the form stays and writes nothing.
    const QString file = home.path() + "/Profiles/firstbot.ini";
    EXPECT_FALSE(TestServer::waitFor([&] { return QFile::exists(file) || !desk.visibleWindows("^New Profile$").contains(form); }, 2000))
        << "a wrong key was accepted";

    // Back to the key (Tab's focus selects it whole), the right one, and Return.
    desk.keys({"shift+Tab", "shift+Tab"});
    desk.xdo({"type", "--delay", "40", "2642-17238-1850"});
    desk.keys({"Return"});
    ASSERT_TRUE(step("form writes the profile and closes", [&] { return QFile::exists(file) && !desk.visibleWindows("^New Profile$").contains(form); }));
    EXPECT_EQ(QFile::permissions(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QByteArray profile = readFile(file);
    for (const QByteArray line : {"Username=Deskbot\r\n", "Password=secret\r\n", "Client=STAR\r\n", "Verbyte=D3\r\n", "Cdkey=2642172381850\r\n",
             "Channel=Tavrix\r\n"})
        EXPECT_TRUE(profile.contains(line)) << line.toStdString();
    // Nothing written aside is left; the lock file is the window's own lock probe's.
    QStringList files = QDir(home.path() + "/Profiles").entryList(QDir::Files | QDir::Hidden);
    files.removeAll(".profiles.lock");
    EXPECT_EQ(files, QStringList({"firstbot.ini"}));

    // The new row, by the profile menu: Murmex attached, then Connect.
    desk.xdo({"windowactivate", "--sync", main});
    ASSERT_TRUE(attachFirstInterface(main, 1));
    ASSERT_FALSE(waitForWindow("Murmex window maps", "^Murmex( - firstbot)?$").isEmpty());
    desk.xdo({"windowactivate", "--sync", main});
    ASSERT_TRUE(openProfileMenu(main, 1));
    desk.keys(DesktopDriver::ConnectInProfileMenu());
    ASSERT_TRUE(step("bot joins its channel", [&] { return server.packetIds().contains(Sid::JoinChannel); }));
    // The channel's event has reached the bot: its chat cache holds it.
    EXPECT_TRUE(step("channel reached", [&] { return readFile(home.path() + "/Cache/firstbot.lrd").contains("Tavrix"); }));
}

TEST_F(TavrixOnDesktop, MinimiseDoubleClickAndShowHideAlternateEveryTime)
{
    home.addProfile("one", {});
    startTavrix({"--home", home.path()});
    const QString main = waitForWindow("main window maps", "^Tavrix$");
    ASSERT_FALSE(main.isEmpty());
    EXPECT_TRUE(step("one profile named in the singular", [&] { return errors().contains("tavrix: 1 profile in " + home.path() + "/Profiles"); }));
    QRect icon;
    ASSERT_TRUE(step("tray icon shows", [&] { return !(icon = desk.trayIcon()).isEmpty(); }));

    desk.xdo({"windowminimize", main});
    ASSERT_TRUE(step("minimised window unmaps", [&] { return desk.mapState(main) == "IsUnMapped"; }));
    EXPECT_TRUE(step("tray icon stays", [&] { return desk.trayIcon() == icon; }));
    desk.click(icon.center(), 1, 2);
    ASSERT_TRUE(step("double-click maps it", [&] { return desk.mapState(main) == "IsViewable"; }));

    for (int cycle = 1; cycle <= 10; ++cycle) {
        const bool byKeyboard = cycle % 4 >= 2;
        const bool hide = cycle % 2 == 1;
        const QString what = QStringLiteral("Show/Hide %1 (%2, %3)").arg(cycle).arg(byKeyboard ? "keyboard" : "mouse", hide ? "hides" : "shows");
        SCOPED_TRACE(what.toStdString());
        const QString menu = openTrayMenu(icon, what);
        ASSERT_FALSE(menu.isEmpty());
        if (byKeyboard) {
            desk.keys({"Down", "Return"});
        } else {
            // "Show/Hide" is the first of the menu's two entries.
            const QRect entries = desk.geometry(menu);
            desk.click(QPoint(entries.center().x(), entries.top() + entries.height() / 4));
        }
        ASSERT_TRUE(step(what, [&] { return desk.mapState(main) == (hide ? "IsUnMapped" : "IsViewable"); }));
        // The menu is gone before the next cycle opens it again.
        ASSERT_TRUE(step(what + " menu closes", [&] { return !desk.visibleWindows().contains(menu); }));
    }
    EXPECT_TRUE(desk.mapState(main) == "IsViewable");
}

// A runner in another process runs beta: its row is grey, saying so, and Connect on it from
// the profile menu says so in the first box. No plug-in is loaded, so in the wrong order the
// first box would be the no-plug-in warning, which Connect on alpha shows: the two differ.
TEST_F(TavrixOnDesktop, AProfileARunnerRunsIsGreyAndConnectOnItIsRefusedFirst)
{
    ChatHome chat;
    TestServer& alpha = chat.add("alpha");
    TestServer& beta = chat.add("beta");
    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", chat.path(), "beta"}));
    ASSERT_TRUE(runner.waitForLine("beta: #Tavrix (0x00000000) [green]")) << runner.lines.join('\n').toStdString();
    startTavrix({"--home", chat.path()});
    const QString main = waitForWindow("main window maps", "^Tavrix$");
    ASSERT_FALSE(main.isEmpty());
    // alpha's "Offline" in red (on the selection's blue); beta's row all grey on black, text
    // smoothed into the background.
    const auto red = [](QColor c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 60; };
    const auto grey = [](QColor c) { return c == QColor(0x80, 0x80, 0x80); };
    const auto greyOnBlack = [](QColor c) { return c.red() == c.green() && c.green() == c.blue() && c.red() <= 0x80; };
    ASSERT_TRUE(step("rows drawn", [&] { return pixelsOfRow(main, 1, red) > 0 && pixelsOfRow(main, 2, grey) > 0; }));
    EXPECT_EQ(pixelsOfRow(main, 2, [&](QColor c) { return !greyOnBlack(c); }), 0);

    // Profile menu › Connect on a row: the first box it puts up, and its size.
    const auto connectBox = [&](int row) {
        desk.xdo({"windowactivate", "--sync", main});
        if (!openProfileMenu(main, row))
            return QRect();
        desk.keys(DesktopDriver::ConnectInProfileMenu());
        QString box;
        if (!step(QStringLiteral("box of row %1 maps").arg(row), [&] {
                for (const QString& window : desk.visibleWindows("^Tavrix$"))
                    if (window != main)
                        box = window;
                return !box.isEmpty();
            }))
            return QRect();
        return desk.geometry(box);
    };
    const QRect warning = connectBox(1);
    ASSERT_FALSE(warning.isEmpty());
    desk.keys({"Escape"});
    ASSERT_TRUE(step("warning closes", [&] { return desk.visibleWindows("^Tavrix$").size() == 1; }));
    const QRect refusal = connectBox(2);
    ASSERT_FALSE(refusal.isEmpty());
    EXPECT_NE(refusal.size(), warning.size()) << "the first box on beta is not the no-plug-in warning";
    desk.keys({"Return"});
    ASSERT_TRUE(step("refusal closes", [&] { return desk.visibleWindows("^Tavrix$").size() == 1; }));
    EXPECT_FALSE(TestServer::waitFor([&] { return desk.visibleWindows("^Tavrix$").size() > 1; }, 1000)) << "no box follows it";
    EXPECT_EQ(alpha.connections(), 0);
    EXPECT_EQ(beta.connections(), 1) << "only the runner's";
    EXPECT_EQ(runner.process.state(), QProcess::Running);
}

TEST_F(TavrixOnDesktop, AHomeThatIsAFileEndsTheProgramAfterItsBox)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/file", "a file where the home folder should be");
    startTavrix({"--home", dir.path() + "/file"});
    const QString box = waitForWindow("box maps", "^Tavrix$");
    ASSERT_FALSE(box.isEmpty());
    desk.xdo({"windowactivate", "--sync", box});
    desk.keys({"Return"});
    ASSERT_TRUE(step("program exits", [&] { return !running(); }));
    EXPECT_EQ(tavrix.exitCode(), 1);
    EXPECT_FALSE(errors().contains("profiles in")) << "the window was never opened";
}

TEST_F(TavrixOnDesktop, TerminationEndsTheProgramWhileABoxIsUp)
{
    // A profile without keys: the connect-time checks refuse it in a box.
    TestServer server;
    home.addProfile("one", {{"Server", server.host().toLatin1()}});
    const QString cache = home.path() + "/Cache/one.lrd";
    writeFile(cache, "cached line\r\n");
    startTavrix({"--home", home.path()});
    const QString main = waitForWindow("main window maps", "^Tavrix$");
    ASSERT_FALSE(main.isEmpty());
    // Interface › Murmex, then Murmex's Bot › Connect: a plug-in's connect, without the checks,
    // makes the bot one this program runs.
    ASSERT_TRUE(attachFirstInterface(main, 1));
    const QString murmex = waitForWindow("Murmex window maps", "^Murmex( - one)?$");
    ASSERT_FALSE(murmex.isEmpty());
    openBotMenu(murmex);
    desk.keys({"Down", "Return"});
    ASSERT_TRUE(step("bot connects", [&] { return server.clientConnected(); }));
    // Connect from the profile menu puts up the checks' box.
    desk.xdo({"windowactivate", "--sync", main});
    ASSERT_TRUE(openProfileMenu(main, 1));
    desk.keys(DesktopDriver::ConnectInProfileMenu());
    ASSERT_TRUE(step("check box maps", [&] { return desk.visibleWindows("^Tavrix$").size() == 2; }));

    ::kill(pid_t(tavrix.processId()), SIGTERM);
    ASSERT_TRUE(step("program exits", [&] { return !running(); }));
    EXPECT_EQ(tavrix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavrix.exitCode(), 0);
    EXPECT_EQ(readFile(cache), QByteArray()) << "the shutdown sequence ran";
    EXPECT_TRUE(step("server sees the bot leave", [&] { return !server.clientConnected(); }));
}

// A status line too wide for its cell: the pointer resting on the cell shows a tip wider than
// the cell, which holds the whole line; on a line that fits no tip comes.
TEST_F(TavrixOnDesktop, AStatusLineTooWideForItsCellShowsWholeInATip)
{
    home.addProfile("one", {});
    home.addProfile("two", {});
    QDir(home.path()).mkpath("Interfaces");
    writeFile(home.path() + "/Interfaces/Broken.so", "not a library");
    startTavrix({"--home", home.path()});
    const QString main = waitForWindow("main window maps", "^Tavrix$");
    ASSERT_FALSE(main.isEmpty());
    // Interface › Broken: the attach fails with a long red line, and a box says so.
    ASSERT_TRUE(attachFirstInterface(main, 1));
    ASSERT_TRUE(step("failure box maps", [&] { return desk.visibleWindows("^Broken failed!$").size() == 1; }));
    desk.xdo({"windowactivate", "--sync", desk.visibleWindows("^Broken failed!$").first()});
    desk.keys({"Return"});
    ASSERT_TRUE(step("failure box closes", [&] { return desk.visibleWindows("^Broken failed!$").isEmpty(); }));

    // The pointer rests on a row's status cell, which begins 140 pixels in.
    const int cellWidth = desk.geometry(main).width() - 140;
    const auto newWindow = [&](const QStringList& before) {
        for (const QString& w : desk.visibleWindows())
            if (!before.contains(w))
                return w;
        return QString();
    };
    const auto hover = [&](int row) {
        const QPoint at = desk.rowAt(main, row, 200);
        desk.xdo({"mousemove", QString::number(at.x()), QString::number(at.y())});
    };
    QStringList before = desk.visibleWindows();
    hover(1);
    QString tip;
    ASSERT_TRUE(step("tip over the long line maps", [&] { return !(tip = newWindow(before)).isEmpty(); }));
    EXPECT_GT(desk.geometry(tip).width(), cellWidth) << "the tip holds the whole line";

    const QPoint away = desk.geometry(main).bottomLeft() + QPoint(5, -5);
    desk.xdo({"mousemove", QString::number(away.x()), QString::number(away.y())});
    ASSERT_TRUE(step("tip goes with the pointer", [&] { return !desk.visibleWindows().contains(tip); }));
    before = desk.visibleWindows();
    hover(2);
    EXPECT_FALSE(TestServer::waitFor([&] { return !newWindow(before).isEmpty(); }, 3000)) << "\"Offline\" fits its cell";
}

TEST(TavrixWithoutDisplay, HelpAndVersionAnswerWithoutADisplay)
{
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        QProcess tavrix;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        tavrix.setProcessEnvironment(env);
        tavrix.start(TAVRIX_PROGRAM, {option});
        ASSERT_TRUE(tavrix.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(tavrix.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(tavrix.readAllStandardError());
        EXPECT_EQ(tavrix.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(out.contains(option == QLatin1String("--help") ? "--home <DIR>" : "Tavrix ")) << out.toStdString();
        EXPECT_FALSE(err.contains("display")) << err.toStdString();
    }
}

// Murmex's chat tools, each driven once by real input: name completion and whispers in the
// send box, find, mentions and links in the pane, and the Options that keep the scrollback and
// the chat log.

namespace {

// The pane's backgrounds as modFormat defines them: a line that names the bot, a find match,
// and the current match.
const QRgb MentionBackground = qRgb(48, 24, 72);
const QRgb FindBackground = qRgb(255, 200, 80);
const QRgb CurrentFindBackground = qRgb(255, 120, 0);

class MurmexOnDesktop : public TavrixOnDesktop {
protected:
    // The program on a home with the logon profile alpha, Murmex attached from the profile menu
    // and connected from its own Bot menu; the Murmex window once the bot is in its channel,
    // with these users beside it.
    QString murmexInChannel(const QList<QByteArray>& users, const QProcessEnvironment& extra = {})
    {
        ServerScripts::AcceptLogon(server, 0);
        ServerScripts::AcceptChat(server);
        addLogonProfile(home, "alpha", server);
        startTavrix({"--home", home.path()}, extra);
        main = waitForWindow("main window maps", "^Tavrix$");
        if (main.isEmpty() || !attachFirstInterface(main, 1))
            return {};
        const QString murmex = waitForWindow("Murmex window maps", "^Murmex - alpha$");
        if (murmex.isEmpty())
            return {};
        openBotMenu(murmex);
        desk.keys({"Down", "Return"});
        if (!step("bot joins its channel", [&] { return server.packetIds().contains(Sid::JoinChannel) && server.sync(); }))
            return {};
        for (const QByteArray& user : users)
            server.sendPacket(Sid::ChatEvent, ServerScripts::ChatEvent(Eid::ShowUser, 0, 20, user, "RATS 0 0"));
        return step("users arrive", [&] { return server.sync(); }) ? murmex : QString();
    }

    void say(const QByteArray& user, const QByteArray& text) { server.sendPacket(Sid::ChatEvent, ServerScripts::ChatEvent(Eid::Talk, 0, 20, user, text)); }

    // The send box along the window's bottom, as the first Murmex test clicks it.
    void clickSendBox(const QString& murmex) { desk.click(desk.geometry(murmex).bottomLeft() + QPoint(80, -18)); }

    // Where pixels of exactly this colour are inside a window now: their count and middle.
    std::pair<int, QPoint> pixels(const QString& window, QRgb colour)
    {
        const QString shot = QDir(shots.path()).filePath(QStringLiteral("screen.png"));
        const QRect area = desk.geometry(window);
        if (!x.screenshot(shot))
            return {};
        const QImage screen = QImage(shot).convertToFormat(QImage::Format_RGB32);
        int count = 0;
        QPoint sum;
        for (int y = area.top(); y <= area.bottom() && y < screen.height(); ++y) {
            for (int x0 = area.left(); x0 <= area.right() && x0 < screen.width(); ++x0) {
                if ((screen.pixel(x0, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                    ++count;
                    sum += QPoint(x0, y);
                }
            }
        }
        return {count, count ? sum / count : QPoint()};
    }

    TestServer server;
    QTemporaryDir shots;
    QString main;
};

} // namespace

TEST_F(MurmexOnDesktop, TabCompletesNamesAndADoubleClickStartsAWhisper)
{
    QList<QByteArray> users = {"Alicia", "alex"};
    for (int i = 1; i <= 40; ++i)
        users.append("user" + QByteArray::number(i));
    const QString murmex = murmexInChannel(users);
    ASSERT_FALSE(murmex.isEmpty());

    // "al", Tab and Tab again: the second of alex and Alicia.
    clickSendBox(murmex);
    desk.xdo({"type", "--delay", "40", "al"});
    desk.keys({"Tab", "Tab"});
    desk.xdo({"type", "--delay", "40", " hi"});
    desk.keys({"Return"});
    ASSERT_TRUE(step("completed line is sent", [&] { return chatCommands(server).size() == 1; }));
    EXPECT_EQ(chatCommands(server), QList<QByteArray>{"Alicia hi\0"_qba});

    // A double-click in the full user list whispers to whoever is on that row.
    const QRect window = desk.geometry(murmex);
    desk.click(QPoint(window.right() - 60, window.center().y()), 1, 2);
    desk.xdo({"type", "--delay", "40", "psst"});
    desk.keys({"Return"});
    ASSERT_TRUE(step("whisper is sent", [&] { return chatCommands(server).size() == 2; }));
    static const QRegularExpression whisper("^/w (\\S+) psst\\0$");
    const QRegularExpressionMatch sent = whisper.match(QString::fromLatin1(chatCommands(server).last()));
    ASSERT_TRUE(sent.hasMatch()) << chatCommands(server).last().toStdString();
    EXPECT_TRUE(users.contains(sent.captured(1).toLatin1())) << sent.captured(1).toStdString();
}

TEST_F(MurmexOnDesktop, ThePaneFindsMarksMentionsAndOpensLinks)
{
    SessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    FakeNotifications service(bus.connect("service"), {"body"});
    ASSERT_TRUE(service.isRegistered()) << service.error().toStdString();
    // The desktop's browser is a script that writes down the address it is given.
    QTemporaryDir bin;
    const QString opened = bin.filePath("opened.txt");
    writeFile(bin.filePath("xdg-open"), ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n").toUtf8());
    QFile::setPermissions(bin.filePath("xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment extra;
    extra.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    extra.insert("PATH", bin.path() + ':' + qEnvironmentVariable("PATH"));
    const QString murmex = murmexInChannel({"Bob", "Carol"}, extra);
    ASSERT_FALSE(murmex.isEmpty());

    // Options › Notify on Mention, the sixth entry; then, with the main window active, a line
    // naming the bot reaches the desktop and stands out.
    openBotMenu(murmex);
    desk.keys({"Right", "Down", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(step("notify on mention is stored", [&] { return readFile(home.path() + "/Profiles/alpha.ini").contains("NotifyMention=1"); }));
    say("Bob", "a needle here");
    desk.xdo({"windowactivate", "--sync", main});
    say("Carol", "Deskbot, are you there?");
    say("Bob", "another needle there");
    ASSERT_TRUE(step("mention is notified", [&] { return service.shown().size() == 1; }));
    EXPECT_EQ(service.shown().first().summary, "Murmex - alpha");
    EXPECT_EQ(service.shown().first().body, "<Carol> Deskbot, are you there?");
    EXPECT_TRUE(step("mention is marked", [&] { return pixels(murmex, MentionBackground).first > 0; }));

    // Ctrl+F, a word: both matches highlighted; Return moves the current one down to the second.
    desk.xdo({"windowactivate", "--sync", murmex});
    desk.keys({"ctrl+f"});
    desk.xdo({"type", "--delay", "40", "needle"});
    QPoint first;
    ASSERT_TRUE(step("matches are highlighted", [&] {
        const auto current = pixels(murmex, CurrentFindBackground);
        first = current.second;
        return current.first > 0 && pixels(murmex, FindBackground).first > 0;
    }));
    desk.keys({"Return"});
    ASSERT_TRUE(step("next match is current", [&] { return pixels(murmex, CurrentFindBackground).second.y() > first.y(); }));
    desk.keys({"Escape"});
    ASSERT_TRUE(step("find bar closes", [&] { return pixels(murmex, CurrentFindBackground).first + pixels(murmex, FindBackground).first == 0; }));

    // An address long enough to fill the pane: the pointer over it shows it, a click opens it.
    const QByteArray address = "https://link.example/" + QByteArray(1500, 'a');
    say("Bob", address);
    ASSERT_TRUE(server.sync());
    const QRect window = desk.geometry(murmex);
    const QPoint onLink(window.left() + window.width() / 3, window.center().y());
    const QStringList before = desk.visibleWindows();
    desk.xdo({"mousemove", QString::number(onLink.x()), QString::number(onLink.y())});
    desk.xdo({"mousemove_relative", "--", "3", "0"});
    EXPECT_FALSE(waitForMenu("address shows under the pointer", before).isEmpty());
    desk.click(onLink);
    ASSERT_TRUE(step("address is opened", [&] { return readFile(opened) == address + '\n'; }));
}

TEST_F(MurmexOnDesktop, OptionsKeepTheScrollbackAndLogTheChat)
{
    const QString murmex = murmexInChannel({});
    ASSERT_FALSE(murmex.isEmpty());
    const QString profile = home.path() + "/Profiles/alpha.ini";

    // From the Bot menu, Right opens Options on its first entry; Scrollback… is the fourth.
    openBotMenu(murmex);
    desk.keys({"Right", "Down", "Down", "Down", "Return"});
    const QString dialog = waitForWindow("scrollback dialog maps", "^Scrollback$");
    ASSERT_FALSE(dialog.isEmpty());
    desk.keys({"ctrl+a"});
    desk.xdo({"type", "--delay", "40", "500"});
    desk.keys({"Return"});
    ASSERT_TRUE(step("scrollback is stored", [&] { return readFile(profile).contains("Scrollback=500"); }));

    // Options › Log Chat, the fifth: what the channel says next is in today's log.
    openBotMenu(murmex);
    desk.keys({"Right", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(step("log chat is stored", [&] { return readFile(profile).contains("LogChat=1"); }));
    say("Bob", "for the record");
    const QString log = home.path() + "/Logs/alpha-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    ASSERT_TRUE(step("line is logged", [&] { return readFile(log).contains("<Bob> for the record\n"); }));
    EXPECT_EQ(QFileInfo(log).permissions() & 0x0077, QFile::Permissions());
}

TEST_F(MurmexOnDesktop, RunScriptsAnswersThroughTheBotsScriptWhileATypedLineStillSends)
{
    ASSERT_TRUE(QDir(home.path()).mkpath("Scripts"));
    writeFile(home.path() + "/Scripts/default.js",
        "function OnUserTalk(username, ping, flags, message) {\n    if (message === \"!ping\")\n        bot.send(\"pong \" + username);\n}\n");
    const QString murmex = murmexInChannel({"Bob"});
    ASSERT_FALSE(murmex.isEmpty());

    // Off until checked: the script does not answer.
    say("Bob", "!ping");
    ASSERT_TRUE(server.sync());
    EXPECT_TRUE(chatCommands(server).isEmpty());

    // Options › Run Scripts, the seventh entry.
    openBotMenu(murmex);
    desk.keys({"Right", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(step("run scripts is stored", [&] { return readFile(home.path() + "/Profiles/alpha.ini").contains("RunScripts=1"); }));
    say("Bob", "!ping");
    ASSERT_TRUE(step("script answers", [&] { return chatCommands(server).size() == 1; }));
    EXPECT_EQ(chatCommands(server), QList<QByteArray>{"pong Bob\0"_qba});

    clickSendBox(murmex);
    desk.xdo({"type", "--delay", "40", "typed by hand"});
    desk.keys({"Return"});
    ASSERT_TRUE(step("typed line is sent", [&] { return chatCommands(server).size() == 2; }));
    EXPECT_EQ(chatCommands(server).last(), "typed by hand\0"_qba);
}
