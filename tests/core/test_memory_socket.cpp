// The in-memory connection the fuzz rigs use, held against a real one: the same server bytes,
// the same close, the same profile and clock give the same plug-in events, status lines and
// bytes sent. What the rigs find therefore holds for the program on a network.

#include "BotHarness.h"
#include "MemorySocket.h"
#include "Sid.h"
#include "clsPacketWriter.h"

#include <gtest/gtest.h>

namespace {

class MemorySocketTest : public ::testing::Test, protected BotHarness {};

QByteArray chatEvent(qint32 event, qint32 flags, const QByteArray& user, const QByteArray& text)
{
    clsPacketWriter w;
    w.InsertInt32(event).InsertInt32(flags).InsertInt32(32).InsertInt32(0).InsertInt32(0).InsertInt32(0)
        .InsertCString(user).InsertCString(text);
    return TestServer::packet(Sid::ChatEvent, w.buffer);
}

// A server's side of a short stay in the chat, packed the way a server packs it.
QByteArray ServerStream()
{
    return TestServer::packet(Sid::Ping, QByteArray::fromHex("78563412"))
        + TestServer::packet(Sid::EnterChat, QByteArrayLiteral("Tavrix\0PX3W\0Tavrix\0"))
        + chatEvent(7, 0, "Tavrix", "Op Tavrix") + chatEvent(1, 0x10, "Tavrix", "RATS 0 0 0 0 0")
        + chatEvent(2, 0, "Visitor", "PXES 1 2 3") + chatEvent(5, 0, "Visitor", "hello there")
        + QByteArray::fromHex("ff0f1400");
}

} // namespace

TEST_F(MemorySocketTest, BotSeesAndSendsTheSameAsOverLoopback)
{
    clsBot& real = makeBot({}, {{"SendPing", "1"}, {"ReplyPing", "1"}, {"Caching", "1"}});
    const QByteArray stream = ServerStream();
    const qsizetype framed = stream.size() - 4;
    timeline.clear();
    real.Connect();
    ASSERT_TRUE(server.waitForPacket(Sid::Ping));
    server.send(stream.first(framed));
    ASSERT_TRUE(TestServer::waitFor([&] { return plugin.named("OnUserTalk").size() == 1; }));
    server.send(stream.sliced(framed));
    ASSERT_TRUE(waitUntilRead());
    server.closeClient();
    ASSERT_TRUE(TestServer::waitFor([&] { return !real.SocketConnected(); }));
    const QStringList realTimeline = timeline;
    const QByteArray realSent = server.received();

    auto* socket = new MemorySocket;
    clsBot memory(nullptr, socket);
    memory.setHome(home.path());
    memory.setClock(&bots.clock());
    memory.setProfile(QStringLiteral("main"));
    memory.setFile(profile);
    memory.setIndex(1);
    RecordingPlugin seen;
    QStringList memoryTimeline;
    seen.onEvent = [&](const QString&) { memoryTimeline.append(seen.events.last()); };
    QObject::connect(&memory, &clsBot::statusChanged, [&](qint16, qint32 color, const QString& text) {
        memoryTimeline.append(QStringLiteral("Status(%1,%2)").arg(color).arg(text));
    });
    memory.AttachInterface(&seen, QStringLiteral("Recorder"));
    memoryTimeline.clear();
    memory.Connect();
    ASSERT_TRUE(socket->connecting());
    EXPECT_EQ(socket->host(), server.host());
    EXPECT_EQ(socket->port(), clsBot::BattleNetPort);
    socket->accept();
    socket->deliver(stream.first(framed));
    socket->deliver(stream.sliced(framed));
    socket->peerClose();
    memory.Cleanup();

    EXPECT_EQ(socket->takeWritten(), realSent);
    EXPECT_EQ(memoryTimeline.mid(0, realTimeline.size()), realTimeline);
}

TEST(MemorySocket, StatesAndSignalsFollowATcpSocket)
{
    MemorySocket socket;
    QStringList seen;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { seen << "connected"; });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { seen << "read " + socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { seen << "disconnected"; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) { seen << QString::number(e); });

    socket.deliver("before connecting");
    socket.connectToHost(QStringLiteral("127.0.0.1"), 6112);
    EXPECT_EQ(socket.write("early"), -1);
    socket.accept();
    EXPECT_EQ(socket.write("hi"), 2);
    socket.deliver("one");
    socket.deliver("two");
    socket.abort();
    socket.deliver("after the end");
    socket.connectToHost(QStringLiteral("127.0.0.1"), 1080);
    socket.refuse(QAbstractSocket::ConnectionRefusedError, QStringLiteral("Connection refused"));
    socket.connectToHost(QStringLiteral("127.0.0.1"), 1080);
    socket.accept();
    socket.peerClose();

    EXPECT_EQ(seen, (QStringList{"connected", "read one", "read two", "disconnected", "0", "connected", "1", "disconnected"}));
    EXPECT_EQ(socket.takeWritten(), QByteArray("hi"));
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
}
