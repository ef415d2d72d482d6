// The send queue: lines split and costed as the server counts them, paced so the flood rule
// never fires, kept in order, bounded, and emptied with the connection. Then the same queue
// in a bot, against the scripted server holding it to the rule on the injected clock.

#include "BotHarness.h"
#include "Eid.h"
#include "FloodRule.h"
#include "SendQueue.h"
#include "Sid.h"
#include "clsPacketReader.h"

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

using namespace tavrix;

namespace {

constexpr SendQueue::Rule kRule; // 5 units in 5 s

TEST(SendQueue, CostsAndSplitsAsTheServerCounts)
{
    EXPECT_EQ(SendQueue::Cost(0), 1);
    EXPECT_EQ(SendQueue::Cost(40), 1);
    EXPECT_EQ(SendQueue::Cost(41), 2);
    EXPECT_EQ(SendQueue::Cost(200), 5);

    struct Case {
        const char* name;
        QByteArray text;
        qsizetype max;
        QList<QByteArray> lines;
    };
    const QByteArray word40(40, 'w');
    const QList<Case> cases = {
        {"fits", "hello world", 200, {"hello world"}},
        {"empty", "", 200, {""}},
        {"exactly the maximum", QByteArray(200, 'a'), 200, {QByteArray(200, 'a')}},
        {"at the last blank that fits", "aaaa bbbb cccc", 9, {"aaaa bbbb", "cccc"}},
        {"blank right after the maximum", "aaaa bbbb cccc", 4, {"aaaa", "bbbb", "cccc"}},
        {"a word longer than a line is cut", QByteArray(25, 'x'), 10, {QByteArray(10, 'x'), QByteArray(10, 'x'), QByteArray(5, 'x')}},
        // "é" is two bytes: the cut goes before it, never through it.
        {"never inside a UTF-8 character", "abcdefghi\xC3\xA9z", 10, {"abcdefghi", "\xC3\xA9z"}},
        {"five 40-byte words in 200", (QList<QByteArray>(6, word40)).join(' '), 200,
         {QList<QByteArray>(4, word40).join(' '), QList<QByteArray>(2, word40).join(' ')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QByteArray> lines = SendQueue::Split(c.text, c.max);
        EXPECT_EQ(lines, c.lines);
        for (const QByteArray& line : lines)
            EXPECT_LE(line.size(), c.max);
    }
    // A rule of one unit a window keeps every line to one unit.
    EXPECT_EQ(SendQueue::LineBytes({1, 5000}), 40);
    EXPECT_EQ(SendQueue::LineBytes(kRule), 200);
}

// Lines of every size, sent as fast as the queue lets them: the server's rule never warns,
// and nothing is reordered or lost.
TEST(SendQueue, KeepsTheFloodRuleInOrderAndWithoutLoss)
{
    QRandomGenerator random(18);
    qint64 now = 1000;
    FloodRule server([&] { return now; });
    SendQueue queue;
    QList<QByteArray> texts;
    for (int i = 0; i < 300; ++i) {
        QByteArray text = QByteArray::number(i) + ' ' + QByteArray(random.bounded(1, 260), 'x');
        texts.append(text);
        ASSERT_TRUE(queue.Add(text, kRule));
    }
    QByteArray arrived;
    QByteArray expected;
    for (const QByteArray& text : texts)
        expected += text;
    while (!queue.isEmpty()) {
        while (const auto line = queue.TakeDue(qint32(now), kRule)) {
            ASSERT_LE(line->size(), SendQueue::MaxLineBytes);
            EXPECT_EQ(server.arrive(line->size()), FloodRule::Fine) << "at " << now;
            // Lines split at a blank lose it: compare without blanks.
            arrived += QByteArray(*line).replace(' ', "");
        }
        if (queue.isEmpty())
            break;
        const quint32 wait = queue.Wait(qint32(now), kRule);
        ASSERT_GT(wait, 0u);
        now += wait;
    }
    EXPECT_EQ(arrived, expected.replace(' ', ""));
}

TEST(SendQueue, RefusesWholeTextsBeyondItsBound)
{
    SendQueue queue;
    for (qsizetype i = 0; i < SendQueue::Capacity - 1; ++i)
        ASSERT_TRUE(queue.Add("line", kRule));
    // Two lines' worth does not fit in the one place left: nothing of it is taken.
    EXPECT_FALSE(queue.Add(QByteArray(150, 'a') + ' ' + QByteArray(150, 'b'), kRule));
    EXPECT_EQ(queue.size(), SendQueue::Capacity - 1);
    EXPECT_TRUE(queue.Add("last", kRule));
    EXPECT_FALSE(queue.Add("one too many", kRule));
    EXPECT_EQ(queue.Clear(), SendQueue::Capacity);
    EXPECT_TRUE(queue.isEmpty());
}

TEST(FloodRule, WarnsAboveFiveUnitsAndFloodsAtTen)
{
    qint64 now = 0;
    FloodRule rule([&] { return now; });
    QList<FloodRule::Verdict> verdicts;
    for (int i = 0; i < 10; ++i)
        verdicts.append(rule.arrive(40));
    EXPECT_EQ(verdicts, (QList<FloodRule::Verdict>{FloodRule::Fine, FloodRule::Fine, FloodRule::Fine, FloodRule::Fine, FloodRule::Fine,
                                                    FloodRule::Warning, FloodRule::Warning, FloodRule::Warning, FloodRule::Warning, FloodRule::Flood}));
    now = 5000; // every earlier line has left the window
    EXPECT_EQ(rule.arrive(200), FloodRule::Fine);
    EXPECT_EQ(rule.arrive(1), FloodRule::Warning) << "a 200-byte line costs 5 units";
}

QByteArray line40(int i)
{
    return QByteArray("line ") + QByteArray::number(i).rightJustified(3, '0') + ' ' + QByteArray(31, 'x');
}

class QueueTest : public ::testing::Test, protected BotHarness {
protected:
    void SetUp() override
    {
        ServerScripts::EnforceFloodRule(server, rule);
    }

    // In the chat on a connection the flood rule watches, with the queue as the options say.
    clsBot& chattingBot(const TempHome::Settings& options)
    {
        clsBot& b = makeBot({}, options);
        connectBot();
        server.sendPacket(Sid::EnterChat, "Tavrix\0RATS 0 0\0acct\0"_qba);
        sync();
        server.clearReceived();
        plugin.events.clear();
        lines.clear();
        return b;
    }

    void sendLines(clsBot& b, int count)
    {
        for (int i = 0; i < count; ++i) {
            QByteArray text = line40(i);
            b.SendText(text);
        }
    }

    QList<QByteArray> chatLines() const
    {
        QList<QByteArray> out;
        for (const QByteArray& payload : payloads(Sid::ChatCommand))
            out.append(clsPacketReader(payload).GetCString());
        return out;
    }

    void advance(qint32 ms)
    {
        now += ms;
        bots.clock().fireDue();
    }

    std::shared_ptr<FloodRule> rule = std::make_shared<FloodRule>([this] { return qint64(now); });
};

TEST_F(QueueTest, WithoutTheQueueTenLinesAtOnceGetTheBotDisconnected)
{
    clsBot& b = chattingBot({});
    sendLines(b, 10);
    ASSERT_TRUE(waitForStatus("Disconnected for flooding!"));
    EXPECT_EQ(rule->warnings(), 4);
    EXPECT_EQ(rule->floods(), 1);
    EXPECT_FALSE(b.SocketConnected());
}

TEST_F(QueueTest, LinesLeaveAtTheRulesPaceInOrderAndTheStatusLineCountsThem)
{
    clsBot& b = chattingBot({{"Queue", "1"}});
    sendLines(b, 12);
    // Every line is the plug-in's at once; the server has the first five.
    EXPECT_EQ(plugin.named("OnSendText").size(), 12);
    sync();
    EXPECT_EQ(chatLines().size(), 5);
    EXPECT_EQ(b.StatusText(), "SID_ENTERCHAT Response! - 7 lines queued");
    // Other packets never wait behind the chat.
    b.JoinChannel(2, "Elsewhere");
    bots.KeepAliveTick();
    sync();
    EXPECT_EQ(server.packetIds().mid(5), (QList<quint8>{Sid::JoinChannel, Sid::Null}));

    advance(5000);
    sync();
    EXPECT_EQ(chatLines().size(), 5) << "the window is not over yet";
    advance(100);
    sync();
    EXPECT_EQ(chatLines().size(), 10);
    EXPECT_EQ(b.StatusText(), "SID_ENTERCHAT Response! - 2 lines queued");
    advance(5100);
    sync();
    QList<QByteArray> expected;
    for (int i = 0; i < 12; ++i)
        expected.append(line40(i));
    EXPECT_EQ(chatLines(), expected);
    EXPECT_EQ(b.StatusText(), "SID_ENTERCHAT Response!");
    EXPECT_EQ(rule->warnings(), 0);
    EXPECT_TRUE(b.SocketConnected());
}

TEST_F(QueueTest, TheRuleIsTheProfilesAndLongLinesAreSplit)
{
    clsBot& b = chattingBot({{"Queue", "1"}, {"QueueLines", "2"}, {"QueueSeconds", "1"}});
    QByteArray text = QByteArray(50, 'a') + ' ' + QByteArray(50, 'b');
    b.SendText(text);
    sync();
    // Two units a line at most: 80 bytes, cut at the blank; the second waits for the window.
    EXPECT_EQ(chatLines(), (QList<QByteArray>{QByteArray(50, 'a')}));
    advance(1019);
    sync();
    EXPECT_EQ(chatLines().size(), 1);
    advance(1);
    sync();
    EXPECT_EQ(chatLines(), (QList<QByteArray>{QByteArray(50, 'a'), QByteArray(50, 'b')}));
    EXPECT_EQ(plugin.named("OnSendText"), QStringList{"OnSendText(" + QString::fromLatin1(text) + ")"});
}

TEST_F(QueueTest, ADisconnectEmptiesTheQueueAndSaysWhatWasNotSent)
{
    clsBot& b = chattingBot({{"Queue", "1"}});
    sendLines(b, 8);
    b.Disconnect();
    EXPECT_EQ(lines.last(), (StatusLine{ColorRed, "Offline - 3 lines not sent"}));
    advance(60000);
    EXPECT_EQ(b.QueuedLines(), 0);
    // Nothing of the old queue reaches the next connection, and the note goes with the connect.
    b.Connect();
    EXPECT_EQ(b.StatusText(), "Connecting..");
    ASSERT_TRUE(server.waitForConnection(2));
    advance(60000);
    ASSERT_TRUE(server.waitForPacket(Sid::AuthInfo));
    sync();
    EXPECT_TRUE(payloads(Sid::ChatCommand).isEmpty());
}

TEST_F(QueueTest, AFullQueueRefusesTheLineWithAStatusLine)
{
    clsBot& b = chattingBot({{"Queue", "1"}});
    sendLines(b, int(SendQueue::Capacity) + 5);
    EXPECT_EQ(b.QueuedLines(), SendQueue::Capacity);
    QByteArray extra = "refused";
    plugin.events.clear();
    b.SendText(extra);
    EXPECT_EQ(lines.last(), (StatusLine{ColorRed, "Send queue full (1000 lines): line not sent! - 1000 lines queued"}));
    EXPECT_TRUE(plugin.named("OnSendText").isEmpty());
    EXPECT_EQ(b.QueuedLines(), SendQueue::Capacity);
}

} // namespace
