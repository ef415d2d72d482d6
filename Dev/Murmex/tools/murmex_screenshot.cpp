// Renders a Murmex window with a made-up channel into a PNG, for the README:
//   murmex_screenshot OUTPUT.png
// It runs offscreen unless a platform is chosen, on a bot in a temporary home folder.

#include "clsBot.h"
#include "clsMurmex.h"
#include "frmMurmex.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

void Present(clsMurmex& m, QByteArray name, qint32 ping, qint32 flags, QByteArray stat)
{
    m.OnUserPresent(name, ping, flags, stat);
}

void Talk(clsMurmex& m, void (clsMurmex::*event)(QByteArray&, qint32&, qint32&, QByteArray&), QByteArray name, QByteArray text)
{
    qint32 ping = 0, flags = 0;
    (m.*event)(name, ping, flags, text);
}

// A channel as a bot sees it after joining: members of several products and ranks, talk, an
// emote, whispers both ways, a join and a leave, and an error from the server.
void Replay(clsMurmex& m, clsBot& bot)
{
    m.OnConnecting();
    m.OnConnected();
    QByteArray channel = "Clan Murmex";
    qint32 channelFlags = 0;
    bot.Info().Channel = channel;
    m.OnChannel(channel, channelFlags);
    Present(m, "Tavrix", 47, 0x10, "RATS 0 0 0 0 0 0 0 0 RATS");
    Present(m, "Moderator", 12, 0x02, "PX3W 3RAW 1 0 0");
    Present(m, "Ranger", 96, 0x00, "PX2D");
    Present(m, "Shadow", 203, 0x00, "VD2D");
    Present(m, "oldtimer", 31, 0x00, "NB2W 0 0 0");
    Present(m, "Peon", 64, 0x00, "3RAW 1 0");
    Present(m, "quiet", 150, 0x20, "PXES 0 0");
    Present(m, "Speaker", 20, 0x04, "RATS 0 0");
    Talk(m, &clsMurmex::OnUserTalk, "Moderator", "Welcome to the clan channel, be nice to each other.");
    Talk(m, &clsMurmex::OnUserTalk, "Ranger", "anyone up for a game tonight?");
    Talk(m, &clsMurmex::OnUserEmote, "Peon", "is ready to work");
    QByteArray own = "count me in";
    m.OnSendText(own);
    Talk(m, &clsMurmex::OnUserWhisperFrom, "Shadow", "meet you in the usual game at nine");
    Talk(m, &clsMurmex::OnUserWhisperTo, "Shadow", "see you there");
    QByteArray joiner = "Newcomer", joinStat = "PX3W 3RAW 0 0";
    qint32 ping = 78, flags = 0;
    m.OnUserJoin(joiner, ping, flags, joinStat);
    QByteArray leaver = "oldtimer";
    m.OnUserLeave(leaver, flags);
    QByteArray error = "That user is not logged on.";
    m.OnError(error);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: murmex_screenshot OUTPUT.png\n");
        return 2;
    }
    QTemporaryDir home;
    clsBot bot;
    bot.setHome(home.path());
    bot.setFile(home.path() + QStringLiteral("/shot.ini"));
    bot.Info().Username = "Tavrix";
    clsMurmex murmex;
    bot.AttachInterface(&murmex, QStringLiteral("Murmex"));
    Replay(murmex, bot);
    frmMurmex& window = murmex.Window();
    QApplication::processEvents();
    const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
    bot.Cleanup();
    if (!saved) {
        std::fprintf(stderr, "murmex_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
