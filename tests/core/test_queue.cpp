// The send queue: lines split and costed as the server counts them, paced strictly under its
// flood rule, kept in order, bounded, and emptied with the connection. Then the same queue in
// a bot, against the scripted server holding chat to the rule on the injected clock, the
// server's flood warning, and the bound on what a bot hands a server that reads nothing.

#include "BotHarness.h"
#include "Eid.h"
#include "FloodRule.h"
#include "SendQueue.h"
#include "Sid.h"
#include "clsPacketReader.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

using namespace tavrix;

namespace {

constexpr SendQueue::Rule kRule; // the server's stock rule: 5 units in 5 s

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
        {"five 40-byte words in 160", (QList<QByteArray>(5, word40)).join(' '), 160,
         {QList<QByteArray>(3, word40).join(' '), QList<QByteArray>(2, word40).join(' ')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QByteArray> lines = SendQueue::Split(c.text, c.max);
        EXPECT_EQ(lines, c.lines);
        for (const QByteArray& line : lines)
            EXPECT_LE(line.size(), c.max);
    }
    // The server refuses a line whose units reach its number even in an empty window, so a
    // line may cost one unit less: 160 bytes under the stock rule, and never less than 40.
    EXPECT_EQ(SendQueue::LineBytes(kRule), 160);
    EXPECT_EQ(SendQueue::LineBytes({2, 5000}), 40);
    EXPECT_EQ(SendQueue::LineBytes({1, 5000}), 40);
    EXPECT_EQ(SendQueue::LineBytes({100, 5000}), SendQueue::MaxLineBytes);
}

// Lines of every size, sent as fast as the queue lets them, reach the server after random
// delays on the way and at a random moment of its whole-second clock: the server never
// refuses one, and nothing is reordered or lost.
TEST(SendQueue, KeepsUnderTheServersRuleInOrderAndWithoutLoss)
{
    QRandomGenerator random(18);
    qint64 now = 1000;
    qint64 serverNow = 0;
    const qint64 phase = random.bounded(1000);
    FloodRule server([&] { return serverNow; });
    SendQueue queue;
    QList<QByteArray> texts;
    for (int i = 0; i < 300; ++i) {
        QByteArray text = QByteArray::number(i) + ' ' + QByteArray(random.bounded(1, 260), 'x');
        texts.append(text);
        ASSERT_TRUE(queue.Add(text, kRule));
    }
    QByteArray expected;
    for (const QByteArray& text : texts)
        expected += text;
    while (!queue.isEmpty()) {
        while (const auto line = queue.TakeDue(qint32(now), kRule)) {
            ASSERT_LE(line->size(), SendQueue::MaxLineBytes);
            // A connection keeps its order: a line never overtakes the one before it.
            serverNow = qMax(serverNow, now + phase + random.bounded(900));
            EXPECT_EQ(server.arrive(*line), FloodRule::Passed) << "at " << now;
        }
        if (queue.isEmpty())
            break;
        const quint32 wait = queue.Wait(qint32(now), kRule);
        ASSERT_GT(wait, 0u);
        now += wait;
    }
    // Lines split at a blank lose it: compare without blanks.
    EXPECT_EQ(server.passed().join().replace(' ', ""), expected.replace(' ', ""));
    EXPECT_EQ(server.warnings(), 0);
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

// The server as it counts: the new line's units join the window before the verdict, a sum
// that reaches 5 refuses and 10 disconnects, refused lines count, and time runs in whole
// seconds of the server's clock.
TEST(FloodRule, CountsAsTheServerDoes)
{
    struct Arrival {
        qint64 at;
        qsizetype bytes;
        FloodRule::Verdict verdict;
    };
    using V = FloodRule::Verdict;
    struct Case {
        const char* name;
        QList<Arrival> arrivals;
    };
    const auto burst = [](qint64 at, int count, V last) {
        QList<Arrival> out(count - 1, {at, 40, FloodRule::Passed});
        out.append({at, 40, last});
        return out;
    };
    const QList<Case> cases = {
        {"the fifth unit in a window is refused", burst(0, 5, FloodRule::Refused)},
        {"refused lines count: the tenth unit disconnects",
         burst(0, 4, FloodRule::Passed) + QList<Arrival>(5, {0, 40, FloodRule::Refused}) + QList<Arrival>{{0, 40, FloodRule::Disconnected}}},
        {"a line counts until the server's second reaches its own plus five",
         burst(999, 4, FloodRule::Passed) + QList<Arrival>{{4999, 1, FloodRule::Refused}, {5000, 1, FloodRule::Passed}}},
        {"lines of a window leave it together, whatever their milliseconds",
         QList<Arrival>{{0, 1, FloodRule::Passed}, {900, 1, FloodRule::Passed}, {1000, 1, FloodRule::Passed}, {1000, 1, FloodRule::Passed},
                        {5999, 1, FloodRule::Passed}, {5999, 1, FloodRule::Passed}, {5999, 1, FloodRule::Refused}}},
        {"a line of 200 bytes costs all 5 units, even in an empty window", {{0, 200, FloodRule::Refused}}},
        {"a line of 160 bytes costs 4 and passes", {{0, 160, FloodRule::Passed}, {0, 0, FloodRule::Refused}}},
        {"a line over 200 bytes is refused for its length and not counted",
         {{0, 201, FloodRule::TooLong}, {0, 160, FloodRule::Passed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        FloodRule rule([&] { return now; });
        QList<V> verdicts;
        QList<V> expected;
        for (const Arrival& a : c.arrivals) {
            now = a.at;
            verdicts.append(rule.arrive(QByteArray(a.bytes, 'x')));
            expected.append(a.verdict);
        }
        EXPECT_EQ(verdicts, expected);
    }
    EXPECT_EQ(FloodRule::FastestMs(100), 24 * 5000) << "four lines a window, 25 windows";
}

// A line of exactly 40 bytes, one unit, numbered.
QByteArray line40(int i)
{
    const QByteArray head = "line " + QByteArray::number(i).rightJustified(3, '0') + ' ';
    return head + QByteArray(40 - head.size(), 'x');
}

QList<QByteArray> lines40(int from, int to)
{
    QList<QByteArray> out;
    for (int i = from; i < to; ++i)
        out.append(line40(i));
    return out;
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
        QObject::connect(&b, &clsBot::floodWarning, [this] { ++floodWarnings; });
        connectBot();
        enterChat();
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

    // How often a status line beginning so came up, its note's changes aside.
    int appearances(const QString& prefix) const
    {
        int count = 0;
        for (qsizetype i = 0; i < lines.size(); ++i)
            count += lines[i].text.startsWith(prefix) && (i == 0 || !lines[i - 1].text.startsWith(prefix)) ? 1 : 0;
        return count;
    }

    // The server's clock runs with the bot's, at an odd moment of its second.
    std::shared_ptr<FloodRule> rule = std::make_shared<FloodRule>([this] { return qint64(now) + 737; });
    int floodWarnings = 0;
};

TEST_F(QueueTest, WithoutTheQueueTenLinesAtOnceGetTheBotDisconnected)
{
    clsBot& b = chattingBot({});
    sendLines(b, 10);
    ASSERT_TRUE(waitForStatus(StatusLine{ColorRed, "Offline"}));
    EXPECT_EQ(rule->passed(), lines40(0, 4));
    EXPECT_EQ(rule->warnings(), 6);
    EXPECT_EQ(rule->disconnects(), 1);
    EXPECT_FALSE(b.SocketConnected());
    // Every warning reached the plug-in and was counted; without the queue nothing waits.
    EXPECT_EQ(plugin.named("OnError").size(), 6);
    EXPECT_EQ(floodWarnings, 6);
    EXPECT_EQ(appearances("Flood warning"), 0);
}

// A burst of 20 lines reaches the server with its stock quota whole, in order and without a
// warning: four lines a window, each window a second longer than the server's.
TEST_F(QueueTest, ABurstReachesTheServerWholeInOrderWithoutAWarning)
{
    clsBot& b = chattingBot({{"Queue", "1"}});
    sendLines(b, 20);
    // Every line is the plug-in's at once; the server has the first four.
    EXPECT_EQ(plugin.named("OnSendText").size(), 20);
    sync();
    EXPECT_EQ(chatLines(), lines40(0, 4));
    EXPECT_EQ(b.StatusText(), "SID_ENTERCHAT Response! - 16 lines queued");
    // Other packets never wait behind the chat.
    b.JoinChannel(2, "Elsewhere");
    bots.KeepAliveTick();
    sync();
    EXPECT_EQ(server.packetIds().mid(4), (QList<quint8>{Sid::JoinChannel, Sid::Null}));

    advance(5999);
    sync();
    EXPECT_EQ(chatLines().size(), 4) << "the window is not over yet";
    advance(1);
    sync();
    EXPECT_EQ(chatLines(), lines40(0, 8));
    EXPECT_EQ(b.StatusText(), "SID_ENTERCHAT Response! - 12 lines queued");
    for (int window = 0; window < 3; ++window) {
        advance(6000);
        sync();
    }
    EXPECT_EQ(chatLines(), lines40(0, 20));
    EXPECT_EQ(rule->passed(), lines40(0, 20));
    EXPECT_EQ(rule->warnings(), 0);
    EXPECT_EQ(b.StatusText(), "SID_ENTERCHAT Response!");
    EXPECT_TRUE(b.SocketConnected());
}

TEST_F(QueueTest, TheRuleIsTheProfilesAndLongLinesAreSplit)
{
    clsBot& b = chattingBot({{"Queue", "1"}, {"QueueLines", "3"}, {"QueueSeconds", "1"}});
    QByteArray text = QByteArray(50, 'a') + ' ' + QByteArray(50, 'b');
    b.SendText(text);
    sync();
    // Two units a line at most: 80 bytes, cut at the blank; the second waits for the window.
    EXPECT_EQ(chatLines(), (QList<QByteArray>{QByteArray(50, 'a')}));
    advance(1999);
    sync();
    EXPECT_EQ(chatLines().size(), 1);
    advance(1);
    sync();
    EXPECT_EQ(chatLines(), (QList<QByteArray>{QByteArray(50, 'a'), QByteArray(50, 'b')}));
    EXPECT_EQ(plugin.named("OnSendText"), QStringList{"OnSendText(" + QString::fromLatin1(text) + ")"});
}

// The server's warning, as an error or an information event: the queue holds a whole window
// from it, says that a line may be lost, and sends nothing again. Without the queue the
// warning is only counted.
TEST_F(QueueTest, TheServersWarningHoldsTheQueueForAWholeWindow)
{
    clsBot& b = makeBot({}, {{"Queue", "1"}});
    QObject::connect(&b, &clsBot::floodWarning, [this] { ++floodWarnings; });
    const auto warn = [this](qint32 event) { server.sendPacket(Sid::ChatEvent, ServerScripts::ChatEvent(event, 0, 0, {}, FloodRule::QuotaText)); };
    for (const qint32 event : {qint32(Eid::Error), qint32(Eid::Info)}) {
        SCOPED_TRACE(event);
        connectBot();
        enterChat();
        floodWarnings = 0;
        sendLines(b, 6);
        advance(3000);
        warn(event);
        ASSERT_TRUE(waitForStatus(StatusLine{
            ColorRed, "Flood warning from the server: a line may not have arrived; the queue waits 6 s - 2 lines queued"}));
        EXPECT_EQ(floodWarnings, 1);
        // Without the warning the two lines would leave 6 s after the first four.
        advance(5999);
        sync();
        EXPECT_EQ(chatLines(), lines40(0, 4));
        advance(1);
        sync();
        EXPECT_EQ(chatLines(), lines40(0, 6)) << "each line once";
    }

    b.WriteSetting("Options", "Queue", "0");
    connectBot();
    enterChat();
    floodWarnings = 0;
    warn(Eid::Error);
    sync();
    EXPECT_EQ(floodWarnings, 1);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(QueueTest, ADisconnectEmptiesTheQueueAndSaysWhatWasNotSent)
{
    clsBot& b = chattingBot({{"Queue", "1"}});
    sendLines(b, 8);
    b.Disconnect();
    EXPECT_EQ(lines.last(), (StatusLine{ColorRed, "Offline - 4 lines not sent"}));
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

// A plug-in that sends without end into a full queue gets one red line for the whole burst,
// and once the queue has drained the bot's status line is back; what the queue took still
// reaches the server whole, under its rule.
TEST_F(QueueTest, AFullQueueSaysSoOncePerBurst)
{
    clsBot& b = chattingBot({{"Queue", "1"}});
    const int taken = int(SendQueue::Capacity) + 4;
    sendLines(b, taken + 500);
    sync();
    EXPECT_EQ(b.QueuedLines(), SendQueue::Capacity);
    EXPECT_EQ(plugin.named("OnSendText").size(), taken) << "a refused line is not the plug-in's news";
    const QString full = "Send queue full (1000 lines): lines are refused until it has drained!";
    EXPECT_EQ(appearances(full), 1);
    EXPECT_EQ(lines.last(), (StatusLine{ColorRed, full + " - 1000 lines queued"}));

    while (b.QueuedLines() > 0) {
        advance(6000);
        sync();
    }
    EXPECT_EQ(appearances(full), 1);
    EXPECT_EQ(lines.last(), (StatusLine{ColorWhite, "SID_ENTERCHAT Response!"}));
    EXPECT_EQ(rule->passed(), lines40(0, taken));
    EXPECT_EQ(rule->warnings(), 0);
    // The next burst is news again.
    sendLines(b, taken + 1);
    EXPECT_EQ(appearances(full), 2);
}

// Without the queue, a plug-in that keeps sending to a server that reads nothing fills the
// socket only up to its bound: one red line, then nothing more goes until the server has
// taken everything waiting, and the status line is back. What went arrives whole.
TEST(SendBuffer, AServerThatReadsNothingIsHandedNoMoreThanTheBound)
{
    BotHarness s;
    clsBot& b = s.makeBot();
    s.connectBot();
    s.enterChat();
    int sent = 0;
    QObject::connect(&b, &clsBot::chatLine, [&sent](bool outgoing) { sent += outgoing ? 1 : 0; });
    auto* socket = b.findChild<QTcpSocket*>();
    // Small system buffers fill at once, so the socket's own buffer is what the bound holds.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    const QString full = "The server reads nothing (64 KB waiting to go): nothing is sent until it reads again!";
    const auto fullLines = [&] { return s.texts().filter(full).size(); };
    // A pass of the event loop hands the system 100 lines.
    QByteArray text(200, 'z');
    const auto sendPass = [&] {
        for (int i = 0; i < 100; ++i)
            b.SendText(text);
        QCoreApplication::processEvents();
        s.plugin.events.clear();
        s.timeline.clear();
    };
    s.server.holdReading(true);
    for (int pass = 0; pass < 1000 && fullLines() == 0; ++pass)
        sendPass();
    ASSERT_EQ(fullLines(), 1);
    EXPECT_EQ(s.lines.last().color, ColorRed);
    for (int pass = 0; pass < 200; ++pass) {
        sendPass();
        ASSERT_LE(socket->bytesToWrite(), clsBot::SendBufferLimit + 4 + text.size() + 1);
    }
    EXPECT_EQ(fullLines(), 1);
    EXPECT_TRUE(b.SocketConnected());

    s.server.holdReading(false);
    ASSERT_TRUE(s.waitForStatus(StatusLine{ColorWhite, "SID_ENTERCHAT Response!"}));
    QByteArray after = "after";
    b.SendText(after);
    const auto chat = [&] { return s.payloads(Sid::ChatCommand); };
    ASSERT_TRUE(TestServer::waitFor([&] { return chat().size() == sent; }, 30000)) << chat().size() << " of " << sent;
    const QList<QByteArray> arrived = chat();
    EXPECT_EQ(arrived.count(text + '\0'), sent - 1);
    EXPECT_EQ(arrived.last(), QByteArray("after", 6));
}

} // namespace
