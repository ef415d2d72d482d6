// Reconnect with the back-off (Reconnect=1): which endings bring the bot back and which wait
// for the user, the growing and random waits, their reset in the chat, and the user's
// Disconnect cancelling one. The clock is injected; the bot's timers fire when it moves.

#include "BotHarness.h"
#include "GameFiles.h"
#include "ReconnectBackoff.h"
#include "Sid.h"
#include "modDataHandling.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

using namespace tavrix;
using modDataHandling::Int32ToBytes;

namespace {

const TempHome::Settings kReconnect = {{"Reconnect", "1"}};

TEST(ReconnectBackoff, DoublesFromThirtyToSeventySecondsUpToTenMinutes)
{
    struct Case {
        quint32 step;
        quint32 low;
        quint32 high;
    };
    const QList<Case> cases = {{0, 30000, 70000}, {1, 60000, 140000}, {2, 120000, 280000}, {3, 240000, 560000},
                               {4, 300000, 600000}, {5, 300000, 600000}, {4000000000u, 300000, 600000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(ReconnectBackoff::Delay(c.step, 0.0), c.low);
        EXPECT_EQ(ReconnectBackoff::Delay(c.step, 1.0), c.high);
        EXPECT_EQ(ReconnectBackoff::Delay(c.step, 0.5), (c.low + c.high) / 2);
    }
}

// The seconds of the pending reconnect as the status line shows them, or -1.
int shownWait(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^Reconnecting in (\\d+) s$"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

class ReconnectTest : public ::testing::Test, protected BotHarness {
protected:
    void advance(qint32 ms)
    {
        now += ms;
        bots.clock().fireDue();
    }
    int connectingCount() const { return int(plugin.named("OnConnecting").size()); }
    // Moves the clock on to just before the earliest and then to the latest moment of the
    // wait at this step; true when the bot connected only at the second.
    bool reconnectsWithin(quint32 step)
    {
        const int before = connectingCount();
        advance(qint32(ReconnectBackoff::Delay(step, 0.0)) - 1);
        if (connectingCount() != before)
            return false;
        advance(qint32(ReconnectBackoff::Delay(step, 1.0) - ReconnectBackoff::Delay(step, 0.0)) + 1);
        return connectingCount() == before + 1;
    }
};

TEST(Reconnect, OnlyEndingsTheServerOrNetworkCausedAreRetried)
{
    struct Case {
        const char* name;
        std::function<void(BotHarness&)> end;
        QString reason;
        bool reconnects;
    };
    const auto answer = [](quint8 id, QByteArray payload) {
        return [=](BotHarness& s) {
            s.connectBot();
            s.server.sendPacket(id, payload);
        };
    };
    const QList<Case> cases = {
        {"the server closes", [](BotHarness& s) { s.connectBot(); s.server.closeClient(); }, "Offline", true},
        {"the connect is refused", [](BotHarness& s) { s.server.stopListening(); s.bot().Connect(); }, "Connection Error #", true},
        {"flooding", answer(Sid::FloodDetected, {}), "Disconnected for flooding!", true},
        {"wrong password", answer(Sid::LogonResponse2, Int32ToBytes(2)), "Password is incorrect!", false},
        {"account missing and cannot be made", [](BotHarness& s) {
             s.server.on(Sid::CreateAccount2, [](TestServer& peer, const QByteArray&) { peer.sendPacket(Sid::CreateAccount2, Int32ToBytes(2)); });
             s.connectBot();
             s.server.sendPacket(Sid::LogonResponse2, Int32ToBytes(1));
         }, "Account contained illegal characters!", false},
        {"CD-key in use", answer(Sid::AuthCheck, Int32ToBytes(0x201)), "Cdkey is in use!", false},
        {"CD-key banned", answer(Sid::AuthCheck, Int32ToBytes(0x202)), "Cdkey is banned!", false},
        {"invalid version byte", answer(Sid::AuthCheck, Int32ToBytes(0xCD)), "Invalid version byte specified!", false},
        {"missing game files", answer(Sid::AuthInfo, GameFiles::AuthInfoReply(0, BotHarness::ServerToken)),
         "Binaries/STAR/StarCraft.exe is missing: put the game's own StarCraft.exe there", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BotHarness s;
        s.makeBot({}, kReconnect);
        c.end(s);
        // The reason's line, then the wait's when there is one.
        const auto settled = [&] { return s.lines.size() >= 2 && s.lines[s.lines.size() - (c.reconnects ? 2 : 1)].text.startsWith(c.reason); };
        ASSERT_TRUE(TestServer::waitFor(settled)) << s.texts().join(" | ").toStdString();
        ASSERT_TRUE(s.waitForClose());
        EXPECT_EQ(s.bot().Reconnect(), c.reconnects);
        const int wait = shownWait(s.lines.last().text);
        if (c.reconnects) {
            EXPECT_GE(wait, 30);
            EXPECT_LE(wait, 70);
            EXPECT_EQ(s.lines.last().color, ColorWhite);
        } else {
            EXPECT_EQ(s.lines.last(), (StatusLine{ColorRed, c.reason})) << "the line says why the bot stays offline";
            EXPECT_EQ(wait, -1);
        }
        const qsizetype before = s.plugin.named("OnConnecting").size();
        s.now += 11 * 60000;
        s.bots.clock().fireDue();
        s.bots.KeepAliveTick();
        EXPECT_EQ(s.plugin.named("OnConnecting").size(), before + (c.reconnects ? 1 : 0));
    }
}

TEST_F(ReconnectTest, WaitsDoubleUntilTheChatIsReachedAndThenStartOver)
{
    clsBot& bot = makeBot({}, kReconnect);
    server.stopListening();
    bot.Connect();
    for (quint32 step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(TestServer::waitFor([&] { return shownWait(bot.StatusText()) > 0; }));
        const int wait = shownWait(bot.StatusText());
        EXPECT_GE(quint32(wait) * 1000, ReconnectBackoff::Delay(step, 0.0));
        EXPECT_LE(quint32(wait), (ReconnectBackoff::Delay(step, 1.0) + 999) / 1000);
        ASSERT_TRUE(reconnectsWithin(step));
    }
    // Back in the chat: the next ending waits 30 to 70 s again.
    TestServer open;
    bot.Config().setServer(open.host().toLatin1());
    ASSERT_TRUE(TestServer::waitFor([&] { return shownWait(bot.StatusText()) > 0; }));
    ASSERT_TRUE(reconnectsWithin(6));
    ASSERT_TRUE(open.waitForPacket(Sid::AuthInfo));
    open.sendPacket(Sid::EnterChat, "Tavrix\0RATS 0 0\0acct\0"_qba);
    ASSERT_TRUE(TestServer::waitFor([&] { return bot.Info().Online; }));
    open.closeClient();
    ASSERT_TRUE(TestServer::waitFor([&] { return shownWait(bot.StatusText()) > 0; }));
    EXPECT_LE(shownWait(bot.StatusText()), 70);
    EXPECT_TRUE(reconnectsWithin(0));
}

TEST_F(ReconnectTest, UserDisconnectCancelsThePendingReconnect)
{
    clsBot& bot = makeBot({}, kReconnect);
    connectBot();
    server.closeClient();
    ASSERT_TRUE(TestServer::waitFor([&] { return shownWait(bot.StatusText()) > 0; }));
    bot.Disconnect();
    EXPECT_EQ(lines.last(), (StatusLine{ColorRed, "Offline"}));
    const int before = connectingCount();
    advance(11 * 60000);
    bots.KeepAliveTick();
    EXPECT_EQ(connectingCount(), before);
}

// A plug-in's text is its note: the status line, the state and the pending wait stay as they
// are, the wait neither starting over nor growing.
TEST_F(ReconnectTest, APlugInsNoteLeavesTheStatusLineAndThePendingReconnect)
{
    clsBot& bot = makeBot({}, kReconnect);
    connectBot();
    server.closeClient();
    ASSERT_TRUE(TestServer::waitFor([&] { return shownWait(bot.StatusText()) > 0; }));
    const StatusLine waiting = lines.last();
    bot.Status(ColorWhite, QStringLiteral("Scripts: loaded default.js"));
    EXPECT_EQ(lines.last(), waiting);
    EXPECT_EQ(notes, (QList<StatusLine>{{ColorWhite, "Scripts: loaded default.js"}}));
    EXPECT_EQ(bot.State(), clsBot::ConnectionState::Waiting);
    EXPECT_TRUE(bot.Reconnect());
    EXPECT_TRUE(reconnectsWithin(0));
}

TEST_F(ReconnectTest, AProxyRefusalIsRetriedOnceAndTheSecondWaitsForTheUser)
{
    TestServer proxy(1080);
    proxy.onRaw([](TestServer& p, const QByteArray&) { p.send(QByteArray::fromHex("005b000000000000")); });
    clsBot& bot = makeBot({{"Proxy", proxy.host().toLatin1() + ":1080"}, {"SocksVer", "4"}}, {{"Proxied", "1"}, {"Reconnect", "1"}});
    bot.Connect();
    ASSERT_TRUE(TestServer::waitFor([&] { return shownWait(bot.StatusText()) > 0; }));
    EXPECT_TRUE(texts().contains("Proxy Rejected!"));
    ASSERT_TRUE(reconnectsWithin(0));
    ASSERT_TRUE(proxy.waitForConnection(2));
    ASSERT_TRUE(TestServer::waitFor([&] { return plugin.named("OnProxyRejected").size() == 2; }));
    EXPECT_EQ(lines.last(), (StatusLine{ColorRed, "Proxy Rejected!"}));
    EXPECT_FALSE(bot.Reconnect());
    // A user's connect gets its retry again.
    bot.Connect();
    ASSERT_TRUE(TestServer::waitFor([&] { return plugin.named("OnProxyRejected").size() == 3; }));
    EXPECT_TRUE(bot.Reconnect());
}

} // namespace
