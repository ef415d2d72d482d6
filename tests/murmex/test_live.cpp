// Murmex as the program uses it: the library loaded by the core from a home folder's
// Interfaces and attached to a bot in a channel of the scripted server.

#include "BotHarness.h"
#include "Eid.h"
#include "PaneReader.h"
#include "ServerScripts.h"
#include "Sid.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

namespace {

using ServerScripts::ChatEvent;

class LiveTest : public ::testing::Test, protected BotHarness {
protected:
    void TearDown() override
    {
        if (bots.count())
            bots.bot(1)->Cleanup();
        // The bot deletes the plug-in object once control is back in the event loop, and the
        // closed window goes with the deferred deletes.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A bot logged on as Tavrix that saw a channel with users come and go, and Murmex attached.
    clsBot& botInChannel(bool caching)
    {
        clsBot& bot = makeBot({}, {{"Caching", caching ? "1" : "0"}});
        connectBot();
        server.sendPacket(Sid::EnterChat, "Tavrix\0RATS 0 0\0acct\0"_qba);
        for (const QByteArray& event : {ChatEvent(Eid::Channel, 0, 0, "", "Lobby"), ChatEvent(Eid::ShowUser, 0x10, 15, "a", "RATS 1"),
                                        ChatEvent(Eid::ShowUser, 0x00, 30, "b", "PXES 2"), ChatEvent(Eid::ShowUser, 0x02, 45, "c", "NB2W 3"),
                                        ChatEvent(Eid::Talk, 0x10, 15, "a", "hello"), ChatEvent(Eid::Join, 0x00, 60, "d", "3RAW 0"),
                                        ChatEvent(Eid::Leave, 0x00, 0, "B", "")})
            server.sendPacket(Sid::ChatEvent, event);
        sync();
        QDir(home.path()).mkpath(QStringLiteral("Interfaces"));
        EXPECT_TRUE(QFile::copy(TAVRIX_MURMEX_LIBRARY, home.path() + QStringLiteral("/Interfaces/Murmex.so")));
        bot.SetInterface(QStringLiteral("Murmex"));
        return bot;
    }

    QWidget* window()
    {
        const QList<QWidget*> windows = PaneReader::Windows();
        EXPECT_EQ(windows.size(), 1);
        return windows.value(0);
    }
    QStringList lines() { return PaneReader::Lines(PaneReader::Pane(*window())); }
    QStringList rows() { return PaneReader::Rows(*window()->findChild<QTreeView*>(QStringLiteral("lvUsers"))); }
    QString caption() { return window()->findChild<QLabel*>(QStringLiteral("lblChannel"))->text(); }

    // Attaches, checks the replayed window, a live line, and the close that detaches.
    void expectReplayAndClose(bool caching)
    {
        clsBot& bot = botInChannel(caching);
        ASSERT_NE(bot.Interface(), nullptr) << bot.StatusText().toStdString();
        ASSERT_NE(window(), nullptr);
        QStringList expected = {"cyan:Joined Channel: |white:Lobby"};
        if (caching) {
            expected += {"green:a is here (15ms, 16, StarCraft)", "green:b is here (30ms, 0, BroodWar)",
                         "green:c is here (45ms, 2, WarCraft II)", "yellow:<a> |white:hello",
                         "green:d joined (60ms, 0, Reign of Chaos)", "green:B left the channel!"};
        } else {
            expected += {"green:a is here (15ms, 16, StarCraft)", "green:c is here (45ms, 2, WarCraft II)",
                         "green:d is here (60ms, 0, Reign of Chaos)"};
        }
        EXPECT_EQ(lines(), expected);
        EXPECT_EQ(rows(), (QStringList{"a:15ms:11", "c:45ms:3", "d:60ms:19"}));
        EXPECT_EQ(caption(), "Lobby (3)");

        // Live events follow the replay.
        server.sendPacket(Sid::ChatEvent, ChatEvent(Eid::Talk, 0, 45, "c", "<b>bold?</b>"));
        sync();
        EXPECT_EQ(lines().last(), "yellow:<c> |white:<b>bold?</b>");

        // Closing the window leaves the bot without plug-in.
        window()->close();
        EXPECT_EQ(bot.Interface(), nullptr);
        EXPECT_TRUE(bot.InterfaceName().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(PaneReader::Windows().isEmpty());
    }
};

} // namespace

TEST_F(LiveTest, WithCachingTheWindowShowsEveryEventSinceTheChannel) { expectReplayAndClose(true); }

TEST_F(LiveTest, WithoutCachingTheWindowShowsTheChannelAndItsMembers) { expectReplayAndClose(false); }

TEST_F(LiveTest, TheBotIsListedOnceInItsChannelAndTheListEmptiesWhenTheServerCloses)
{
    clsBot& bot = makeBot({}, {{"Caching", "0"}});
    QDir(home.path()).mkpath(QStringLiteral("Interfaces"));
    ASSERT_TRUE(QFile::copy(TAVRIX_MURMEX_LIBRARY, home.path() + QStringLiteral("/Interfaces/Murmex.so")));
    bot.SetInterface(QStringLiteral("Murmex"));
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), "Murmex - main");
    connectBot();
    server.sendPacket(Sid::EnterChat, "Tavrix\0RATS 0 0\0acct\0"_qba);
    // As a real server sends them: the channel, the bot's flags, then the presences, the bot's first.
    for (const QByteArray& event : {ChatEvent(Eid::Channel, 0, 0, "", "Lobby"), ChatEvent(Eid::UserFlags, 0x10, 15, "Tavrix", "RATS 0 0"),
                                    ChatEvent(Eid::ShowUser, 0x10, 15, "Tavrix", "RATS 0 0"), ChatEvent(Eid::ShowUser, 0x02, 30, "op", "PXES 0 0")})
        server.sendPacket(Sid::ChatEvent, event);
    sync();
    EXPECT_EQ(rows(), (QStringList{"Tavrix:15ms:11", "op:30ms:3"}));
    EXPECT_EQ(caption(), "Lobby (2)");

    server.closeClient();
    ASSERT_TRUE(waitForStatus(QStringLiteral("Offline")));
    EXPECT_EQ(rows(), QStringList{});
    EXPECT_EQ(caption(), "");
    EXPECT_EQ(lines().last(), "red:Connection to Battle.Net terminated!");
}

TEST_F(LiveTest, WithRunScriptsTheBotAnswersThroughItsScriptAndATypedLineStillSends)
{
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Scripts")));
    writeFile(home.path() + QStringLiteral("/Scripts/main.js"), R"JS(
function OnUserTalk(username, ping, flags, message) {
    if (message === "!ping")
        bot.send("pong " + username);
}
)JS");
    clsBot& bot = botInChannel(false);
    EXPECT_FALSE(lines().join(' ').contains("Script:"));
    bot.WriteSetting("Murmex", "RunScripts", "1");
    // The window reads the option as it opens: attached again, the script runs at once.
    bot.SetInterface(QStringLiteral("Murmex"));
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(lines().contains("grey:Script: loaded Scripts/main.js"));
    server.clearReceived();

    server.sendPacket(Sid::ChatEvent, ChatEvent(Eid::Talk, 0, 45, "c", "!ping"));
    ASSERT_TRUE(TestServer::waitFor([&] { return payloads(Sid::ChatCommand).size() == 1; }));
    EXPECT_EQ(payloads(Sid::ChatCommand), QList<QByteArray>{"pong c"_qba + '\0'});
    EXPECT_EQ(lines().mid(lines().size() - 2), (QStringList{"yellow:<c> |white:!ping", "cyan:<Tavrix> |white:pong c"}));

    // The user's own line goes out beside the script's.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    auto* box = window()->findChild<QComboBox*>(QStringLiteral("cboSend"));
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("typed"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(TestServer::waitFor([&] { return payloads(Sid::ChatCommand).size() == 2; }));
    EXPECT_EQ(payloads(Sid::ChatCommand).last(), "typed"_qba + '\0');
    EXPECT_EQ(lines().last(), "cyan:<Tavrix> |white:typed");
}
