// A bot against the scripted server over loopback: connect, framing, dispatch, keep-alive,
// failures and reconnects, with the plug-in events in order. Time is injected.

#include "BotHarness.h"
#include "Sid.h"
#include "clsPacketWriter.h"
#include "modDataHandling.h"
#include "modLocaleInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace tavrix;

namespace {

// The largest payload that fits: the four header bytes, being marker, id and a two-byte length,
// count towards the packet length.
constexpr int MaxPayloadForTest = clsBot::MaxPacketLength - 4;

class BotTest : public ::testing::Test, protected BotHarness {};

// The payload a bot with default settings is expected to send. The locale fields come from
// modLocaleInfo, so the comparison holds whatever locale the machine uses.
QByteArray authInfoPayload()
{
    clsPacketWriter w;
    w.InsertInt32(0).InsertFixedString("68XIRATS").InsertInt32(0xCD).InsertInt32(0).InsertInt32(0).InsertInt32(0).InsertInt32(0);
    w.InsertInt32(modLocaleInfo::LocaleId());
    w.InsertCString(modLocaleInfo::LocaleText(modLocaleInfo::LOCALE_SABBREVCTRYNAME));
    w.InsertCString(modLocaleInfo::LocaleText(modLocaleInfo::LOCALE_SCOUNTRY));
    return w.buffer;
}

} // namespace

TEST_F(BotTest, ConnectSendsProtocolByteThenAuthInfoAndPing)
{
    clsBot& bot = makeBot({}, {{"SendPing", "1"}});
    // Drops the events recorded while the bot was made, so that the positions checked below count
    // from Connect().
    plugin.events.clear();
    bot.Connect();
    // The ping is the last packet of the opening, so once it is there the bytes compared below are
    // complete.
    ASSERT_TRUE(server.waitForPacket(Sid::Ping));
    const QByteArray authInfo = TestServer::packet(Sid::AuthInfo, authInfoPayload());
    EXPECT_EQ(server.received(), QByteArray(1, '\x01') + authInfo + bytes("ff250800" "00000000"));
    // The ping is logged before the auth info although it follows it on the wire.
    EXPECT_EQ(lines, (QList<StatusLine>{{ColorRed, "Offline"}, {ColorWhite, "Connecting.."}, {ColorWhite, "SID_PING Sent!"}, {ColorWhite, "SID_AUTH_INFO Sent!"}}));
    // Asserted rather than expected, because the checks below index into the list.
    ASSERT_GE(plugin.events.size(), 4);
    EXPECT_EQ(plugin.events.mid(0, 3), (QStringList{"OnDisconnect", "OnConnecting", "OnConnected"}));
    EXPECT_TRUE(plugin.events[3].startsWith("OnPacketSent(50,"));
}

TEST_F(BotTest, FramesTwoAndAHalfPacketsThenASplitPacket)
{
    clsBot& bot = makeBot();
    connectBot();
    // Two unknown packets and the first 3 bytes of a third in one arrival.
    server.send(bytes("ff700600aabb" "ff710400" "ff72"));
    ASSERT_TRUE(TestServer::waitFor([&] { return plugin.named("OnPacketReceive").size() == 2; }));
    // The length is little-endian and includes the header: 0600 frames six bytes and 0400 a bare
    // header. The two bytes left over stay buffered until more arrive.
    EXPECT_EQ(bot.IncomingData(), bytes("ff72"));
    // This completes the header with a length of 5, so one payload byte is still missing; the "cc"
    // after it completes the packet.
    server.send(bytes("0500"));
    server.send(bytes("cc"));
    ASSERT_TRUE(TestServer::waitFor([&] { return plugin.named("OnPacketReceive").size() == 3; }));
    EXPECT_EQ(plugin.named("OnPacketReceive"), (QStringList{"OnPacketReceive(70,aa bb)", "OnPacketReceive(71,)", "OnPacketReceive(72,cc)"}));
    EXPECT_TRUE(bot.IncomingData().isEmpty());

    // One packet dribbled in byte by byte.
    const QByteArray packet = bytes("ff730800" "01020304");
    // Stops one byte short, because the last byte empties the buffer and the wait for i + 1
    // buffered bytes would fail. Waiting each time makes every byte an arrival of its own.
    for (qsizetype i = 0; i + 1 < packet.size(); ++i) {
        server.send(packet.mid(i, 1));
        ASSERT_TRUE(TestServer::waitFor([&] { return bot.IncomingData().size() == i + 1; }));
    }
    server.send(packet.right(1));
    ASSERT_TRUE(TestServer::waitFor([&] { return plugin.named("OnPacketReceive").size() == 4; }));
    EXPECT_EQ(plugin.named("OnPacketReceive").last(), "OnPacketReceive(73,01 02 03 04)");
}

TEST_F(BotTest, AnswersKeepAliveAndPingAsReplyPingSays)
{
    for (const bool replyPing : {true, false}) {
        SCOPED_TRACE(replyPing);
        // A harness of its own for each round, so that bytes the server received in the first
        // round do not count in the second.
        BotHarness h;
        h.makeBot({}, {{"ReplyPing", replyPing ? "1" : "0"}});
        h.connectBot();
        // The keep-alive comes second, so its answer shows that the ping has been dealt with. That
        // makes the missing reply in the second round a real result and not a matter of timing.
        h.server.send(bytes("ff250800" "78563412" "ff000400"));
        ASSERT_TRUE(h.server.waitForPacket(Sid::Null));
        EXPECT_EQ(h.server.received(), replyPing ? bytes("ff250800" "78563412" "ff000400") : bytes("ff000400"));
    }
}

TEST_F(BotTest, ProtocolViolationsDisconnectWithoutReconnect)
{
    // A wrong marker, and a header announcing less than its own four bytes.
    for (const char* arrival : {"05000400", "ff000200aabb"}) {
        SCOPED_TRACE(arrival);
        // The first round makes the bot, the second connects the same one again, which also shows
        // that a violation does not stop a later connection. Bots are numbered from 1.
        clsBot& bot = bots.count() ? *bots.bot(1) : makeBot();
        connectBot();
        server.send(bytes(arrival));
        ASSERT_TRUE(waitForStatus("Battle.Net Protocol Violation!"));
        EXPECT_EQ(lines.last().color, ColorRed);
        EXPECT_FALSE(bot.SocketConnected());
        EXPECT_FALSE(bot.Reconnect());
        // The disconnect is the only event: nothing from the faulty arrival is passed to the
        // plug-in as a packet.
        EXPECT_EQ(plugin.events, (QStringList{"OnDisconnect"}));
    }
}

// A server that packs more after its refusal must not replace the line the user needs to see:
// once a packet ends the connection, the rest of that arrival is dropped.
TEST_F(BotTest, RefusalEndsTheArrivalItCameIn)
{
    const QByteArray refusal = TestServer::packet(Sid::LogonResponse2, bytes("02000000"));
    const QList<QByteArray> tails = {
        TestServer::packet(Sid::FloodDetected, {}), // would show flooding and schedule a reconnect
        bytes("05000400"),             // would show a protocol violation
        TestServer::packet(Sid::Null, {}),
    };
    clsBot& bot = makeBot();
    // The same bot connects again for each tail, so what one refusal leaves behind must not affect
    // the next round.
    for (const QByteArray& tail : tails) {
        SCOPED_TRACE(tail.toHex().constData());
        connectBot();
        // Sent in one call so that the tail can already be in the buffer when the refusal is
        // handled.
        server.send(refusal + tail);
        ASSERT_TRUE(TestServer::waitFor([&] { return !bot.SocketConnected(); }));
        EXPECT_EQ(lines.last(), (StatusLine{ColorRed, "Password is incorrect!"}));
        EXPECT_EQ(plugin.named("OnPacketReceive"), QStringList{"OnPacketReceive(3a,02 00 00 00)"});
        EXPECT_FALSE(bot.Reconnect());
        // The tail has to be discarded, not merely left unhandled, or it would stand before the
        // first packet of the next connection.
        EXPECT_TRUE(bot.IncomingData().isEmpty());
    }
}

TEST_F(BotTest, FloodingDisconnectsAndReconnectsAfterThirtySeconds)
{
    clsBot& bot = makeBot();
    connectBot();
    server.sendPacket(Sid::FloodDetected, {});
    ASSERT_TRUE(waitForStatus("Disconnected for flooding!"));
    EXPECT_EQ(lines.last().color, ColorWhite);
    EXPECT_TRUE(bot.Reconnect());
    // Holds the tick at which the wait began, not the one at which it ends; the tick handler
    // compares the time elapsed since then.
    EXPECT_EQ(bot.ReconnectTime(), now);
    now += 30000;
    bots.KeepAliveTick();
    EXPECT_EQ(server.connections(), 1) << "exactly 30 s is not yet more than 30 s";
    now += 1;
    bots.KeepAliveTick();
    // The count includes the first connection, so 2 means exactly one reconnect.
    ASSERT_TRUE(server.waitForConnection(2));
    EXPECT_TRUE(server.waitForPacket(Sid::AuthInfo));
}

TEST_F(BotTest, SocketErrorReportsNumberAndReconnectsAcrossTheTickWrap)
{
    clsBot& bot = makeBot();
    // Ten seconds before the largest 32-bit tick, so the wait of 30 s runs across the wrap.
    now = std::numeric_limits<qint32>::max() - 10000;
    // A server that has stopped listening supplies an address where the connection is refused.
    TestServer closed;
    closed.stopListening();
    bot.Config().setServer(closed.host().toLatin1());
    plugin.events.clear();
    bot.Connect();
    ASSERT_TRUE(TestServer::waitFor([&] { return !plugin.named("OnSocketError").isEmpty(); }));
    // The number shown is the Winsock code for a refused connection, whatever the system's own
    // errno is.
    EXPECT_EQ(lines.last(), (StatusLine{ColorRed, QStringLiteral("Connection Error #10061")}));
    EXPECT_EQ(bot.StatusDetail(), "Connection refused");
    // The last event but one: plug-ins hear of the disconnect before they hear of the error.
    EXPECT_EQ(plugin.events.mid(plugin.events.size() - 2, 1), QStringList{"OnDisconnect"});
    EXPECT_EQ(plugin.events.last(), "OnSocketError(10061,Connection refused)");
    EXPECT_TRUE(bot.Reconnect());
    // Added as unsigned, since signed overflow is undefined. The result is the smallest tick plus
    // 20000, so a plain signed comparison with the starting tick would fail, while the wrapped
    // difference is 30001.
    now = qint32(quint32(now) + 30001u); // wraps past the largest tick
    plugin.events.clear();
    bots.KeepAliveTick();
    EXPECT_EQ(plugin.events.mid(0, 2), (QStringList{"OnDisconnect", "OnConnecting"}));
}

TEST_F(BotTest, UserDisconnectDuringTheWaitCancelsTheReconnect)
{
    clsBot& bot = makeBot();
    // The two flags make this a disconnecting line that also asks for a reconnect, which sets up
    // the wait without any socket.
    bot.Status(ColorRed, "x", true, true);
    EXPECT_EQ(lines.last().text, "x");
    EXPECT_TRUE(bot.Reconnect());
    bot.Disconnect();
    EXPECT_FALSE(bot.Reconnect());
    EXPECT_EQ(bot.ReconnectTime(), 0);
}

// The state is the bot's own: each step of a connection sets it and says so once; a plug-in's
// note and the status lines leave it alone.
TEST_F(BotTest, TheStateFollowsTheConnectionAndAPluginsNoteLeavesIt)
{
    using S = clsBot::ConnectionState;
    clsBot& bot = makeLogonBot("STAR");
    // The server's answers are set up before Connect(), so that they are ready when the bot's
    // first packets arrive.
    acceptLegacyLogon();
    ServerScripts::AcceptChat(server);
    QList<S> seen;
    // Connected before Connect() so that the very first change is recorded.
    QObject::connect(&bot, &clsBot::stateChanged, [&](qint16 index, S state) {
        EXPECT_EQ(index, bot.Index());
        seen.append(state);
    });
    EXPECT_EQ(bot.State(), S::Offline);
    bot.Connect();
    EXPECT_EQ(bot.State(), S::Connecting);
    ASSERT_TRUE(TestServer::waitFor([&] { return bot.State() == S::Chat; })) << texts().join(" | ").toStdString();
    // Comparing the whole list also proves that no state is announced twice.
    EXPECT_EQ(seen, (QList<S>{S::Connecting, S::Logon, S::Chat}));

    const QString channelLine = bot.StatusText();
    // Without the disconnect flag the text becomes the interface note, and neither the status line
    // nor the state moves.
    bot.Status(ColorRed, "Scripts: a fault");
    EXPECT_EQ(bot.State(), S::Chat);
    EXPECT_EQ(bot.StatusText(), channelLine);
    EXPECT_EQ(bot.InterfaceNote(), "Scripts: a fault");

    // A refused connection waits for its reconnect; a plug-in may take the flag back and raise it
    // again; the user's disconnect ends the wait.
    TestServer closed;
    closed.stopListening();
    bot.Config().setServer(closed.host().toLatin1());
    bot.Connect();
    ASSERT_TRUE(TestServer::waitFor([&] { return bot.State() == S::Waiting; }));
    EXPECT_EQ(seen.last(), S::Waiting);
    // The steps build on each other: the flag has to be taken back before raising it again can
    // count as a change, and the last step needs a wait to end.
    const QList<std::pair<std::function<void()>, S>> steps = {
        {[&] { bot.setReconnect(false); }, S::Offline},
        {[&] { bot.setReconnect(true); }, S::Waiting},
        {[&] { bot.Disconnect(); }, S::Offline},
    };
    for (const auto& [step, state] : steps) {
        // Emptied before each step, so exactly one announcement per step is required.
        seen.clear();
        step();
        EXPECT_EQ(bot.State(), state);
        EXPECT_EQ(seen, QList<S>{state});
    }
}

TEST_F(BotTest, PeerCloseShowsOfflineWithoutReconnect)
{
    clsBot& bot = makeBot();
    connectBot();
    server.closeClient();
    ASSERT_TRUE(TestServer::waitFor([&] { return !bot.SocketConnected(); }));
    EXPECT_EQ(lines.last(), (StatusLine{ColorRed, "Offline"}));
    EXPECT_FALSE(bot.Reconnect());
    // The session facts go with the connection; a name left here would belong to a logon that no
    // longer exists.
    EXPECT_FALSE(bot.Info().Online);
    EXPECT_TRUE(bot.Info().Username.isEmpty());
}

TEST_F(BotTest, KeepAliveTickSendsEmptyPacketOnlyWhenConnected)
{
    makeBot();
    // Ticking without a connection must neither send anything nor open a connection.
    bots.KeepAliveTick();
    EXPECT_EQ(server.connections(), 0);
    connectBot();
    bots.KeepAliveTick();
    bots.KeepAliveTick();
    // Two empty packets of four bytes each, one per tick.
    ASSERT_TRUE(server.waitForBytes(8));
    EXPECT_EQ(server.received(), bytes("ff000400" "ff000400"));
}

TEST_F(BotTest, KeepAliveTimerFiresOnItsOwn)
{
    makeBot();
    connectBot();
    bots.setKeepAliveInterval(10);
    bots.startKeepAlive();
    ASSERT_TRUE(server.waitForBytes(4));
    // Compares just the first packet, because at 10 ms further ones may already have arrived.
    EXPECT_EQ(server.received().left(4), bytes("ff000400"));
}

TEST_F(BotTest, PluginReroutesByIdButNotByData)
{
    makeBot();
    connectBot();
    // The id is passed by reference and its new value picks the handler: 0x70 becomes Sid::Null
    // and is answered as a keep-alive, while 0x71 becomes 0x99 and gets no answer. Overwriting the
    // data does not stop that answer.
    plugin.onPacketReceive = [](quint8& id, QByteArray& data) {
        if (id == 0x70)
            id = Sid::Null; // have it handled as a keep-alive
        if (id == 0x71)
            id = 0x99; // no handler
        data = "changed";
    };
    server.send(bytes("ff710400" "ff700400" "ff250800" "01020304"));
    ASSERT_TRUE(server.waitForPacket(Sid::Null));
    EXPECT_EQ(server.received(), bytes("ff000400"));
}

TEST_F(BotTest, ChatEventsAreNotShownAsPackets)
{
    makeBot();
    connectBot();
    // The chat event is sent first, so once packet 70 has been recorded, a wrongly shown event
    // would already stand before it.
    server.send(bytes("ff0f0400" "ff700400"));
    ASSERT_TRUE(TestServer::waitFor([&] { return !plugin.named("OnPacketReceive").isEmpty(); }));
    EXPECT_EQ(plugin.named("OnPacketReceive"), QStringList{"OnPacketReceive(70,)"});
}

TEST_F(BotTest, SendPacketFramesAndRefusesWhatDoesNotFit)
{
    clsBot& bot = makeBot();
    bot.SendPacket(Sid::EnterChat, QByteArray());
    EXPECT_TRUE(plugin.named("OnPacketSent").isEmpty()) << "nothing is sent on a closed socket";
    connectBot();
    // With its header this is exactly the maximum length and goes out; the next one is a single
    // byte longer and is refused.
    bot.SendPacket(Sid::EnterChat, QByteArray(MaxPayloadForTest, 'x'));
    bot.SendPacket(0x0B, QByteArray(clsBot::MaxPacketLength - 3, 'x'));
    // A packet after the refused one shows that the connection is still usable. The server then
    // counts two packets, the first and this one.
    bot.SendPacket(Sid::EnterChat, QByteArray());
    ASSERT_TRUE(server.waitForPacket(Sid::EnterChat));
    ASSERT_TRUE(TestServer::waitFor([&] { return server.packets().size() == 2; }));
    EXPECT_EQ(server.packets()[0].payload.size(), MaxPayloadForTest);
    EXPECT_EQ(server.received().right(4), bytes("ff0a0400"));
    EXPECT_TRUE(bot.SocketConnected());
    EXPECT_TRUE(lines.last().text.contains("too long"));
}

TEST_F(BotTest, ThrowingPluginIsReportedAndTheCoreGoesOn)
{
    clsBot& bot = makeBot();
    // Throws in one event only, so everything that follows shows whether the connection carries on
    // after the fault.
    plugin.onEvent = [](const QString& event) {
        if (event == "OnConnecting")
            throw std::runtime_error("boom");
    };
    bot.Connect();
    ASSERT_TRUE(server.waitForPacket(Sid::AuthInfo));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const StatusLine& l) {
        return l.text == "Interface Recorder failed in OnConnecting: boom!";
    }));
    EXPECT_EQ(lines.last().text, "SID_AUTH_INFO Sent!");
}

TEST_F(BotTest, AStatusLinePastItsLengthIsCut)
{
    clsBot& bot = makeBot();
    // One character fewer than the limit plus the ellipsis, so a cut line is exactly
    // MaxStatusLength long.
    const QString cut = QString(clsBot::MaxStatusLength - 1, u'x') + QChar(0x2026);
    // A status line (a disconnect's, here) and a plug-in's note alike.
    bot.Status(ColorRed, QString(100000, u'x'), true);
    EXPECT_EQ(bot.StatusText(), cut);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last().text, bot.StatusText());
    bot.Status(ColorRed, QString(100000, u'x'));
    EXPECT_EQ(bot.InterfaceNote(), cut);
    // A text of exactly the limit is kept whole; cutting starts one character later.
    bot.Status(ColorRed, QString(clsBot::MaxStatusLength, u'y'));
    EXPECT_EQ(bot.InterfaceNote(), QString(clsBot::MaxStatusLength, u'y'));
}

TEST_F(BotTest, ProxySettingsAreCheckedBeforeConnecting)
{
    // A missing port separator or a host name instead of an address faults the proxy. After a
    // valid address, the port must consist of digits alone without a leading zero: blanks,
    // trailing letters and an empty port are refused.
    const QList<QPair<QByteArray, QString>> cases = {
        {"192.0.2.1", "Invalid proxy!"},
        {"proxyhost:1080", "Invalid proxy!"},
        {"192.0.2.1:01080", "Invalid port!"},
        {"192.0.2.1: 1080", "Invalid port!"},
        {"192.0.2.1:1080x", "Invalid port!"},
        {"192.0.2.1:", "Invalid port!"},
    };
    clsBot& bot = makeBot({}, {{"Proxied", "1"}});
    for (const auto& [proxy, text] : cases) {
        SCOPED_TRACE(proxy.toStdString());
        bot.Config().setProxy(proxy);
        // Emptied so that the last line must come from this attempt and not from the proxy tried
        // before.
        lines.clear();
        bot.Connect();
        EXPECT_EQ(lines.last(), (StatusLine{ColorRed, text}));
        EXPECT_FALSE(bot.SocketConnected());
    }
}

TEST(BotsLoad, OneBotPerProfileInNameOrderWithRowAndProfileNames)
{
    TempHome home;
    for (const char* name : {"w2bnbot", "a", "D2xpbot", "clan.alt", ".hidden", "Starbot", "b", "B"})
        home.addProfile(name, {});
    // Removes the folder, if it is there, so that Load() has to make it.
    QDir(home.path()).rmdir("Cache");
    Bots bots;
    ASSERT_TRUE(bots.Load(home.path()));
    EXPECT_TRUE(QDir(home.path() + "/Cache").exists());
    // Eight profiles were added; the one whose name begins with a dot is skipped.
    ASSERT_EQ(bots.count(), 7);
    QStringList profiles;
    for (int i = 1; i <= bots.count(); ++i) {
        EXPECT_EQ(bots.bot(i)->Index(), i);
        EXPECT_EQ(bots.bot(i)->GetUptime(), bots.startTick());
        EXPECT_EQ(bots.bot(i)->StatusText(), "Offline");
        // The row name ends at the first dot, so "clan.alt" shows as "clan" while its profile and
        // file names stay whole.
        profiles.append(bots.bot(i)->Profile() + "|" + bots.rowName(i) + "|" + QFileInfo(bots.bot(i)->file()).fileName());
    }
    // Sorted by name ignoring case, not in the file system's hash order.
    EXPECT_EQ(profiles, (QStringList{"a|a|a.ini", "B|B|B.ini", "b|b|b.ini", "clan.alt|clan|clan.alt.ini", "D2xpbot|D2xpbot|D2xpbot.ini",
                                     "Starbot|Starbot|Starbot.ini", "w2bnbot|w2bnbot|w2bnbot.ini"}));
    // Numbers outside 1 to count() give a null pointer, so a caller has to check before using the
    // result.
    EXPECT_EQ(bots.bot(0), nullptr);
    EXPECT_EQ(bots.bot(8), nullptr);
}

TEST_F(BotTest, HeaderThatNeverCompletesKeepsNothingBehindIt)
{
    clsBot& bot = makeBot();
    connectBot();
    // Length 0x8000 reads as negative: the packet can never complete.
    server.send(bytes("ff700080"));
    // Sends 65536 bytes, enough to show whether the buffer grows behind a header that can never be
    // satisfied.
    for (int i = 0; i < 16; ++i)
        server.send(QByteArray(4096, 'x'));
    // A keep-alive that was framed would be answered, so the empty reply below shows that it was
    // dropped with the rest.
    server.sendPacket(Sid::Null, {});
    ASSERT_TRUE(waitUntilRead());
    // The header alone stays, which bounds the memory in use however much the server sends.
    EXPECT_EQ(bot.IncomingData(), bytes("ff700080"));
    EXPECT_TRUE(bot.SocketConnected());
    EXPECT_TRUE(server.received().isEmpty()) << "nothing after the header is framed";
}
