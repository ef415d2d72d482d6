// The pace of a plug-in's connects: a plug-in that disconnects and connects in a loop reaches the
// server a few times, further apart each time, while the user's own Connect and Disconnect act
// at once. The clock is injected; the bot's timers fire when it moves.

#include "BotHarness.h"
#include "ConnectPace.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectPace, DoublesFromFiveSecondsUpToFiveMinutes)
{
    const QList<quint32> gaps = {5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000};
    for (quint32 step = 0; step < quint32(gaps.size()); ++step)
        EXPECT_EQ(ConnectPace::Gap(step), gaps[step]) << step;
    EXPECT_EQ(ConnectPace::Gap(4000000000u), 300000u);
}

class ConnectPaceTest : public ::testing::Test, protected BotHarness {
protected:
    void advance(qint32 ms)
    {
        now += ms;
        bots.clock().fireDue();
    }
    int connects() const { return int(plugin.named("OnConnecting").size()); }
    // What a script's connect loop does between two moves of the clock.
    void pluginLoop(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            plugin.bot->Disconnect();
            plugin.bot->Connect();
        }
    }
};

TEST_F(ConnectPaceTest, APluginsConnectLoopConnectsFurtherApartEachTime)
{
    clsBot& bot = makeBot();
    bot.Connect();
    ASSERT_EQ(connects(), 1);
    const qsizetype linesBefore = lines.size();
    pluginLoop(1000);
    EXPECT_EQ(connects(), 1);
    // The loop drops the connection and shows the wait once; then it changes nothing.
    EXPECT_EQ(bot.StatusText(), "Connecting in 5 s");
    EXPECT_EQ(lines.mid(linesBefore), (QList<StatusLine>{{tavrix::ColorRed, "Offline"}, {tavrix::ColorWhite, "Connecting in 5 s"}}));
    for (int step = 0; step < 7; ++step) {
        SCOPED_TRACE(step);
        const qint32 gap = qint32(ConnectPace::Gap(quint32(step)));
        advance(gap - 1);
        pluginLoop(10);
        EXPECT_EQ(connects(), 1 + step);
        advance(1);
        EXPECT_EQ(connects(), 2 + step);
        pluginLoop(10);
    }
}

TEST_F(ConnectPaceTest, TheUsersConnectAndDisconnectActAtOnceAndStartThePaceOver)
{
    clsBot& bot = makeBot();
    bot.Connect();
    plugin.bot->Connect();
    EXPECT_EQ(bot.StatusText(), "Connecting in 5 s");
    advance(5000);
    ASSERT_EQ(connects(), 2);
    plugin.bot->Connect();
    EXPECT_EQ(bot.StatusText(), "Connecting in 10 s");
    // The user's Disconnect cancels the plug-in's waiting connect.
    bot.Disconnect();
    advance(60000);
    EXPECT_EQ(connects(), 2);
    // The user's Connect goes at once, and the plug-in's next wait is the first again.
    bot.Connect();
    EXPECT_EQ(connects(), 3);
    plugin.bot->Connect();
    EXPECT_EQ(bot.StatusText(), "Connecting in 5 s");
    advance(5000);
    EXPECT_EQ(connects(), 4);
    // After a quiet spell a plug-in's connect goes at once and the pace starts over.
    advance(qint32(ConnectPace::Quiet));
    plugin.bot->Connect();
    EXPECT_EQ(connects(), 5);
    plugin.bot->Connect();
    EXPECT_EQ(bot.StatusText(), "Connecting in 5 s");
}

} // namespace
