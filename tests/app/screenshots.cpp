// Takes the README's pictures from the real program on a real X server with a window manager,
// as a desktop shows them: tavrix-screenshots OUTPUT_DIR. Five profiles against scripted
// servers (two in their channel, one waiting for the server, one refused, one off line), the
// profile menu with its Interface submenu, the profile form, and Murmex in a channel with talk.

#include "DesktopDriver.h"
#include "Eid.h"
#include "GameFiles.h"
#include "ServerScripts.h"
#include "Sid.h"
#include "TempHome.h"
#include "TestServer.h"
#include "XvfbServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

void require(bool done, const char* what)
{
    if (done)
        return;
    std::fprintf(stderr, "tavrix-screenshots: %s did not happen\n", what);
    std::exit(1);
}

void waitFor(const std::function<bool()>& condition, const char* what)
{
    require(TestServer::waitFor(condition, 20000), what);
}

TempHome::Settings logon(const TestServer& server, const QByteArray& user)
{
    return TempHome::Settings{{"Username", user}, {"Password", "secret"}, {"Server", server.host().toLatin1()}, {"Client", "STAR"},
               {"Verbyte", "D3"}, {"Channel", "Clan TVX"}} + GameFiles::KeySettings("STAR");
}

// The channel Murmex shows: members of several products and ranks, talk, an emote, a whisper,
// a join and a leave, and an error from the server.
void fillChannel(TestServer& server)
{
    using ServerScripts::ChatEvent;
    const struct {
        qint32 event, flags, ping;
        const char* user;
        const char* text;
    } events[] = {{Eid::ShowUser, 0x02, 12, "Moderator", "PX3W 3RAW 1 0 0"}, {Eid::ShowUser, 0, 96, "Ranger", "PX2D"},
        {Eid::ShowUser, 0, 203, "Shadow", "VD2D"}, {Eid::ShowUser, 0, 31, "oldtimer", "NB2W 0 0 0"}, {Eid::ShowUser, 0, 64, "Peon", "3RAW 1 0"},
        {Eid::ShowUser, 0x20, 150, "quiet", "PXES 0 0"}, {Eid::ShowUser, 0x04, 20, "Speaker", "RATS 0 0"},
        {Eid::Talk, 0x02, 12, "Moderator", "Welcome to the clan channel, be nice to each other."},
        {Eid::Talk, 0, 96, "Ranger", "anyone up for a game tonight?"}, {Eid::Emote, 0, 64, "Peon", "is ready to work"},
        {Eid::Whisper, 0, 203, "Shadow", "meet you in the usual game at nine"}, {Eid::Join, 0, 78, "Newcomer", "PX3W 3RAW 0 0"},
        {Eid::Leave, 0, 31, "oldtimer", ""}, {Eid::Error, 0, 0, "", "That user is not logged on."}};
    for (const auto& e : events)
        server.sendPacket(Sid::ChatEvent, ChatEvent(e.event, e.flags, e.ping, e.user, e.text));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrix-screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    XvfbServer x(XvfbServer::Desktop::WindowManagerAndTray);
    require(x.isRunning(), qPrintable(QStringLiteral("the X server (%1)").arg(x.error())));
    DesktopDriver desk(x);

    TestServer clanMain, clanOp, ladder, relay;
    for (TestServer* server : {&clanMain, &clanOp}) {
        ServerScripts::AcceptLogon(*server, 0);
        ServerScripts::AcceptChat(*server);
    }
    // The ladder server takes the connection and never answers; nobody listens for the relay.
    relay.stopListening();
    TempHome home;
    require(GameFiles::Install(home.path(), "STAR"), "installing the game files");
    home.addProfile("clan-main", logon(clanMain, "Tavrix"));
    home.addProfile("clan-op", logon(clanOp, "TavrixOp"));
    home.addProfile("ladder", logon(ladder, "Laddie"));
    home.addProfile("relay", logon(relay, "Relay"));
    // Shown in the profile form: its expansion key is the original game's, its game files are missing.
    home.addProfile("trivia", {{"Username", "TriviaBot"}, {"Password", "secret"}, {"Server", "127.0.0.1"}, {"Client", "W3XP"},
                                  {"Verbyte", "1C"}, {"Cdkey", GameFiles::ValidKey(26)}, {"CdkeyEx", GameFiles::ValidKey(26)},
                                  {"Channel", "Trivia"}},
        {{"Queue", "1"}, {"Reconnect", "1"}});

    QProcess tavrix;
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    tavrix.setProcessEnvironment(env);
    tavrix.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tavrix.start(QStringLiteral(TAVRIX_PROGRAM), {QStringLiteral("--home"), home.path()});
    require(tavrix.waitForStarted(), "starting tavrix");
    desk.setProgram(tavrix.processId());
    QString main;
    waitFor([&] { return !(main = desk.visibleWindows(QStringLiteral("^Tavrix$")).value(0)).isEmpty(); }, "the main window");

    auto openMenu = [&](int row) {
        const QStringList before = desk.visibleWindows();
        desk.clickRow(main, row, 3);
        QString menu;
        waitFor([&] {
            for (const QString& window : desk.visibleWindows())
                if (!before.contains(window))
                    menu = window;
            return !menu.isEmpty();
        }, "the profile menu");
        return menu;
    };
    // Connect from the profile menu, past the warning about a missing plug-in.
    auto connectRow = [&](int row) {
        openMenu(row);
        desk.keys(DesktopDriver::ConnectInProfileMenu());
        waitFor([&] { return desk.visibleWindows(QStringLiteral("^Tavrix$")).size() == 2; }, "the plug-in warning");
        // The focus starts on Retry; Ignore is the next button.
        desk.keys({QStringLiteral("Tab"), QStringLiteral("space")});
        waitFor([&] { return desk.visibleWindows(QStringLiteral("^Tavrix$")).size() == 1; }, "the warning closing");
    };

    // Murmex on clan-main, connected from its own menu.
    openMenu(1);
    desk.keys({QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Return")});
    QString murmex;
    waitFor([&] { return !(murmex = desk.visibleWindows(QStringLiteral("^Murmex")).value(0)).isEmpty(); }, "the Murmex window");
    desk.click(desk.geometry(murmex).topLeft() + QPoint(18, 10));
    desk.keys({QStringLiteral("Down"), QStringLiteral("Return")});
    waitFor([&] { return clanMain.packetIds().contains(Sid::JoinChannel); }, "clan-main joining its channel");
    require(clanMain.sync(), "clan-main in its channel");
    fillChannel(clanMain);
    require(clanMain.sync(), "the channel's talk");
    desk.click(desk.geometry(murmex).bottomLeft() + QPoint(80, -18));
    desk.xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("count me in")});
    desk.keys({QStringLiteral("Return")});
    waitFor([&] { return clanMain.packetIds().contains(Sid::ChatCommand); }, "the typed line");
    bool ok = x.succeeds(QStringLiteral("import"), {QStringLiteral("-window"), desk.frame(murmex), out + QStringLiteral("/murmex.png")});

    // The main window with its five status lines.
    desk.xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    connectRow(2);
    connectRow(3);
    connectRow(4);
    waitFor([&] { return clanOp.packetIds().contains(Sid::JoinChannel) && ladder.packetIds().contains(Sid::AuthInfo); }, "the bots connecting");
    require(clanOp.sync(), "clan-op in its channel");
    ok = x.succeeds(QStringLiteral("import"), {QStringLiteral("-window"), desk.frame(main), out + QStringLiteral("/main-window.png")}) && ok;

    const QString menu = openMenu(1);
    ok = x.succeeds(QStringLiteral("import"), {QStringLiteral("-window"), menu, out + QStringLiteral("/profile-menu.png")}) && ok;
    const QStringList before = desk.visibleWindows();
    desk.keys({QStringLiteral("Down"), QStringLiteral("Right")});
    QString submenu;
    waitFor([&] {
        for (const QString& window : desk.visibleWindows())
            if (!before.contains(window))
                submenu = window;
        return !submenu.isEmpty();
    }, "the Interface submenu");
    ok = x.succeeds(QStringLiteral("import"), {QStringLiteral("-window"), submenu, out + QStringLiteral("/interface-menu.png")}) && ok;
    desk.keys({QStringLiteral("Escape"), QStringLiteral("Escape")});

    // "Edit Profile…" on trivia: the form says what is wrong at once.
    openMenu(5);
    desk.keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    QString form;
    waitFor([&] { return !(form = desk.visibleWindows(QStringLiteral("^Edit Profile - trivia$")).value(0)).isEmpty(); }, "the profile form");
    ok = x.succeeds(QStringLiteral("import"), {QStringLiteral("-window"), desk.frame(form), out + QStringLiteral("/profile-form.png")}) && ok;
    desk.keys({QStringLiteral("Escape")});

    tavrix.terminate();
    tavrix.waitForFinished(20000);
    for (const char* name : {"main-window", "profile-menu", "interface-menu", "murmex", "profile-form"})
        std::fprintf(stderr, "wrote %s/%s.png\n", qPrintable(out), name);
    return ok ? 0 : 1;
}
