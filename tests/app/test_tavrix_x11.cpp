// The real tavrix program and Murmex on a real X server with a window manager and a tray host,
// driven by real mouse clicks and key presses (xdotool) as a person drives them, and checked by
// what the X server shows and what the scripted Battle.net server receives.

#include "../cli/ChatHome.h"
#include "DesktopDriver.h"
#include "GameFiles.h"
#include "HeadlessProcess.h"
#include "ServerScripts.h"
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

    void startTavrix(const QStringList& arguments)
    {
        QProcessEnvironment env = x.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_FONT_DPI", "96");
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
    ASSERT_TRUE(openProfileMenu(main, 1));
    desk.keys({"Down", "Right", "Down", "Return"});
    const QString murmex = waitForWindow("Murmex window maps", "^Murmex( - alpha)?$");
    ASSERT_FALSE(murmex.isEmpty());

    // Bot › Connect in Murmex's own menu bar.
    desk.click(desk.geometry(murmex).topLeft() + QPoint(18, 10));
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
        desk.keys({"Down", "Down", "Down", "Down", "Return"});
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
    ASSERT_TRUE(openProfileMenu(main, 1));
    desk.keys({"Down", "Right", "Down", "Return"});
    const QString murmex = waitForWindow("Murmex window maps", "^Murmex( - one)?$");
    ASSERT_FALSE(murmex.isEmpty());
    desk.click(desk.geometry(murmex).topLeft() + QPoint(18, 10));
    desk.keys({"Down", "Return"});
    ASSERT_TRUE(step("bot connects", [&] { return server.clientConnected(); }));
    // Connect from the profile menu puts up the checks' box.
    desk.xdo({"windowactivate", "--sync", main});
    ASSERT_TRUE(openProfileMenu(main, 1));
    desk.keys({"Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(step("check box maps", [&] { return desk.visibleWindows("^Tavrix$").size() == 2; }));

    ::kill(pid_t(tavrix.processId()), SIGTERM);
    ASSERT_TRUE(step("program exits", [&] { return !running(); }));
    EXPECT_EQ(tavrix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavrix.exitCode(), 0);
    EXPECT_EQ(readFile(cache), QByteArray()) << "the shutdown sequence ran";
    EXPECT_TRUE(step("server sees the bot leave", [&] { return !server.clientConnected(); }));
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
