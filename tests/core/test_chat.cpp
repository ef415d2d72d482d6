// A bot in the chat against the scripted server: chat entry, the chat events with their
// bookkeeping and plug-in events, the cache file byte for byte, the chat actions, and the
// replay that brings a plug-in attached later up to date.

#include "BotHarness.h"
#include "ChannelUsers.h"
#include "Eid.h"
#include "Sid.h"
#include "clsPacketWriter.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

using namespace tavrix;

namespace {

// Flags stand before ping here, as on the wire and in the cache, while the recorded plug-in events
// show ping first: flags 0x10 and ping 15 appear as (a,15,16,...).
struct Event {
    qint32 id;
    qint32 flags;
    qint32 ping;
    QByteArray user;
    QByteArray text;
};

// The three numbers between ping and the name are ones the bot skips. Their distinct patterns
// would show up in a name or text if a reader lost its place.
QByteArray chatEvent(const Event& e)
{
    clsPacketWriter w;
    w.InsertInt32(e.id).InsertInt32(e.flags).InsertInt32(e.ping).InsertInt32(0x11111111).InsertInt32(0x22222222).InsertInt32(0x33333333);
    w.InsertCString(e.user).InsertCString(e.text);
    return w.buffer;
}

// Writes user and text as they are, so it gives the expected line only for events without line
// breaks or 0x02 in them.
QByteArray cacheLine(const Event& e)
{
    return QByteArray::number(e.id) + '\x02' + QByteArray::number(e.flags) + '\x02' + QByteArray::number(e.ping) + '\x02' + e.user + '\x02' + e.text + "\r\n";
}

// One string per member, as name:flags:ping:statstring in list order, so one comparison covers the
// order and every field. Flags come before ping here, unlike in the plug-in events.
QStringList userNames(const clsBot& bot)
{
    QStringList names;
    for (const ChannelUser& u : bot.Users())
        names.append(QString::fromLatin1(u.Username) + ":" + QString::number(u.Flags) + ":" + QString::number(u.Ping) + ":" + QString::fromLatin1(u.Statstring));
    return names;
}

// Events other than the packet hooks, as the recording plug-in wrote them down.
QStringList chatEvents(const RecordingPlugin& plugin)
{
    QStringList out;
    for (const QString& e : plugin.events)
        if (!e.startsWith("OnPacket"))
            out.append(e);
    return out;
}

class ChatTest : public ::testing::Test, protected BotHarness {
protected:
    // Connected, logged on as uniqueName, events sent and handled; the records start empty.
    clsBot& chattingBot(const QByteArray& uniqueName = "Tavrix", const TempHome::Settings& options = {{"Caching", "1"}})
    {
        // The order counts: the chat is entered and sync() has let the bot handle it before the
        // records are cleared, so nothing of the logon turns up in a test's expectations.
        clsBot& bot = makeBot({}, options);
        connectBot();
        // Three strings, each ended by a NUL: the unique name, the statstring and the account.
        server.sendPacket(Sid::EnterChat, uniqueName + '\0' + "RATS 0 0\0acct\0"_qba);
        sync();
        server.clearReceived();
        plugin.events.clear();
        lines.clear();
        return bot;
    }

    void send(const QList<Event>& events)
    {
        for (const Event& e : events)
            server.sendPacket(Sid::ChatEvent, chatEvent(e));
        // One sync for the whole list: the events are handled in one go and in order. Clearing
        // afterwards leaves only what the test itself provokes for a later waitForPacket.
        sync();
        server.clearReceived();
    }
};

// Five events and so five cache lines, but only three members: the talk leaves a trace in the
// cache and none in the member list, which is how a test can tell the two kinds of replay apart.
const QList<Event> lobbyWithThreeAndATalk = {
    {Eid::Channel, 29, 0, "", "Lobby"},
    {Eid::ShowUser, 0x10, 15, "a", "RATS 1"},
    {Eid::ShowUser, 0x00, 30, "b", "PXES 2"},
    {Eid::ShowUser, 0x02, 45, "c", "NB2W 3"},
    {Eid::Talk, 0x10, 15, "a", "hello"},
};

} // namespace

TEST_F(ChatTest, LogonEntersTheChatAndJoinsByChannelAndClient)
{
    struct Case {
        QByteArray channel;
        QByteArray client;
        const char* join;
    };
    // The join bytes are a little-endian flag number and the channel name with its NUL. Without a
    // configured channel the bot asks for "The Void", with flag 5 for D2DV and D2XP in any letter
    // case and 1 for STAR; a configured channel goes out under its own name with flag 2, even for
    // D2DV.
    const QList<Case> cases = {
        {"", "D2XP", "05000000" "54686520566f696400"},   // "The Void"
        {"", "d2dv", "05000000" "54686520566f696400"},
        {"", "STAR", "01000000" "54686520566f696400"},
        {"Clan Tx", "D2DV", "02000000" "436c616e20547800"},
    };
    // One bot serves all cases, so each round also shows that changed settings take effect at the
    // next connect.
    clsBot& bot = makeBot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client.toStdString() + "/" + c.channel.toStdString());
        bot.Config().setChannel(c.channel);
        bot.Config().setClient(c.client);
        connectBot();
        server.sendPacket(Sid::LogonResponse2, bytes("00000000" "00"));
        ASSERT_TRUE(server.waitForPacket(Sid::JoinChannel));
        // Compared as a whole, so a packet too many or in the wrong order fails too. The chat
        // entry carries the name and an empty second string.
        EXPECT_EQ(server.received(), TestServer::packet(Sid::EnterChat, "Tavrix\0\0"_qba) + TestServer::packet(Sid::JoinChannel, bytes(c.join)));
        EXPECT_EQ(lines, (QList<StatusLine>{{ColorWhite, "SID_LOGONRESPONSE2 Response!"}, {ColorWhite, "SID_ENTERCHAT Sent!"}, {ColorWhite, "SID_JOINCHANNEL Sent!"}}));
    }
}

TEST_F(ChatTest, EnterChatReplyFillsTheRecordWithoutAnEvent)
{
    clsBot& bot = makeBot();
    connectBot();
    // The test's clock: Uptime must be the moment of the reply.
    now = 5555;
    server.sendPacket(Sid::EnterChat, "Hero*Tavrix\0PX2D stats\0Tavrix\0"_qba);
    sync();
    EXPECT_EQ(bot.Info().Username, "Hero*Tavrix");
    EXPECT_EQ(bot.Info().Statstring, "PX2D stats");
    EXPECT_EQ(bot.Info().Account, "Tavrix");
    EXPECT_TRUE(bot.Info().Online);
    EXPECT_EQ(bot.Info().Uptime, 5555);
    EXPECT_EQ(lines.first(), (StatusLine{ColorWhite, "SID_ENTERCHAT Response!"}));
    // The packet hooks are filtered out here; the reply raises no chat event of its own.
    EXPECT_EQ(chatEvents(plugin), QStringList());
}

TEST_F(ChatTest, EachEventRaisesItsPluginEventAndEveryOneIsCached)
{
    // Each event beside what the plug-in must record. The ids 0x08 and 0x99 raise nothing, and a
    // leave passes on the name and flags but neither ping nor text.
    const QList<QPair<Event, QString>> cases = {
        {{Eid::Channel, 29, 0, "", "Lobby"}, "OnChannel(Lobby,29)"},
        {{Eid::ShowUser, 0x10, 15, "a", "RATS 1"}, "OnUserPresent(a,15,16,RATS 1)"},
        {{Eid::Join, 0x00, 20, "b", "PXES 2"}, "OnUserJoin(b,20,0,PXES 2)"},
        {{Eid::Leave, 0x04, 21, "b", "ignored"}, "OnUserLeave(b,4)"},
        {{Eid::Whisper, 0x01, 22, "w", "psst"}, "OnUserWhisperFrom(w,22,1,psst)"},
        {{Eid::Talk, 0x10, 15, "a", "hi there"}, "OnUserTalk(a,15,16,hi there)"},
        {{Eid::Broadcast, 0x00, 0, "Server", "maintenance"}, "OnBroadcast(Server,maintenance)"},
        {{0x08, 0x00, 0, "x", "not handled"}, ""},
        {{Eid::UserFlags, 0x12, 16, "a", "RATS 9"}, "OnUserFlags(a,16,18,RATS 9)"},
        {{Eid::WhisperSent, 0x00, 0, "w", "back"}, "OnUserWhisperTo(w,0,0,back)"},
        {{Eid::ChannelFull, 0, 0, "", ""}, "OnChannelFull"},
        {{Eid::ChannelDoesNotExist, 0, 0, "", ""}, "OnChannelEmpty"},
        {{Eid::ChannelRestricted, 0, 0, "", ""}, "OnChannelRestricted"},
        {{Eid::Info, 0, 0, "", "You are the channel operator."}, "OnInformation(You are the channel operator.)"},
        {{Eid::Error, 0, 0, "", "That user is not logged on."}, "OnError(That user is not logged on.)"},
        {{Eid::Emote, 0x10, -1, "a", "waves"}, "OnUserEmote(a,-1,16,waves)"},
        {{0x99, -5, 7, "u", "unknown"}, ""},
    };
    clsBot& bot = chattingBot();
    QList<Event> events;
    QStringList expected;
    QByteArray cache;
    for (const auto& [event, raised] : cases) {
        events.append(event);
        // An event that raises nothing adds no expectation, yet its cache line is still added
        // below.
        if (!raised.isEmpty())
            expected.append(raised);
        cache += cacheLine(event);
    }
    // The channel event is the first and only one of its kind; a later one would empty the cache
    // and lose the lines before it.
    send(events);
    EXPECT_EQ(chatEvents(plugin), expected);
    EXPECT_EQ(readFile(bot.DataFile()), cache);
    EXPECT_EQ(bot.DataFile(), home.path() + "/Cache/main.lrd");
}

TEST_F(ChatTest, CacheLinesAreDecimalFieldsSeparatedBy0x02)
{
    clsBot& bot = chattingBot();
    // The lowest qint32 is written as a difference because 2147483648 does not fit an int. It must
    // come out with its sign and all its digits.
    send({{Eid::Channel, -2147483647 - 1, 0, "", "Lobby"}, {Eid::Talk, 16, 32, "abc", "hi"}});
    // The literals are split after \x02 because a hex escape takes in every hex digit that
    // follows: "\x020" would be one character.
    EXPECT_EQ(readFile(bot.DataFile()), "7\x02-2147483648\x02" "0\x02\x02Lobby\r\n"
                                         "5\x02" "16\x02" "32\x02" "abc\x02hi\r\n");
}

// Line breaks and separators in what the server sends must not plant lines or fields in the
// cache: a replay hands a plug-in exactly the events that came, with those bytes as spaces.
TEST_F(ChatTest, ServerTextsCannotPlantCacheLines)
{
    clsBot& bot = chattingBot();
    // Written raw, the first text would end its line and plant a join (id 2) of a user called
    // ghost; the second would plant a talk by fake.
    send({{Eid::Channel, 0, 0, "", "Lobby\r\n2\x02" "0\x02" "0\x02" "ghost\x02"},
          {Eid::Talk, 16, 32, "ev\x02il\r", "hi\r\n5\x02" "0\x02" "0\x02" "fake\x02planted"},
          {Eid::Talk, 0, 0, "lf\nuser", "\x02"}});
    // Each bad byte becomes one space, so CR LF leaves two: "Lobby  2 0 0 ghost ". The length of
    // the text stays the same.
    EXPECT_EQ(readFile(bot.DataFile()), "7\x02" "0\x02" "0\x02\x02Lobby  2 0 0 ghost \r\n"
                                         "5\x02" "16\x02" "32\x02" "ev il \x02hi  5 0 0 fake planted\r\n"
                                         "5\x02" "0\x02" "0\x02" "lf user\x02 \r\n");
    RecordingPlugin late;
    bot.AttachInterface(&late, QStringLiteral("Late"));
    EXPECT_EQ(late.events, (QStringList{"Initialize", "OnChannel(Lobby  2 0 0 ghost ,0)", "OnUserTalk(ev il ,32,16,hi  5 0 0 fake planted)",
                                        "OnUserTalk(lf user,0,0, )"}));
    // The bot belongs to the fixture and outlives this local plug-in, so it is detached while it
    // still exists.
    bot.Cleanup();
}

TEST_F(ChatTest, ChannelEntryResetsTheChannelAndShowsItInGreen)
{
    clsBot& bot = chattingBot();
    // Gives the bot's own record flags other than 0, without which the reset below would prove
    // nothing.
    send({{Eid::UserFlags, 0x20, 99, "Tavrix", "me"}});
    ASSERT_EQ(bot.Info().Flags, 0x20);
    now = 7777;
    send({{Eid::Channel, 29, 0, "", "Lobby"}});
    // 29 is 0x1D, shown as eight hex digits.
    EXPECT_EQ(lines, (QList<StatusLine>{{ColorGreen, "#Lobby (0x0000001D)"}}));
    EXPECT_EQ(bot.Info().Channel, "Lobby");
    EXPECT_EQ(bot.Info().ChannelFlags, 29);
    EXPECT_EQ(bot.Info().ChannelUptime, 7777);
    EXPECT_EQ(bot.Info().Flags, 0);
}

TEST_F(ChatTest, JoinsLeavesAndFlagsKeepTheMemberList)
{
    clsBot& bot = chattingBot();
    send({{Eid::Channel, 0, 0, "", "Lobby"}, {Eid::ShowUser, 1, 10, "Alpha", "s1"}, {Eid::Join, 2, 20, "Beta", "s2"}, {Eid::Join, 3, 30, "Gamma", "s3"}});
    EXPECT_EQ(userNames(bot), (QStringList{"Alpha:1:10:s1", "Beta:2:20:s2", "Gamma:3:30:s3"}));

    // Leaves and flag changes match names in any letter case; unknown names change nothing
    // but still reach the plug-in. An empty name matches no member.
    plugin.events.clear();
    // Only the leave of bETA and the flags of gamma find a member. The other three, one of them
    // with an empty name, leave the list as it is.
    send({{Eid::Leave, 0, 0, "bETA", ""}, {Eid::Leave, 0, 0, "Nobody", ""}, {Eid::Leave, 0, 0, "", ""}, {Eid::UserFlags, 7, 70, "gamma", "s7"}, {Eid::UserFlags, 8, 80, "Nobody", "s8"}});
    // A flag change takes over everything the event carries, the spelling of the name included:
    // Gamma becomes gamma.
    EXPECT_EQ(userNames(bot), (QStringList{"Alpha:1:10:s1", "gamma:7:70:s7"}));
    EXPECT_EQ(plugin.named("OnUser").size(), 5);

    // A second channel starts the list afresh; a disconnect leaves it alone.
    send({{Eid::Join, 4, 40, "alpha", "dup"}});
    // Alpha is still listed, so the list goes from two entries to three instead of updating the
    // old one.
    EXPECT_EQ(bot.Users().size(), 3) << "a second join of a name is a second entry";
    bot.Disconnect();
    EXPECT_EQ(bot.Users().size(), 3);
    EXPECT_FALSE(bot.Info().Online);
}

TEST(ChannelUsersTest, KeepsTheReportedOrderAndFindsTheOldestEntryOfAName)
{
    ChannelUsers users;
    // The ping tells apart two entries whose names differ only in case.
    const auto names = [&users] {
        QStringList out;
        for (const ChannelUser& u : users)
            out.append(QString::fromLatin1(u.Username) + ':' + QString::number(u.Ping));
        return out;
    };
    for (const auto& [name, ping] : {std::pair<QByteArray, int>{"a", 1}, {"Dup", 2}, {"b", 3}, {"dUP", 4}, {"c", 5}})
        users.Append({name, 0, ping, {}});
    // Of two entries of a name the older one is found and goes first; the rest keep their order.
    ASSERT_NE(users.FindFirst("DUP"), nullptr);
    // Dup with ping 2 was appended before dUP with ping 4, so it is the one found whatever case is
    // asked for.
    EXPECT_EQ(users.FindFirst("DUP")->Ping, 2);
    EXPECT_TRUE(users.RemoveFirst("dup"));
    EXPECT_EQ(names(), (QStringList{"a:1", "b:3", "dUP:4", "c:5"}));
    EXPECT_EQ(users.FindFirst("Dup")->Ping, 4);
    EXPECT_TRUE(users.RemoveFirst("DUP"));
    // The second removal took the last entry of that name, so a third has nothing to remove and
    // says so.
    EXPECT_FALSE(users.RemoveFirst("dup"));
    EXPECT_EQ(users.FindFirst("dup"), nullptr);
    // Names compare as bytes with ASCII letters folded, as the server's names are compared.
    users.Append({"\xc4x", 0, 6, {}});
    // In Latin-1 0xC4 and 0xE4 are the capital and small form of one letter. They must stay
    // different, while the x after them is ASCII and folds, as the next line shows.
    EXPECT_EQ(users.FindFirst("\xe4x"), nullptr);
    EXPECT_EQ(users.FindFirst("\xc4X")->Ping, 6);
    users.Append({"a", 0, 7, {}});
    EXPECT_TRUE(users.RemoveFirst("A"));
    // The older a (ping 1) went and the new one stays at the end, so a removal does not disturb
    // the order of the rest.
    EXPECT_EQ(names(), (QStringList{"b:3", "c:5", QString::fromLatin1("\xc4x:6"), "a:7"}));
    EXPECT_EQ(users.size(), 4);
    users.Clear();
    EXPECT_TRUE(users.isEmpty());
    EXPECT_EQ(users.FindFirst("b"), nullptr);
}

TEST_F(ChatTest, EventsAboutTheBotItselfUpdateItsRecord)
{
    struct Case {
        QByteArray uniqueName;
        QByteArray eventUser;
        bool aboutMe;
    };
    // What counts is the part after the first "*", or the whole name if there is none, in any
    // letter case. Other*TAVRIX is the bot because both accounts are Tavrix; Char*Acc*TaVrIx
    // leaves Acc*TaVrIx, which is not.
    const QList<Case> cases = {
        {"Tavrix", "tAVRIX", true},
        {"Hero*Tavrix", "Other*TAVRIX", true},
        {"Hero*Tavrix", "tavrix", true},
        {"tavrix", "Char*Acc*TaVrIx", false}, // only the first "*" separates the character
        {"Tavrix", "Tavrix#2", false},
        {"Hero*Tavrix", "Hero", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uniqueName.toStdString() + " / " + c.eventUser.toStdString());
        // A harness of its own for each case, so no record is carried over from the one before.
        BotHarness h;
        clsBot& bot = h.makeProfileBot("p", {});
        h.connectBot();
        h.server.sendPacket(Sid::EnterChat, c.uniqueName + '\0' + "old\0acct\0"_qba);
        for (const qint32 id : {Eid::ShowUser, Eid::UserFlags}) {
            // The values depend on the id, so the second event must really overwrite the first.
            // ShowUser is 1 and gives flags 0x13, ping 51 and "stat 1".
            h.server.sendPacket(Sid::ChatEvent, chatEvent({id, 0x12 + id, 50 + id, c.eventUser, "stat " + QByteArray::number(id)}));
            h.sync();
            EXPECT_EQ(bot.Info().Flags, c.aboutMe ? 0x12 + id : 0);
            EXPECT_EQ(bot.Info().Ping, c.aboutMe ? 50 + id : 0);
            // An event about someone else leaves the statstring from the chat entry in place.
            EXPECT_EQ(bot.Info().Statstring, c.aboutMe ? "stat " + QByteArray::number(id) : QByteArray("old"));
        }
    }
}

TEST_F(ChatTest, SecondChannelEmptiesTheCacheFirst)
{
    clsBot& bot = chattingBot();
    send(lobbyWithThreeAndATalk);
    ASSERT_EQ(readFile(bot.DataFile()).count("\r\n"), 5);
    send({{Eid::Channel, 2, 0, "", "Op Tavrix"}});
    // The file is emptied before the line is written, so the new channel event itself survives as
    // the first line.
    EXPECT_EQ(readFile(bot.DataFile()), "7\x02" "2\x02" "0\x02\x02Op Tavrix\r\n");
    EXPECT_TRUE(bot.Users().isEmpty());
}

TEST_F(ChatTest, SendTextSendsSlashCommandsUnchangedAndTellsThePluginEvenOffline)
{
    clsBot& bot = chattingBot();
    QByteArray text = "/join Clan Tx";
    bot.SendText(text);
    ASSERT_TRUE(server.waitForPacket(Sid::ChatCommand));
    // The slash is no command to the bot: the text goes to the server whole, with a NUL at its
    // end.
    EXPECT_EQ(server.received(), TestServer::packet(Sid::ChatCommand, "/join Clan Tx\0"_qba));
    EXPECT_EQ(chatEvents(plugin), QStringList{"OnSendText(/join Clan Tx)"});

    bot.Disconnect();
    plugin.events.clear();
    QByteArray offline = "anyone?";
    bot.SendText(offline);
    // Compared without the packet filter, so this also shows that nothing was sent.
    EXPECT_EQ(plugin.events, QStringList{"OnSendText(anyone?)"});
}

TEST_F(ChatTest, JoinChannelSendsFlagsAndNameOnly)
{
    clsBot& bot = chattingBot();
    bot.JoinChannel(2, "Op Tavrix");
    ASSERT_TRUE(server.waitForPacket(Sid::JoinChannel));
    EXPECT_EQ(server.received(), TestServer::packet(Sid::JoinChannel, bytes("02000000") + "Op Tavrix\0"_qba));
    EXPECT_TRUE(lines.isEmpty());
    // The raw list again: the packet hook is the only event, and its bytes are the flag number 2,
    // the name and the NUL. A join made this way is not reported as sent text.
    EXPECT_EQ(plugin.events, QStringList{"OnPacketSent(c,02 00 00 00 4f 70 20 54 61 76 72 69 78 00)"});
}

TEST_F(ChatTest, BotWithoutPluginKeepsBooksAndCache)
{
    clsBot& bot = chattingBot();
    // Detaches the recording plug-in, so the member list and the cache have to be kept without
    // anyone listening.
    bot.Cleanup();
    send(lobbyWithThreeAndATalk);
    EXPECT_EQ(bot.Users().size(), 3);
    EXPECT_EQ(readFile(bot.DataFile()).count("\r\n"), 5);
}

TEST_F(ChatTest, AttachingReplaysTheCacheOrTheMembers)
{
    for (const bool caching : {true, false}) {
        SCOPED_TRACE(caching);
        // The second round goes on with the bot of the first, as a harness keeps its bots in one
        // list.
        clsBot& bot = bots.count() ? *bots.bot(1) : chattingBot();
        connectBot();
        server.sendPacket(Sid::EnterChat, "Tavrix\0\0\0"_qba);
        send(lobbyWithThreeAndATalk);
        // Switched only after the events came, so the file holds all five lines in both rounds and
        // only the source of the replay differs.
        bot.Options().setCaching(caching);
        const QByteArray cache = readFile(bot.DataFile());
        const QStringList users = userNames(bot);
        lines.clear();
        // Moves the clock so that a channel entry gone through again shows in ChannelUptime.
        now += 100;

        RecordingPlugin late;
        bot.AttachInterface(&late, QStringLiteral("Late"));
        // Both sources give the channel and its members, in the order they were reported.
        QStringList expected = {"Initialize", "OnChannel(Lobby,29)", "OnUserPresent(a,15,16,RATS 1)", "OnUserPresent(b,30,0,PXES 2)",
                                "OnUserPresent(c,45,2,NB2W 3)"};
        // The member list knows nothing of what was said, so only the cache can bring back the
        // talk.
        if (caching)
            expected.append("OnUserTalk(a,15,16,hello)");
        EXPECT_EQ(late.events, expected);
        const QList<StatusLine> channelLine = {{ColorGreen, "#Lobby (0x0000001D)"}};
        // A cache replay handles the channel event anew, with its green line and a new uptime; a
        // replay from the members touches neither.
        EXPECT_EQ(lines, caching ? channelLine : QList<StatusLine>());
        EXPECT_EQ(bot.Info().ChannelUptime, caching ? now : now - 100);
        EXPECT_EQ(readFile(bot.DataFile()), cache) << "a replay neither empties nor extends the cache";
        EXPECT_EQ(userNames(bot), users);
        // Puts the fixture's plug-in back before late goes out of scope at the end of the round.
        bot.AttachInterface(&plugin, QStringLiteral("Recorder"));
    }
}

TEST_F(ChatTest, ReplayReadsWhatTheCacheFileHolds)
{
    clsBot& bot = chattingBot();
    // With no plug-in attached while the file is prepared, the attach below is what sets off the
    // replay.
    bot.Cleanup();
    bot.setDataFile(home.path() + "/Cache/main.lrd");
    // Only the first four separators divide a line, so a later 0x02 stays in the text. The line
    // with too few fields and the empty one are passed over, and the last line counts although
    // nothing ends it.
    const QByteArray file = "7\x02" "29\x02" "0\x02\x02Lobby\r\n"
                            "1\x02" "16\x02" "15\x02" "a\x02stat\r\n"
                            "5\x02" "16\x02" "15\x02" "a\x02one\x02two\r\n" // 0x02 inside the text
                            "5\x02" "16\x02" "15\x02" "a\r\n"                // too few fields
                            "\r\n"
                            "7\x02" "1\x02" "0\x02\x02Void\r\n"              // a second channel inside
                            "2\x02-1\x02" "9\x02" "b\x02" "join";               // last line without CR LF
    writeFile(bot.DataFile(), file);
    RecordingPlugin late;
    bot.AttachInterface(&late, QStringLiteral("Late"));
    EXPECT_EQ(late.events, (QStringList{"Initialize", "OnChannel(Lobby,29)", "OnUserPresent(a,15,16,stat)", "OnUserTalk(a,15,16,one\x02two)",
                                        "OnChannel(Void,1)", "OnUserJoin(b,9,-1,join)"}));
    // The second channel emptied the member list during the replay, so a is gone and only b, who
    // joined after it, is left.
    EXPECT_EQ(userNames(bot), QStringList{"b:-1:9:join"});
    EXPECT_EQ(bot.Info().Channel, "Void");
    // That same channel event empties the file when it comes from the server; during a replay it
    // must not, or the replay would destroy what it is reading.
    EXPECT_EQ(readFile(bot.DataFile()), file);
}

TEST_F(ChatTest, ReplayFindsLinesAcrossTheReadChunks)
{
    clsBot& bot = chattingBot();
    bot.Cleanup();
    bot.setDataFile(home.path() + "/Cache/main.lrd");
    // The file is read 64 KiB at a time: put a CR LF astride the first boundary.
    const QByteArray first = "7\x02" "0\x02" "0\x02\x02Lobby\r\n";
    const QByteArray head = "5\x02" "0\x02" "0\x02" "a\x02";
    // Sized so that everything before the first line end is 65535 bytes: CR is then the last byte
    // of the first chunk and LF the first of the second.
    const QByteArray text(64 * 1024 - 1 - first.size() - head.size(), 'x');
    writeFile(bot.DataFile(), first + head + text + "\r\n" + head + "after\r\n");
    RecordingPlugin late;
    bot.AttachInterface(&late, QStringLiteral("Late"));
    // The short line after the boundary shows that reading goes on at the right place.
    EXPECT_EQ(late.events, (QStringList{"Initialize", "OnChannel(Lobby,0)", "OnUserTalk(a,0,0," + QString(text) + ")", "OnUserTalk(a,0,0,after)"}));
}

TEST_F(ChatTest, APluginAttachedDuringAReplayGetsOneWholeReplay)
{
    clsBot& bot = chattingBot();
    send(lobbyWithThreeAndATalk);
    RecordingPlugin late;
    RecordingPlugin other;
    // Attaches another plug-in from inside an event of the running replay. The count limits this
    // to the first member reported.
    late.onEvent = [&](const QString& event) {
        if (event == "OnUserPresent" && late.named(event).size() == 1)
            bot.AttachInterface(&other, QStringLiteral("Other"));
    };
    bot.AttachInterface(&late, QStringLiteral("Late"));
    // Late is ended in the middle of its replay and gets nothing more, although the outer replay
    // still had two members and a talk to go.
    EXPECT_EQ(late.events, (QStringList{"Initialize", "OnChannel(Lobby,29)", "OnUserPresent(a,15,16,RATS 1)", "Terminate"}));
    EXPECT_EQ(other.events, (QStringList{"Initialize", "OnChannel(Lobby,29)", "OnUserPresent(a,15,16,RATS 1)", "OnUserPresent(b,30,0,PXES 2)",
                                         "OnUserPresent(c,45,2,NB2W 3)", "OnUserTalk(a,15,16,hello)"}));
    // The two replays together must not list a member twice.
    EXPECT_EQ(bot.Users().size(), 3);
    bot.Cleanup();
}

TEST_F(ChatTest, ReplayStopsAtWhatItCannotReadAndSaysSo)
{
    clsBot& bot = chattingBot();
    bot.Cleanup();
    bot.setDataFile(home.path() + "/Cache/main.lrd");
    // The second line has x16 where the flags belong. Unlike a line with too few fields, this ends
    // the replay, so the third line is not reached although it is in order.
    writeFile(bot.DataFile(), "7\x02" "29\x02" "0\x02\x02Lobby\r\n"
                              "5\x02x16\x02" "15\x02" "a\x02hi\r\n"
                              "5\x02" "16\x02" "15\x02" "a\x02never\r\n");
    RecordingPlugin late;
    bot.AttachInterface(&late, QStringLiteral("Late"));
    EXPECT_EQ(late.events, (QStringList{"Initialize", "OnChannel(Lobby,29)"}));
    EXPECT_EQ(lines.last(), (StatusLine{ColorRed, "Cannot replay " + bot.DataFile() + ": a number field is not a number"}));

    late.events.clear();
    QFile::remove(bot.DataFile());
    // Late is still attached, so attaching it again ends it first, hence Terminate before
    // Initialize. With the file gone nothing follows them.
    bot.AttachInterface(&late, QStringLiteral("Late"));
    EXPECT_EQ(late.events, (QStringList{"Terminate", "Initialize"}));
    EXPECT_EQ(lines.last().color, ColorRed);
    // Only the start is compared, as the reason after it depends on the system.
    EXPECT_TRUE(lines.last().text.startsWith("Cannot replay " + bot.DataFile() + ": "));
}

TEST_F(ChatTest, ACacheThatCannotBeWrittenIsShownOnceAndTheChatGoesOn)
{
    // Two paths that cannot be written: one in a folder that does not exist, and one that is
    // itself a folder.
    for (const char* where : {"/missing/main.lrd", "/Cache"}) {
        SCOPED_TRACE(where);
        clsBot& bot = bots.count() ? *bots.bot(1) : chattingBot();
        bot.setDataFile(home.path() + where);
        lines.clear();
        plugin.events.clear();
        send(lobbyWithThreeAndATalk);
        EXPECT_EQ(chatEvents(plugin).size(), 5);
        EXPECT_EQ(bot.Users().size(), 3);
        // Five events fail to reach the file, but only one line reports it; the other line is the
        // channel's own.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], (StatusLine{ColorGreen, "#Lobby (0x0000001D)"}));
        EXPECT_EQ(lines[1].color, ColorRed);
        // The channel event comes first and empties the cache before writing, so emptying is what
        // fails first.
        EXPECT_TRUE(lines[1].text.startsWith("Cannot empty " + home.path() + where)) << lines[1].text.toStdString();
        EXPECT_TRUE(bot.SocketConnected());

        // Once a write works again, a later failure is news again.
        bot.setDataFile(home.path() + "/Cache/main.lrd");
        send({{Eid::Talk, 0, 0, "a", "ok"}});
        bot.setDataFile(home.path() + where);
        lines.clear();
        // Talks do not empty the file, so this time the failure is one of appending, and the
        // second loss adds no line.
        send({{Eid::Talk, 0, 0, "a", "lost"}, {Eid::Talk, 0, 0, "a", "lost too"}});
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].text.startsWith("Cannot append to " + home.path() + where));
    }
}

TEST_F(ChatTest, ShortAndOddPayloadsAreReadSafely)
{
    struct Case {
        const char* name;
        QByteArray payload;
        QByteArray cached;
    };
    // What is missing reads as 0 or as an empty string, and a number cut short keeps the bytes it
    // has: 20 00 of the ping still gives 32. A string without its NUL ends with the payload, and
    // bytes after the text are ignored.
    const QList<Case> cases = {
        {"empty", {}, "0\x02" "0\x02" "0\x02\x02\r\n"},
        {"id only, channel", bytes("07000000"), "7\x02" "0\x02" "0\x02\x02\r\n"},
        {"cut inside ping", bytes("05000000" "10000000" "2000"), "5\x02" "16\x02" "32\x02\x02\r\n"},
        {"cut inside the skipped numbers", bytes("02000000" "10000000" "20000000" "0000"), "2\x02" "16\x02" "32\x02\x02\r\n"},
        {"name without NUL", bytes("02000000" "00000000" "00000000" "000000000000000000000000") + "abc", "2\x02" "0\x02" "0\x02" "abc\x02\r\n"},
        {"text without NUL", chatEvent({Eid::Talk, 0, 0, "abc", ""}).chopped(1) + "xyz", "5\x02" "0\x02" "0\x02" "abc\x02xyz\r\n"},
        {"trailing bytes", chatEvent({Eid::Talk, 0, 0, "abc", "t"}) + bytes("ffffffff"), "5\x02" "0\x02" "0\x02" "abc\x02t\r\n"},
    };
    clsBot& bot = chattingBot();
    QByteArray expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.sendPacket(Sid::ChatEvent, c.payload);
        sync();
        // A payload starting with 07 is a channel event, which empties the cache, so the expected
        // content starts over there; the others add to it.
        expected = c.payload.startsWith(bytes("07")) ? c.cached : expected + c.cached;
        EXPECT_EQ(readFile(bot.DataFile()), expected);
        EXPECT_TRUE(bot.SocketConnected());
    }
    // A short reply to SID_ENTERCHAT still enters the chat, with empty names.
    for (const QByteArray& payload : {QByteArray(), "A"_qba, "A\0B"_qba}) {
        server.sendPacket(Sid::EnterChat, payload);
        sync();
        EXPECT_TRUE(bot.Info().Online);
        // A name without its NUL still counts, so both "A" and "A\0B" give A. In the second the B
        // is the statstring, which leaves the account empty.
        EXPECT_EQ(bot.Info().Username, payload.isEmpty() ? "" : "A");
        EXPECT_TRUE(bot.Info().Account.isEmpty());
    }
}
