// SOCKS4 and SOCKS5: through a real danted to the scripted server, and every kind of reply
// from a scripted fake proxy, with the exact bytes on the wire. Time is injected.

#include "BotHarness.h"
#include "DanteServer.h"
#include "Sid.h"
#include "SocksHandshake.h"
#include "clsPacketWriter.h"
#include "modWinsock.h"

#include <gtest/gtest.h>

using namespace tavrix;

// Runs a bot's proxied connection against two kinds of peer, and tests the parts beneath it alone.
// DantedTest goes through a real proxy process once per SOCKS version. ProxyTest plays the proxy
// itself: connectThroughFake loads the queued answers, clears the logs and connects, then
// proxyReceived compares the whole byte stream. The last tests call SocksHandshake and modWinsock
// without a bot. The socket tests share the harness's event log, timeline and injected clock, so
// the logs have to be cleared before each connection whose events are counted.
void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << bytes.toHex(' ').constData(); }

namespace {

// The SOCKS4 request for 192.0.2.7:6112, anonymous.
const QByteArray Socks4Request = bytes("040117e0c0000207") + QByteArrayLiteral("anonymous\0");
// Version 5, one method offered, method 0 (no authentication).
const QByteArray Socks5Greeting = bytes("050100");
const QByteArray Socks5Request = bytes("05010001c000020717e0");
// Eight bytes: a zero, the code 0x5a = 90 for granted, then port and address.
const QByteArray Socks4Grant = bytes("005a17e0c0000207");

// What a direct connection sends first: the protocol byte and SID_AUTH_INFO. Every proxied
// connection must carry exactly these bytes once the proxy has granted it.
QByteArray DirectLogonBytes()
{
    // The lambda runs on the first call only, with a harness of its own, and later calls return
    // the stored bytes. What is recorded there is the yardstick for every later comparison in the
    // process, so the wait for SID_AUTH_INFO must come before received() is read.
    static const QByteArray recorded = [] {
        BotHarness direct;
        direct.makeBot().Connect();
        EXPECT_TRUE(direct.server.waitForPacket(Sid::AuthInfo));
        return direct.server.received();
    }();
    return recorded;
}

// The timeline with the plug-in's events by name alone.
QStringList eventNames(const QStringList& timeline)
{
    // Status entries keep their arguments because colour and text are part of what is compared.
    // Other entries are cut at the first bracket: "OnProxyRejected(91)" becomes "OnProxyRejected".
    QStringList out;
    for (const QString& entry : timeline)
        out.append(entry.startsWith("Status(") ? entry : entry.section('(', 0, 0));
    return out;
}

// Adds a second scripted server, in the proxy's role, to the harness. A bot built by fakeProxyBot
// talks to this one alone, so the logon bytes that follow a grant also arrive here and not at
// server.
class ProxyTest : public ::testing::Test, protected BotHarness {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, which could only time out without a listener
        // on the port.
        ASSERT_TRUE(proxy.isListening());
        // Each arrival takes one answer from the queue, whatever the arrival contains. With the
        // queue empty the proxy stays silent, which lets a test send its replies by hand. The
        // queue should hold no more answers than the handshake has requests, since the logon bytes
        // after a grant would draw the next one.
        proxy.onRaw([this](TestServer& s, const QByteArray&) {
            if (!replies.isEmpty())
                s.send(replies.takeFirst());
        });
    }

    // One proxied profile; Server defaults to the address the request tables use.
    clsBot& proxiedBot(qint16 socksVer, const QByteArray& proxySetting, const QByteArray& serverSetting = "192.0.2.7")
    {
        // The proxy address and version are configuration values, while Proxied is an option that
        // is set separately.
        return makeBot({{"Server", serverSetting}, {"Proxy", proxySetting}, {"SocksVer", QByteArray::number(socksVer)}}, {{"Proxied", "1"}});
    }

    // The port must be the one the proxy member listens on.
    clsBot& fakeProxyBot(qint16 socksVer) { return proxiedBot(socksVer, proxy.host().toLatin1() + ":1080"); }

    // Connects afresh with the fake proxy answering each arrival with the next of these, and
    // waits until the proxy has the new connection (so received() is the new one's).
    [[nodiscard]] bool connectThroughFake(clsBot& bot, const QList<QByteArray>& answers)
    {
        // The answers have to be in place before Connect, because the first request may arrive as
        // soon as the event loop runs. The logs are cleared before it too, so they include the
        // events with which Connect closes the previous connection.
        replies = answers;
        plugin.events.clear();
        timeline.clear();
        // The count runs over the whole test, so the new connection is recognised as one more than
        // before, not as a fixed number.
        const int before = proxy.connections();
        bot.Connect();
        return proxy.waitForConnection(before + 1);
    }

    // Waits for the length first and then compares everything, so wrong content of sufficient
    // length fails at once instead of running into the timeout. Surplus bytes that have arrived by
    // then fail the comparison as well.
    bool proxyReceived(const QByteArray& expected)
    {
        return TestServer::waitFor([&] { return proxy.received().size() >= expected.size(); }) && proxy.received() == expected;
    }

    TestServer proxy{1080}; // a scripted fake proxy; server is the Battle.net side
    // Answers still to be sent, front first.
    QList<QByteArray> replies;
};

// Complete timeline entries with colour and text, as eventNames leaves Status entries uncut.
const QString Connecting = QStringLiteral("Status(16777215,Connecting..)");
const QString ProxyConnected = QStringLiteral("Status(65280,Proxy Connected!)");
const QString AuthInfoSent = QStringLiteral("Status(16777215,SID_AUTH_INFO Sent!)");
const QString ProxyRejected = QStringLiteral("Status(255,Proxy Rejected!)");

// The parameter is the SOCKS version. SetUp still opens the fake proxy, but these tests point
// their bots at danted's own address.
class DantedTest : public ProxyTest, public ::testing::WithParamInterface<qint16> {};

} // namespace

// The server answers SID_AUTH_INFO with two packets, and the bot returns the empty one. That
// return shows both directions work, and since the 0x70 packet was sent first, it has been handled
// by then too.
TEST_P(DantedTest, CarriesTheConnectionToTheServerBothWays)
{
    DanteServer dante;
    ASSERT_TRUE(dante.isRunning()) << dante.error().toStdString();
    clsBot& bot = proxiedBot(GetParam(), dante.proxySetting(), server.host().toLatin1());
    server.on(Sid::AuthInfo, [](TestServer& s, const QByteArray&) {
        s.sendPacket(0x70, bytes("0102"));
        s.sendPacket(Sid::Null, {});
    });
    // Drops whatever was logged while the bot was set up, so the lists below hold this
    // connection's events alone.
    plugin.events.clear();
    bot.Connect();
    ASSERT_TRUE(server.waitForPacket(Sid::Null)) << dante.log().toStdString();
    // Equality with the direct bytes also shows that no part of the SOCKS exchange leaked through
    // to the server.
    EXPECT_EQ(server.received(), DirectLogonBytes() + TestServer::packet(Sid::Null, {}));
    EXPECT_EQ(plugin.named("OnProxy"), (QStringList{"OnProxyConnect", "OnProxyAuth", "OnProxyGranted"}));
    EXPECT_EQ(plugin.named("OnPacketReceive"), (QStringList{"OnPacketReceive(70,01 02)", "OnPacketReceive(0,)"}));
    EXPECT_TRUE(timeline.contains(ProxyConnected));
}

// The server speaks first, so its SID_PING may reach the bot in the same read as danted's reply.
TEST_P(DantedTest, ServerBytesBehindTheReplyAreFramed)
{
    DanteServer dante;
    ASSERT_TRUE(dante.isRunning()) << dante.error().toStdString();
    clsBot& bot = proxiedBot(GetParam(), dante.proxySetting(), server.host().toLatin1());
    // With this option the bot sends the ping back unchanged, so the echo at the server proves the
    // ping was framed correctly.
    bot.Options().setReplyPing(true);
    const QByteArray ping = TestServer::packet(Sid::Ping, bytes("01020304"));
    // Must be set before Connect, as the greeting goes out when the connection arrives, before the
    // bot has sent its logon.
    server.greet(ping);
    bot.Connect();
    ASSERT_TRUE(TestServer::waitFor([&] { return server.received().endsWith(ping); })) << dante.log().toStdString();
    EXPECT_EQ(server.received(), DirectLogonBytes() + ping);
    EXPECT_EQ(plugin.named("OnProxyGranted").size(), 1);
}

TEST_P(DantedTest, RefusesTheRequestForAnUnresolvableServer)
{
    DanteServer dante;
    ASSERT_TRUE(dante.isRunning()) << dante.error().toStdString();
    clsBot& bot = proxiedBot(GetParam(), dante.proxySetting(), "no-such-host.invalid");
    plugin.events.clear();
    bot.Connect();
    ASSERT_TRUE(TestServer::waitFor([&] { return !plugin.named("OnProxyRejected").isEmpty(); })) << dante.log().toStdString();
    // danted refuses 0.0.0.0 with the SOCKS4 code 91 and the SOCKS5 code 8 (address type).
    EXPECT_EQ(plugin.named("OnProxyRejected"), QStringList{GetParam() == 4 ? "OnProxyRejected(91)" : "OnProxyRejected(8)"});
    EXPECT_EQ(bot.StatusText(), "Proxy Rejected!");
    EXPECT_TRUE(bot.Reconnect());
}

// The whole legacy logon into a channel, once directly and once through danted: the server
// must receive the same bytes either way.
TEST_P(DantedTest, CarriesAWholeLegacyLogonIntoTheChannel)
{
    DanteServer dante;
    ASSERT_TRUE(dante.isRunning()) << dante.error().toStdString();
    // This harness has its own server and bot, and both logons use the same pair, so only the
    // proxy settings differ between the two recordings.
    BotHarness s;
    s.makeLogonBot("STAR");
    s.acceptLegacyLogon();
    s.server.on(Sid::EnterChat, [](TestServer& srv, const QByteArray&) { srv.sendPacket(Sid::EnterChat, QByteArrayLiteral("Tester\0RATS 0 0\0Tester\0")); });
    s.server.on(Sid::JoinChannel, [](TestServer& srv, const QByteArray&) {
        clsPacketWriter channel;
        // Event number 7 followed by five zero fields, then the name and the text. The text is the
        // channel name that appears in the line logOn waits for.
        channel.InsertInt32(0x07).InsertInt32(0).InsertInt32(0).InsertInt32(0).InsertInt32(0).InsertInt32(0).InsertCString("Tester").InsertCString("Tavrix");
        srv.sendPacket(Sid::ChatEvent, channel.buffer);
    });
    // Clears the previous run's events and lines first. Without that, the second run could be
    // satisfied by the channel line of the first.
    const auto logOn = [&] {
        s.plugin.events.clear();
        s.lines.clear();
        s.bot().Connect();
        return TestServer::waitFor([&] { return s.bot().Info().Online && s.texts().contains("#Tavrix (0x00000000)"); });
    };
    ASSERT_TRUE(logOn()) << s.texts().join(" | ").toStdString();
    // Copied now because the next connection's bytes replace these in received().
    const QByteArray direct = s.server.received();

    // Takes effect with the next Connect, which logOn makes.
    s.bot().Options().setProxied(true);
    s.bot().Config().setProxy(dante.proxySetting());
    s.bot().Config().setSocksVer(GetParam());
    ASSERT_TRUE(logOn()) << s.texts().join(" | ").toStdString() << dante.log().toStdString();
    EXPECT_EQ(s.server.received(), direct);
    // Equal streams alone could both be cut short in the same way; the list of packet ids pins the
    // complete logon, from SID_AUTH_INFO to SID_JOINCHANNEL.
    EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthInfo, Sid::AuthCheck, Sid::LogonResponse2, Sid::EnterChat, Sid::JoinChannel}));
    EXPECT_EQ(s.plugin.named("OnProxy"), (QStringList{"OnProxyConnect", "OnProxyAuth", "OnProxyGranted"}));
    EXPECT_TRUE(s.plugin.named("OnProblem").isEmpty());
}

// Names the instances V4 and V5, so a failure shows the version at once.
INSTANTIATE_TEST_SUITE_P(Socks, DantedTest, ::testing::Values(qint16(4), qint16(5)),
    [](const ::testing::TestParamInfo<qint16>& instance) { return "V" + std::to_string(instance.param); });

TEST_F(ProxyTest, GrantedHandshakesSendRequestsThenTheLogonInOrder)
{
    // The field sent covers the SOCKS requests only; the logon bytes are appended in the
    // comparison.
    struct Flow {
        qint16 socksVer;
        QList<QByteArray> answers;
        QByteArray sent;
        QStringList timeline;
    };
    // The two versions differ in event order: SOCKS4 shows "Proxy Connected!" before
    // OnProxyConnect, SOCKS5 after it. From OnProxyAuth on the order is the same.
    const QList<Flow> flows = {
        {4, {bytes("005a" "17e0c0000207")}, Socks4Request,
         {ProxyConnected, "OnProxyConnect", "OnProxyAuth", "OnProxyGranted", "OnConnected", "OnPacketSent", AuthInfoSent}},
        {5, {bytes("0500"), bytes("0500" "0001c000020717e0")}, Socks5Greeting + Socks5Request,
         {"OnProxyConnect", ProxyConnected, "OnProxyAuth", "OnProxyGranted", "OnConnected", "OnPacketSent", AuthInfoSent}},
    };
    clsBot& bot = fakeProxyBot(4);
    for (const Flow& flow : flows) {
        SCOPED_TRACE(flow.socksVer);
        bot.Config().setSocksVer(flow.socksVer);
        ASSERT_TRUE(connectThroughFake(bot, flow.answers));
        ASSERT_TRUE(proxyReceived(flow.sent + DirectLogonBytes())) << proxy.received().toHex().toStdString();
        // The four leading entries come from Connect itself, which goes offline before it starts
        // connecting, even for a bot that had no connection yet.
        EXPECT_EQ(eventNames(timeline), QStringList({"Status(255,Offline)", "OnDisconnect", "OnConnecting", Connecting}) + flow.timeline);
        EXPECT_TRUE(bot.SocketConnected());
    }
}

// Goes through 19 refusals with one bot: three SOCKS4 codes, and eight SOCKS5 codes at each of the
// two steps. Each must end in the same state, whatever the step.
TEST_F(ProxyTest, RefusalsRejectDisconnectAndScheduleAReconnect)
{
    struct Refusal {
        qint16 socksVer;
        QList<QByteArray> answers;
        QByteArray sent;
        quint8 code;
    };
    QList<Refusal> refusals;
    for (quint8 code : {91, 92, 93})
        refusals.append({4, {bytes("00") + char(code) + bytes("17e0c0000207")}, Socks4Request, code});
    // A SOCKS5 proxy can refuse twice. Code 2, for example, is sent as 05 02 in answer to the
    // greeting, when only the greeting may have gone out, and as 05 02 00 01 and so on after an
    // accepted method, when the request has gone out as well.
    for (quint8 code = 1; code <= 8; ++code) {
        refusals.append({5, {bytes("05") + char(code)}, Socks5Greeting, code});
        refusals.append({5, {bytes("0500"), bytes("05") + char(code) + bytes("0001c000020717e0")}, Socks5Greeting + Socks5Request, code});
    }
    clsBot& bot = fakeProxyBot(4);
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(testing::Message() << refusal.socksVer << " " << refusal.answers.last().toHex().constData());
        bot.Config().setSocksVer(refusal.socksVer);
        ASSERT_TRUE(connectThroughFake(bot, refusal.answers));
        ASSERT_TRUE(TestServer::waitFor([&] { return !plugin.named("OnProxyRejected").isEmpty(); }));
        EXPECT_EQ(plugin.named("OnProxy").last(), QStringLiteral("OnProxyRejected(%1)").arg(int(refusal.code)));
        EXPECT_FALSE(plugin.events.contains("OnProxyGranted"));
        // The order matters here: the event fires while the connection is still being judged, then
        // the disconnect sets "Offline", and the rejection text comes last so that it stays
        // visible.
        EXPECT_EQ(eventNames(timeline).mid(eventNames(timeline).indexOf("OnProxyRejected")), (QStringList{"OnProxyRejected", "Status(255,Offline)", "OnDisconnect", ProxyRejected}));
        EXPECT_FALSE(bot.SocketConnected());
        EXPECT_TRUE(bot.Reconnect());
        // The wait before the next attempt counts from the moment of refusal, on the injected
        // clock.
        EXPECT_EQ(bot.ReconnectTime(), now);
        EXPECT_EQ(proxy.received(), refusal.sent) << "nothing follows the refused request";
    }
}

// The injected clock stands still while the sockets run, so the limit can be tested to the
// millisecond. With the refusal at t, the tick at t + 30000 does nothing and the tick at t + 30001
// connects.
TEST_F(ProxyTest, RejectedConnectionIsRetriedOnlyAfterThirtySeconds)
{
    clsBot& bot = fakeProxyBot(4);
    // Two bytes are enough for a refusal; the other six of a SOCKS4 reply are not waited for.
    ASSERT_TRUE(connectThroughFake(bot, {bytes("005b")}));
    ASSERT_TRUE(TestServer::waitFor([&] { return bot.StatusText() == "Proxy Rejected!"; }));
    EXPECT_EQ(bot.StatusColor(), ColorRed);
    now += 30000;
    bots.KeepAliveTick();
    EXPECT_EQ(proxy.connections(), 1) << "exactly 30 s is not yet more than 30 s";
    now += 1;
    // Queued before the tick, because the tick itself starts the connection that needs this
    // answer.
    replies = {Socks4Grant};
    bots.KeepAliveTick();
    ASSERT_TRUE(proxy.waitForConnection(2));
    EXPECT_TRUE(proxyReceived(Socks4Request + DirectLogonBytes()));
}

// A first arrival that is no valid reply ends the handshake as a refusal: were it framed, a
// later arrival from the middle of a server packet could be taken for the grant.
TEST_F(ProxyTest, ArrivalsThatAreNoReplyRejectTheHandshake)
{
    struct Arrival {
        qint16 socksVer;
        QList<QByteArray> answers;
        QByteArray sent;
        quint8 code;
    };
    const QList<Arrival> arrivals = {
        {5, {bytes("05ff")}, Socks5Greeting, 0xff}, // the proxy accepts none of the offered methods
        {5, {bytes("0509")}, Socks5Greeting, 9},
        {5, {bytes("005a")}, Socks5Greeting, 0x5a},
        {5, {bytes("0500"), bytes("05000009" "c0000207" "17e0")}, Socks5Greeting + Socks5Request, 0}, // no such address type
        {5, {bytes("0500"), bytes("ff70")}, Socks5Greeting + Socks5Request, 0x70},
        {4, {bytes("0059")}, Socks4Request, 89}, // 89 and 94 lie either side of the SOCKS4 reply codes
        {4, {bytes("005e")}, Socks4Request, 94},
        {4, {bytes("0500")}, Socks4Request, 0},
        {4, {bytes("ff70")}, Socks4Request, 0x70},
        {4, {bytes("ff5a")}, Socks4Request, 0x5a},
    };
    clsBot& bot = fakeProxyBot(4);
    for (const Arrival& arrival : arrivals) {
        SCOPED_TRACE(arrival.answers.last().toHex().constData());
        bot.Config().setSocksVer(arrival.socksVer);
        ASSERT_TRUE(connectThroughFake(bot, arrival.answers));
        ASSERT_TRUE(TestServer::waitFor([&] { return !plugin.named("OnProxyRejected").isEmpty(); }));
        // The reported code is the second byte of the arrival as it stands, even where the first
        // byte made it invalid: ff 5a reports 0x5a = 90, the number that would mean granted after
        // a leading zero.
        EXPECT_EQ(plugin.named("OnProxy").last(), QStringLiteral("OnProxyRejected(%1)").arg(int(arrival.code)));
        EXPECT_TRUE(plugin.named("OnProxyGranted").isEmpty());
        // An arrival such as ff 70 begins like a server packet, so this shows it was not passed on
        // to framing.
        EXPECT_TRUE(plugin.named("OnPacketReceive").isEmpty());
        EXPECT_EQ(bot.StatusText(), "Proxy Rejected!");
        EXPECT_FALSE(bot.SocketConnected());
        EXPECT_TRUE(bot.Reconnect());
        EXPECT_EQ(proxy.received(), arrival.sent) << "nothing follows the refused request";
    }
}

// Once the proxy has granted, every byte is the server's: a packet that TCP cuts so that its
// second piece begins like a grant or a refusal is framed whole, and the logon is not restarted.
TEST_F(ProxyTest, AfterTheGrantPiecesThatLookLikeRepliesAreFramed)
{
    struct Split {
        qint16 socksVer;
        QByteArray payload;
        qsizetype cut; // where in the payload the second write begins
    };
    // In the SOCKS4 rows "Tester" fills the first six payload bytes, so the second piece starts
    // with its terminating zero and then 'Z' (0x5a) or '[' (0x5b).
    const QList<Split> splits = {
        {4, QByteArrayLiteral("Tester\0Zebra\0"), 6}, // 00 5A, a grant
        {4, QByteArrayLiteral("Tester\0[ok]\0"), 6},  // 00 5B, a refusal
        {5, bytes("05000000" "00000000"), 0},          // 05 00, a grant
        {5, bytes("05000000" "00000000" "05010000"), 8}, // 05 01, a refusal
    };
    clsBot& bot = fakeProxyBot(4);
    for (const Split& split : splits) {
        SCOPED_TRACE(split.payload.mid(split.cut, 2).toHex().constData());
        bot.Config().setSocksVer(split.socksVer);
        const bool socks4 = split.socksVer == 4;
        ASSERT_TRUE(connectThroughFake(bot, socks4 ? QList<QByteArray>{Socks4Grant} : QList<QByteArray>{bytes("0500"), bytes("05000001c000020717e0")}));
        const QByteArray sent = (socks4 ? Socks4Request : Socks5Greeting + Socks5Request) + DirectLogonBytes();
        ASSERT_TRUE(proxyReceived(sent));
        const QByteArray packet = TestServer::packet(0x70, split.payload);
        // The packet header is 4 bytes long, so a cut at 6 sends 10 bytes first and a cut at 0
        // sends the bare header.
        proxy.send(packet.left(4 + split.cut));
        // The second piece may go out only after the bot has buffered the first. Otherwise both
        // could arrive in one read and the split would not be tested.
        ASSERT_TRUE(TestServer::waitFor([&] { return bot.IncomingData().size() == 4 + split.cut; }));
        proxy.send(packet.mid(4 + split.cut));
        // The second condition ends the wait early if the bot hangs up, and the checks below then
        // report it.
        ASSERT_TRUE(TestServer::waitFor([&] { return !plugin.named("OnPacketReceive").isEmpty() || !bot.SocketConnected(); }));
        EXPECT_EQ(plugin.named("OnPacketReceive"), QStringList{"OnPacketReceive(70," + split.payload.toHex(' ') + ")"});
        EXPECT_EQ(plugin.named("OnProxy"), (QStringList{"OnProxyConnect", "OnProxyAuth", "OnProxyGranted"}));
        EXPECT_TRUE(bot.SocketConnected());
        EXPECT_EQ(bot.StatusText(), "SID_AUTH_INFO Sent!");
        EXPECT_EQ(proxy.received(), sent) << "no second protocol byte or SID_AUTH_INFO";
    }
}

// A reply is as long as its version (SOCKS4: 8 bytes) or address type (SOCKS5) says: the
// server's bytes that come in the same read go on to framing, also when the reply itself
// arrives in pieces, down to one byte per arrival.
TEST_F(ProxyTest, RepliesTakeOnlyTheirOwnBytes)
{
    const QByteArray ping = TestServer::packet(Sid::Ping, bytes("01020304"));
    // Cuts a reply into arrivals of one byte each; the ping is added by the caller as a separate
    // last piece.
    const auto byteByByte = [](const QByteArray& reply) {
        QList<QByteArray> pieces;
        for (char c : reply)
            pieces.append(QByteArray(1, c));
        return pieces;
    };
    struct Flow {
        qint16 socksVer;
        QList<QByteArray> pieces;
    };
    // A SOCKS5 reply has 4 leading bytes, the address and 2 bytes of port: 10 bytes for IPv4, 22
    // for IPv6. A name carries its own length byte, so "localhost" makes 4 + 1 + 9 + 2 = 16.
    const QList<Flow> flows = {
        {4, {Socks4Grant + ping}},
        {4, {bytes("005a"), bytes("17e0c0000207") + ping}},
        {4, {bytes("005a17e0c000"), bytes("0207") + ping}},
        {4, byteByByte(Socks4Grant) << ping},
        {5, {bytes("05000001" "c0000207" "17e0") + ping}},
        {5, {bytes("05000004" "20010db8000000000000000000000001" "17e0") + ping}},
        {5, {bytes("0500000309") + "localhost" + bytes("17e0") + ping}},
        {5, {bytes("050000"), bytes("01c000"), bytes("020717e0") + ping}},
        {5, {bytes("0500000309") + "local", "host" + bytes("17e0") + ping}},
        {5, byteByByte(bytes("05000001c000020717e0")) << ping},
    };
    clsBot& bot = fakeProxyBot(4);
    bot.Options().setReplyPing(true);
    for (const Flow& flow : flows) {
        SCOPED_TRACE(testing::Message() << flow.socksVer << " " << flow.pieces.first().toHex().constData() << " in " << flow.pieces.size());
        bot.Config().setSocksVer(flow.socksVer);
        const QByteArray request = flow.socksVer == 4 ? Socks4Request : Socks5Greeting + Socks5Request;
        // The queue answers the SOCKS5 greeting at most, so the reply to the connect request is
        // left to the loop that sends the pieces.
        ASSERT_TRUE(connectThroughFake(bot, flow.socksVer == 4 ? QList<QByteArray>{} : QList<QByteArray>{bytes("0500")}));
        ASSERT_TRUE(proxyReceived(request));
        for (const QByteArray& piece : flow.pieces) {
            proxy.send(piece);
            // Waiting after each piece keeps the arrivals apart, as the flow describes them.
            ASSERT_TRUE(waitUntilRead(proxy));
        }
        ASSERT_TRUE(TestServer::waitFor([&] { return proxy.received().endsWith(ping) || !bot.SocketConnected(); }));
        // One byte too many taken by the reply would damage the ping's header, and one too few
        // would put reply bytes in front of it. In both cases the echo would be missing.
        EXPECT_EQ(proxy.received(), request + DirectLogonBytes() + ping) << "the server's first SID_PING is answered";
        EXPECT_EQ(plugin.named("OnPacketReceive"), QStringList{"OnPacketReceive(25,01 02 03 04)"});
        EXPECT_EQ(plugin.named("OnProxyGranted").size(), 1);
        EXPECT_TRUE(bot.SocketConnected());
    }
}

// Splits replies after their first byte, which alone cannot decide anything: once for SOCKS4, and
// for SOCKS5 at both the method step and the request step. The empty answer list keeps the proxy
// silent so that each byte is sent by hand.
TEST_F(ProxyTest, RepliesArrivingInPiecesAreJoined)
{
    clsBot& bot = fakeProxyBot(4);
    ASSERT_TRUE(connectThroughFake(bot, {}));
    ASSERT_TRUE(proxyReceived(Socks4Request));
    proxy.send(bytes("00"));
    ASSERT_TRUE(waitUntilRead(proxy));
    EXPECT_TRUE(bot.IncomingData().isEmpty()) << "a lone first byte is no packet data";
    proxy.send(bytes("5a" "17e0c0000207"));
    EXPECT_TRUE(proxyReceived(Socks4Request + DirectLogonBytes()));

    bot.Config().setSocksVer(5);
    ASSERT_TRUE(connectThroughFake(bot, {}));
    ASSERT_TRUE(proxyReceived(Socks5Greeting));
    proxy.send(bytes("05"));
    ASSERT_TRUE(waitUntilRead(proxy));
    proxy.send(bytes("00"));
    ASSERT_TRUE(proxyReceived(Socks5Greeting + Socks5Request));
    proxy.send(bytes("05"));
    ASSERT_TRUE(waitUntilRead(proxy));
    // Completes 05 02, a refusal of the connect request, and the verdict falls without the rest of
    // the reply.
    proxy.send(bytes("02"));
    ASSERT_TRUE(TestServer::waitFor([&] { return bot.StatusText() == "Proxy Rejected!"; }));
    EXPECT_EQ(plugin.named("OnProxyRejected"), QStringList{"OnProxyRejected(2)"});
}

// Leaves half a reply behind on purpose. If the old zero survived the reconnect, the new stream
// would start 00 00 instead of 00 5a and the grant would be read as a refusal.
TEST_F(ProxyTest, ConnectDropsAByteKeptBackFromTheLastConnection)
{
    clsBot& bot = fakeProxyBot(4);
    ASSERT_TRUE(connectThroughFake(bot, {}));
    ASSERT_TRUE(proxyReceived(Socks4Request));
    proxy.send(bytes("00"));
    ASSERT_TRUE(waitUntilRead(proxy));
    ASSERT_TRUE(connectThroughFake(bot, {}));
    ASSERT_TRUE(proxyReceived(Socks4Request));
    // The four bytes after the grant are an empty 0x70 packet: its length field, low byte first,
    // is 4 and counts the header itself.
    proxy.send(Socks4Grant + bytes("ff700400"));
    ASSERT_TRUE(TestServer::waitFor([&] { return !plugin.named("OnPacketReceive").isEmpty(); }));
    EXPECT_EQ(plugin.named("OnPacketReceive"), QStringList{"OnPacketReceive(70,)"});
}

TEST_F(ProxyTest, RequestsCarryTheServerAddressResolvedWhenItIsAName)
{
    // Each setting with the four address bytes expected in the request. Anything without a usable
    // address becomes four zeros, and the request is sent all the same.
    const QList<QPair<QByteArray, QByteArray>> cases = {
        {"192.0.2.7", bytes("c0000207")},
        {"localhost", bytes("7f000001")},
        {"no-such-host.invalid", bytes("00000000")},
        {"", bytes("00000000")},
        {"192.0.2.x", bytes("00000000")}, // four parts are taken as an address, never looked up
        {"256.0.2.7", bytes("00000000")},
    };
    clsBot& bot = fakeProxyBot(4);
    for (const auto& [serverSetting, address] : cases) {
        SCOPED_TRACE(serverSetting.constData());
        bot.Config().setServer(serverSetting);
        ASSERT_TRUE(connectThroughFake(bot, {}));
        EXPECT_TRUE(proxyReceived(bytes("040117e0") + address + QByteArrayLiteral("anonymous\0")));
    }
    bot.Config().setServer("localhost");
    bot.Config().setSocksVer(5);
    ASSERT_TRUE(connectThroughFake(bot, {bytes("0500")}));
    EXPECT_TRUE(proxyReceived(Socks5Greeting + bytes("05010001" "7f000001" "17e0")));
}

// A keep-alive tick during the handshake sends nothing: the proxy would take the packet for a
// malformed request. Once granted, the logon begins and the keep-alive goes to the server as
// on a direct connection.
TEST_F(ProxyTest, KeepAlivesAndTheLogonWaitForTheGrant)
{
    clsBot& bot = fakeProxyBot(5);
    ASSERT_TRUE(connectThroughFake(bot, {}));
    ASSERT_TRUE(proxyReceived(Socks5Greeting));
    EXPECT_EQ(bot.State(), clsBot::ConnectionState::Connecting) << "the way to the server is not open yet";
    // There is no check right after this tick; the exact comparison that follows would fail on a
    // stray packet between greeting and request.
    bots.KeepAliveTick();
    proxy.send(bytes("0500"));
    ASSERT_TRUE(proxyReceived(Socks5Greeting + Socks5Request));
    bots.KeepAliveTick();
    proxy.send(bytes("05000001c000020717e0"));
    const QByteArray granted = Socks5Greeting + Socks5Request + DirectLogonBytes();
    ASSERT_TRUE(proxyReceived(granted));
    EXPECT_EQ(bot.State(), clsBot::ConnectionState::Logon);
    // The same tick that was silent twice now sends an empty SID_NULL packet, since the state has
    // moved on to Logon.
    bots.KeepAliveTick();
    EXPECT_TRUE(proxyReceived(granted + TestServer::packet(Sid::Null, {})));
}

// The proxy setting names port 6112, where the harness's own server listens. No handshake takes
// place although Proxied and a SOCKS version are set: the logon is the first thing sent and no
// proxy event fires.
TEST_F(ProxyTest, ProxyOnTheBattleNetPortIsTreatedAsADirectConnection)
{
    clsBot& bot = proxiedBot(5, server.host().toLatin1() + ":6112");
    plugin.events.clear();
    timeline.clear();
    bot.Connect();
    ASSERT_TRUE(server.waitForPacket(Sid::AuthInfo));
    EXPECT_EQ(server.received(), DirectLogonBytes());
    EXPECT_TRUE(plugin.named("OnProxy").isEmpty());
    EXPECT_FALSE(timeline.contains(ProxyConnected));
}

// Each stream of replies fed whole and a byte at a time: the verdicts in order, the last one's
// code, and what is left for the server once the proxy is done.
TEST(SocksHandshake, JudgesRepliesWholeAndInPieces)
{
    using V = SocksHandshake::Verdict;
    struct Case {
        qint32 socksVer;
        QByteArray stream;
        QList<V> verdicts;
        quint8 code;
        QByteArray rest;
    };
    // A SOCKS4 grant reports code 90 and a SOCKS5 grant code 0. Streams that end inside a reply
    // give no verdict for it, and their bytes do not appear in the rest.
    const QList<Case> cases = {
        {4, Socks4Grant + bytes("ff70"), {V::Granted}, 90, bytes("ff70")},
        {4, bytes("005b17e0c0000207"), {V::Refused}, 91, {}},
        {4, bytes("0500"), {V::Refused}, 0, {}},
        {4, bytes("00"), {}, 0, {}},
        {5, bytes("0500" "05000001c000020717e0" "ff70"), {V::MethodAccepted, V::Granted}, 0, bytes("ff70")},
        {5, bytes("0500" "0500000309") + "localhost" + bytes("17e0"), {V::MethodAccepted, V::Granted}, 0, {}},
        {5, bytes("0500" "05000004" "20010db8000000000000000000000001" "17e0"), {V::MethodAccepted, V::Granted}, 0, {}},
        {5, bytes("05ff"), {V::Refused}, 0xff, {}},
        {5, bytes("0500" "0502"), {V::MethodAccepted, V::Refused}, 2, {}},
        {5, bytes("0500" "05000009c0000207"), {V::MethodAccepted, V::Refused}, 0, {}},
        {5, bytes("0500" "050000"), {V::MethodAccepted}, 0, {}},
    };
    for (const Case& c : cases) {
        for (const bool byteWise : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.socksVer << " " << c.stream.toHex().constData() << (byteWise ? " byte-wise" : ""));
            SocksHandshake handshake(c.socksVer);
            QList<V> verdicts;
            quint8 code = 0;
            QByteArray rest;
            bool done = false;
            for (qsizetype at = 0; at < c.stream.size();) {
                const qsizetype length = byteWise ? 1 : c.stream.size();
                QByteArray arrival = c.stream.mid(at, length);
                at += length;
                // One arrival can hold several replies, so Take is called again on what it left
                // until it needs more. Once the handshake is done it is not called any more, and
                // the remaining bytes stay in arrival untouched.
                for (SocksHandshake::Answer answer; !done && (answer = handshake.Take(arrival)).verdict != V::NeedsMore;) {
                    verdicts.append(answer.verdict);
                    code = answer.code;
                    // An accepted method is the one verdict after which another reply is due.
                    done = answer.verdict != V::MethodAccepted;
                }
                // A refusal ends the connection: nothing after it is anyone's.
                if (done && verdicts.last() == V::Refused)
                    break;
                // Collects what Take did not consume. Fed byte by byte, the first case gives eight
                // arrivals that are used up by the grant and then ff and 70, which land here.
                rest += arrival;
            }
            EXPECT_EQ(verdicts, c.verdicts);
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(rest, c.rest);
        }
    }
}

TEST(modWinsock, DottedAddressAndResolveHost)
{
    // Only exactly four bytes give an address; three or five give an empty text.
    const QList<QPair<QByteArray, QByteArray>> dotted = {
        {bytes("c0000207"), "192.0.2.7"},
        {bytes("ffffffff"), "255.255.255.255"},
        {bytes("00000000"), "0.0.0.0"},
        {bytes("c00002"), ""},
        {bytes("c000020707"), ""},
    };
    for (const auto& [address, text] : dotted)
        EXPECT_EQ(modWinsock::DottedAddress(address), text) << address.toHex().constData();

    // A failed lookup answers too, with an empty text, so a caller is not left waiting.
    const QList<QPair<QByteArray, QByteArray>> resolved = {
        {"localhost", "127.0.0.1"},
        {"127.0.0.9", "127.0.0.9"},
        {"no-such-host.invalid", ""},
        {"", ""},
    };
    QObject context;
    for (const auto& [host, text] : resolved) {
        std::optional<QByteArray> answer;
        modWinsock::ResolveHost(host, &context, [&](const QByteArray& address) { answer = address; });
        EXPECT_FALSE(answer) << "answered on the event loop, never inside the call";
        ASSERT_TRUE(TestServer::waitFor([&] { return answer.has_value(); })) << host.constData();
        EXPECT_EQ(*answer, text) << host.constData();
    }

    // A lookup whose context has gone does not answer.
    bool answered = false;
    {
        // Destroyed at the end of this block, before the event loop has had a chance to deliver
        // the answer.
        QObject gone;
        modWinsock::ResolveHost("localhost", &gone, [&](const QByteArray&) { answered = true; });
    }
    std::optional<QByteArray> later;
    // A second lookup of the same name with a living context keeps the event loop running, which
    // gives the first one time to answer if it were going to.
    modWinsock::ResolveHost("localhost", &context, [&](const QByteArray& address) { later = address; });
    ASSERT_TRUE(TestServer::waitFor([&] { return later.has_value(); }));
    EXPECT_FALSE(answered);
}

TEST(modWinsock, ErrorNumbersAreTheConventionalOnes)
{
    // NetworkError alone does not settle the number, so the description decides: "Host
    // unreachable" gives 10065 and "Network unreachable" 10051. A text that matches nothing falls
    // back to the enum value, which for UnknownSocketError is -1.
    const struct {
        QAbstractSocket::SocketError error;
        QString description;
        qint16 number;
    } cases[] = {
        {QAbstractSocket::ConnectionRefusedError, "Connection refused", 10061},
        {QAbstractSocket::HostNotFoundError, "Host not found", 11001},
        {QAbstractSocket::SocketTimeoutError, "Connection timed out", 10060},
        {QAbstractSocket::NetworkError, "Connection timed out", 10060},
        {QAbstractSocket::NetworkError, "Host unreachable", 10065},
        {QAbstractSocket::NetworkError, "Network unreachable", 10051},

        {QAbstractSocket::RemoteHostClosedError, "The remote host closed the connection", 10054},
        {QAbstractSocket::SocketAccessError, "Permission denied", 10013},
        {QAbstractSocket::SocketResourceError, "Too many open files", 10024},
        // Nothing conventional: the socket layer's own number.
        {QAbstractSocket::NetworkError, "Network error", qint16(QAbstractSocket::NetworkError)},
        {QAbstractSocket::ProxyConnectionRefusedError, "Proxy refused", qint16(QAbstractSocket::ProxyConnectionRefusedError)},
        {QAbstractSocket::UnknownSocketError, "Unknown error", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modWinsock::ErrorNumber(c.error, c.description), c.number) << c.description.toStdString();
}
