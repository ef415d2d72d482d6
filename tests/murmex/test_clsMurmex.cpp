// The chat plug-in's object on a real bot and profile: the line every event writes, the user
// list rules, and the window's life around Terminate and the user's close.

#include "PaneReader.h"
#include "TempHome.h"
#include "TestSupport.h"
#include "clsBot.h"
#include "clsMurmex.h"
#include "frmMurmex.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace tavrix;

namespace {

// Gives each test a bot with Murmex attached and default login settings. A test that needs other
// settings calls attach again, which replaces the plug-in and its window.
class MurmexTest : public ::testing::Test {
protected:
    void SetUp() override { attach({}); }
    void TearDown() override
    {
        // Cleanup detaches the plug-in and closes its window, but the window object goes only when
        // its deferred deletion is delivered. No event loop runs between tests, so that is done by
        // hand here.
        bot.Cleanup();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A bot on a profile with the given login settings and Murmex attached.
    void attach(const TempHome::Settings& login)
    {
        // Comes first so that the bot has let go of the previous plug-in before the assignment to
        // plugin below destroys it. Tests call attach in a loop and rely on this.
        bot.Cleanup();
        bot.setHome(home.path());
        bot.setFile(home.addProfile(QStringLiteral("p"), login));
        // The tests count on both values: "Me" is the name in the bot's own lines and the one that
        // marks a mention, and "Lobby" shows in the caption even when no channel event was raised.
        bot.Info().Username = "Me";
        bot.Info().Channel = "Lobby";
        // The new object is built before the old one is destroyed, so for a moment two plug-ins
        // exist, the old one already detached.
        plugin = std::make_unique<clsMurmex>();
        bot.AttachInterface(plugin.get(), QStringLiteral("Murmex"));
    }

    // Reads the pane anew on each call, so a result kept from before an event does not change with
    // it.
    QStringList lines() { return PaneReader::Lines(*plugin->Window().rtbChat); }
    QStringList rows() { return PaneReader::Rows(*plugin->Window().lvUsers); }
    QString caption() { return plugin->Window().lblChannel->text(); }

    TempHome home;
    clsBot bot;
    std::unique_ptr<clsMurmex> plugin;
};

// One event and the lines it must add, in PaneReader's form without the time stamp. An empty list
// means that the event must write nothing.
struct EventCase {
    const char* what;
    std::function<void(IInterface&)> raise;
    QStringList expected;
};

// Arguments go by reference, so each case makes its own.
void talk(IInterface& p, void (IInterface::*event)(QByteArray&, qint32&, qint32&, QByteArray&), QByteArray user, QByteArray text, qint32 ping = 0, qint32 flags = 0)
{
    (p.*event)(user, ping, flags, text);
}

} // namespace

// Covers the events that write one fixed form of line, those that must stay silent, and how bytes
// from the server become text. In the line break case the carriage return and the line feed each
// turn into a space, which gives the two spaces in "one  two".
TEST_F(MurmexTest, EveryEventWritesItsLine)
{
    const QList<EventCase> cases = {
        {"packets", [](IInterface& p) { quint8 id = 0x25; QByteArray d = "x"; p.OnPacketReceive(id, d); p.OnPacketSent(id, d); }, {}},
        {"connecting", [](IInterface& p) { p.OnConnecting(); }, {"yellow:Connecting.."}},
        {"connected", [](IInterface& p) { p.OnConnected(); }, {"green:Connected!"}},
        {"disconnect", [](IInterface& p) { p.OnDisconnect(); }, {"red:Connection to Battle.Net terminated!"}},
        {"socket error", [](IInterface& p) { qint16 n = 10061; QString d = "Connection refused"; p.OnSocketError(n, d); }, {"red:#10061: Connection refused"}},
        {"proxy connect", [](IInterface& p) { p.OnProxyConnect(); }, {"green:[SOCKS4] Connected!"}},
        {"proxy granted", [](IInterface& p) { p.OnProxyGranted(); }, {"green:[SOCKS4] Request granted!"}},
        {"proxy auth", [](IInterface& p) { p.OnProxyAuth(); }, {"yellow:[SOCKS4] Authorizing.."}},
        {"talk", [](IInterface& p) { talk(p, &IInterface::OnUserTalk, "alice", "hi"); }, {"yellow:<alice> |white:hi"}},
        {"emote", [](IInterface& p) { talk(p, &IInterface::OnUserEmote, "alice", "waves"); }, {"yellow:<alice waves> "}},
        {"whisper to", [](IInterface& p) { talk(p, &IInterface::OnUserWhisperTo, "bob", "psst"); }, {"yellow:<To: bob> |grey:psst"}},
        {"whisper from", [](IInterface& p) { talk(p, &IInterface::OnUserWhisperFrom, "bob", "psst"); }, {"yellow:<From: bob> |grey:psst"}},
        {"channel full", [](IInterface& p) { p.OnChannelFull(); }, {"red:Channel is full!"}},
        {"channel empty", [](IInterface& p) { p.OnChannelEmpty(); }, {"red:Channel is empty!"}},
        {"channel restricted", [](IInterface& p) { p.OnChannelRestricted(); }, {"red:Channel is restricted!"}},
        {"broadcast", [](IInterface& p) { QByteArray u = "Server", m = "maintenance"; p.OnBroadcast(u, m); }, {"cyan:Broadcast from Server:", "cyan:maintenance"}},
        {"information", [](IInterface& p) { QByteArray m = "Welcome"; p.OnInformation(m); }, {"yellow:Welcome"}},
        {"error", [](IInterface& p) { QByteArray m = "That user is not logged on."; p.OnError(m); }, {"red:That user is not logged on."}},
        {"own text", [](IInterface& p) { QByteArray m = "hello all"; p.OnSendText(m); }, {"cyan:<Me> |white:hello all"}},
        {"own command", [](IInterface& p) { QByteArray m = "/join x"; p.OnSendText(m); }, {}},
        {"problem", [](IInterface& p) { Problem e = FailCdkeyExDecoding; QByteArray i; p.OnProblem(e, i); }, {"red:Expansion cdkey could not be decoded!"}},
        {"proof problem", [](IInterface& p) { Problem e = FailProof; QByteArray i = "M2"; p.OnProblem(e, i); }, {}},
        {"unknown problem", [](IInterface& p) { Problem e = Problem(42); QByteArray i; p.OnProblem(e, i); }, {}},
        // Server texts keep their bytes: no markup, UTF-8 where valid, else Latin-1, one line.
        {"markup", [](IInterface& p) { talk(p, &IInterface::OnUserTalk, "<b>x</b>", "<i>&amp;</i>"); }, {"yellow:<<b>x</b>> |white:<i>&amp;</i>"}},
        {"utf-8", [](IInterface& p) { talk(p, &IInterface::OnUserTalk, "J\xc3\xb6rg", "\xe2\x82\xac"); }, {"yellow:<J\u00f6rg> |white:\u20ac"}},
        {"latin-1", [](IInterface& p) { talk(p, &IInterface::OnUserTalk, "J\xf6rg", "caf\xe9"); }, {"yellow:<J\u00f6rg> |white:caf\u00e9"}},
        {"line breaks", [](IInterface& p) { talk(p, &IInterface::OnUserTalk, "a", "one\r\ntwo"); }, {"yellow:<a> |white:one  two"}},
        {"percent", [](IInterface& p) { talk(p, &IInterface::OnUserTalk, "%1%2", " spaced  "); }, {"yellow:<%1%2> |white: spaced  "}},
    };
    for (const EventCase& c : cases) {
        // A fresh plug-in for each case, so the whole pane can be compared and no line of an
        // earlier case remains. The setting matters to the proxy cases, whose text names the SOCKS
        // version.
        attach({{"SocksVer", "4"}});
        c.raise(*plugin);
        EXPECT_EQ(lines(), c.expected) << c.what;
    }
}

// The same code means different things in the two protocols: 92 has a text under version 4 and
// none under 5, and 1 the other way round. A code without a meaning in the profile's version
// writes no line, which the cases with an empty list check, among them 0 and 9 just outside the
// range of version 5.
TEST_F(MurmexTest, ProxyRejectionsDependOnTheSocksVersion)
{
    struct Case {
        const char* version;
        quint8 code;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"4", 91, {"red:[SOCKS4] Request rejected or failed!"}},
        {"4", 92, {"red:[SOCKS4] Request rejected because SOCKS cannot IDENT on the client!"}},
        {"4", 93, {"red:[SOCKS4] Request rejected because the client program and the ID report different userID's!"}},
        {"4", 1, {}},
        {"5", 92, {}},
        {"5", 1, {"red:[SOCKS5] Request failed, general server failure!"}},
        {"5", 5, {"red:[SOCKS5] Request failed, connection refused!"}},
        {"5", 8, {"red:[SOCKS5] Request failed, address type not supported!"}},
        {"5", 0, {}},
        {"5", 9, {}},
    };
    for (const Case& c : cases) {
        attach({{"SocksVer", c.version}});
        // The event takes its argument by non-const reference, and the case is const, so it gets a
        // copy.
        quint8 code = c.code;
        plugin->OnProxyRejected(code);
        EXPECT_EQ(lines(), c.expected) << "SOCKS" << c.version << " code " << int(c.code);
    }
    // The authorizing line takes its version from the profile too. The "4" form is checked with
    // the other events.
    attach({{"SocksVer", "5"}});
    plugin->OnProxyAuth();
    EXPECT_EQ(lines(), QStringList{"yellow:[SOCKS5] Authorizing.."});
}

// Follows one channel visit through a single plug-in, so each step starts from the rows the step
// before it left. Reordering or removing a step changes what the later ones must show.
TEST_F(MurmexTest, UserListFollowsPresenceJoinLeaveFlagsAndChannel)
{
    enum Kind { Present, Join, Leave, Flags, Channel };
    // What to raise and what must hold afterwards. For a Channel step, name is the channel. rows
    // and caption give the full state after the step, while newLines holds just the lines that the
    // step adds.
    struct Step {
        Kind kind;
        QByteArray name;
        qint32 ping;
        qint32 flags;
        QByteArray stat;
        QStringList rows;
        QStringList newLines;
        QString caption;
    };
    // The last number of a row is the image index, which depends on both the client and the flags.
    // With the same "NB2W 1", Bob has image 17 while his flags are 0 and image 6 once they are
    // 0x20. A client tag that is not known, such as zzzz, gives image 0 and the name Unknown
    // Client.
    const QList<Step> steps = {
        {Channel, "Lobby", 0, 0, {}, {}, {"cyan:Joined Channel: |white:Lobby"}, "Lobby (0)"},
        {Present, "alice", 0, 16, "PXES 0 0", {"alice:0ms:14"}, {"green:alice is here (0ms, 16, BroodWar)"}, "Lobby (1)"},
        {Present, "Bob", 31, 2, "RATS", {"alice:0ms:14", "Bob:31ms:3"}, {"green:Bob is here (31ms, 2, StarCraft)"}, "Lobby (2)"},
        // A listed name (in any letter case) keeps its one row and takes the new ping and image; the line is written as ever.
        {Join, "BOB", 47, 0, "NB2W 1", {"alice:0ms:14", "Bob:47ms:17"}, {"green:BOB joined (47ms, 0, WarCraft II)"}, "Lobby (2)"},
        {Present, "ALICE", 9, 0, "RATS", {"alice:9ms:11", "Bob:47ms:17"}, {"green:ALICE is here (9ms, 0, StarCraft)"}, "Lobby (2)"},
        {Join, "x", -1, 0, "zzzz", {"alice:9ms:11", "Bob:47ms:17", "x:-1ms:0"}, {"green:x joined (-1ms, 0, Unknown Client)"}, "Lobby (3)"},
        // Flags on a listed name change its image only.
        {Flags, "bob", 99, 0x20, "NB2W 1", {"alice:9ms:11", "Bob:47ms:6", "x:-1ms:0"}, {}, "Lobby (3)"},
        // Flags on an unlisted name add it as a presence.
        {Flags, "carol", 5, 0, "3RAW", {"alice:9ms:11", "Bob:47ms:6", "x:-1ms:0", "carol:5ms:19"}, {"green:carol is here (5ms, 0, Reign of Chaos)"}, "Lobby (4)"},
        // A leave in other letter case removes the name's row.
        {Leave, "bOB", 0, 0, {}, {"alice:9ms:11", "x:-1ms:0", "carol:5ms:19"}, {"green:bOB left the channel!"}, "Lobby (3)"},
        {Leave, "nobody", 0, 0, {}, {"alice:9ms:11", "x:-1ms:0", "carol:5ms:19"}, {"green:nobody left the channel!"}, "Lobby (3)"},
        // Names fold as letters do, not only ASCII ones.
        {Join, "J\xc3\xb6rg", 1, 0, "RATS", {"alice:9ms:11", "x:-1ms:0", "carol:5ms:19", "J\u00f6rg:1ms:11"}, {"green:J\u00f6rg joined (1ms, 0, StarCraft)"}, "Lobby (4)"},
        {Leave, "J\xc3\x96RG", 0, 0, {}, {"alice:9ms:11", "x:-1ms:0", "carol:5ms:19"}, {"green:J\u00d6RG left the channel!"}, "Lobby (3)"},
        {Channel, "Other", 0, 0, {}, {}, {"cyan:Joined Channel: |white:Other"}, "Other (0)"},
    };
    // Grows with the steps, because the pane is not emptied between them, not even by a new
    // channel.
    QStringList expectedLines;
    for (const Step& s : steps) {
        // Copies, since the events take non-const references and the steps are const.
        QByteArray name = s.name, stat = s.stat;
        qint32 ping = s.ping, flags = s.flags;
        switch (s.kind) {
        case Present: plugin->OnUserPresent(name, ping, flags, stat); break;
        case Join: plugin->OnUserJoin(name, ping, flags, stat); break;
        // A leave and a channel event carry no ping or client text, so those fields of the step go
        // unused.
        case Leave: plugin->OnUserLeave(name, flags); break;
        case Flags: plugin->OnUserFlags(name, ping, flags, stat); break;
        case Channel: plugin->OnChannel(name, flags); break;
        }
        // A step without new lines leaves this as it was, so the comparison below also proves that
        // nothing was written, as for the flags of the listed bob.
        expectedLines += s.newLines;
        EXPECT_EQ(rows(), s.rows) << s.name.constData();
        EXPECT_EQ(lines(), expectedLines) << s.name.constData();
        EXPECT_EQ(caption(), s.caption) << s.name.constData();
    }
}

// The flags arrive for a name not yet listed and add it as a presence. The presence that follows
// then finds the name listed and must update that row instead of adding a second one.
TEST_F(MurmexTest, TheBotIsListedOnceWhenItsFlagsComeBeforeItsPresence)
{
    // The order a real server sends on entering a channel: the bot's flags, then every presence.
    QByteArray channel = "Lobby", me = "Me", other = "alice", stat = "RATS 0 0";
    qint32 flags = 0, ping = 0, opFlags = 0x02, myPing = 31;
    plugin->OnChannel(channel, flags);
    plugin->OnUserFlags(me, myPing, opFlags, stat);
    plugin->OnUserPresent(me, myPing, opFlags, stat);
    plugin->OnUserPresent(other, ping, flags, stat);
    // Flags of 2 give the bot image 3, where alice with the same client and no flags has 11.
    EXPECT_EQ(rows(), (QStringList{"Me:31ms:3", "alice:0ms:11"}));
    EXPECT_EQ(caption(), "Lobby (2)");
    // Both events write the presence line, so the bot has two lines for its one row.
    EXPECT_EQ(lines(), (QStringList{"cyan:Joined Channel: |white:Lobby", "green:Me is here (31ms, 2, StarCraft)",
                                    "green:Me is here (31ms, 2, StarCraft)", "green:alice is here (0ms, 0, StarCraft)"}));
}

// A new channel empties the list as well, so the rows have to be read between the disconnect and
// the next channel to show that the disconnect did it.
TEST_F(MurmexTest, DisconnectEmptiesTheListAndTheCaption)
{
    QByteArray channel = "Lobby", a = "a", stat = "RATS";
    qint32 flags = 0, ping = 0;
    plugin->OnChannel(channel, flags);
    plugin->OnUserPresent(a, ping, flags, stat);
    // Makes sure there is something to empty, without which the checks after the disconnect would
    // prove nothing.
    ASSERT_EQ(caption(), "Lobby (1)");
    plugin->OnDisconnect();
    EXPECT_EQ(rows(), QStringList{});
    // Wholly empty, not a name or a count of 0 as on entering a channel.
    EXPECT_EQ(caption(), "");
    EXPECT_EQ(lines().last(), "red:Connection to Battle.Net terminated!");
    // The next channel starts from an empty list.
    plugin->OnChannel(channel, flags);
    plugin->OnUserPresent(a, ping, flags, stat);
    EXPECT_EQ(rows(), QStringList{"a:0ms:11"});
}

// A QLabel can take text that looks like HTML for rich text. caption() returns the same string
// either way, so the test also measures the label's size, which differs once tags are acted on.
TEST_F(MurmexTest, TheCaptionShowsAServersChannelNameAsText)
{
    QTemporaryDir dir;
    // A real picture file, so that an img tag taken as markup would find something to load and
    // make the label about 300 pixels high.
    QImage big(300, 300, QImage::Format_RGB32);
    big.fill(Qt::red);
    const QString picture = dir.path() + "/big.png";
    ASSERT_TRUE(big.save(picture));
    const QLabel& label = *plugin->Window().lblChannel;
    const QFontMetrics metrics(label.font());
    for (const QByteArray& name : {QByteArray("<font size=7>x</font>"), "<img src=\"" + picture.toUtf8() + "\">", QByteArray("<b>a</b> &amp; b")}) {
        // The name is put in the bot's info as well as in the event, so both sources of a channel
        // name agree.
        bot.Info().Channel = name;
        QByteArray channel = name, user = "u", stat = "RATS";
        qint32 flags = 0;
        plugin->OnChannel(channel, flags);
        // flags serves as the ping too; both are 0 here.
        plugin->OnUserJoin(user, flags, flags, stat);
        const QString shown = QString::fromUtf8(name) + " (1)";
        EXPECT_EQ(caption(), shown);
        // Laid out as the characters themselves: one line of their width, no picture, no big font.
        EXPECT_LT(label.sizeHint().height(), 2 * metrics.height() + 2 * label.frameWidth() + 2 * label.margin() + 4) << name.constData();
        // Tags that were acted on would take up no width: "<b>a</b> &amp; b" would shrink to the
        // width of "a & b".
        EXPECT_GE(label.sizeHint().width(), metrics.horizontalAdvance(shown)) << name.constData();
    }
}

// The two menu options hide lines only. The events must still add, update and remove rows: a and b
// come in, flags on b change a listed row, flags on c add one, and a leaves, so b and c remain.
TEST_F(MurmexTest, HiddenPresenceAndJoinLeaveStillKeepTheList)
{
    // trigger toggles a checkable action as a user's click does, here from off to on.
    plugin->Window().mnuHidePresent->trigger();
    plugin->Window().mnuHideJL->trigger();
    QByteArray a = "a", b = "b", stat = "RATS";
    qint32 ping = 0, flags = 0;
    plugin->OnUserPresent(a, ping, flags, stat);
    plugin->OnUserJoin(b, ping, flags, stat);
    plugin->OnUserFlags(b, ping, flags, stat);
    QByteArray c = "c";
    plugin->OnUserFlags(c, ping, flags, stat);
    plugin->OnUserLeave(a, flags);
    EXPECT_EQ(rows(), (QStringList{"b:0ms:11", "c:0ms:11"}));
    EXPECT_EQ(lines(), QStringList{});
    // No channel event is raised in this test, so the name comes from what attach put in the bot's
    // info.
    EXPECT_EQ(caption(), "Lobby (2)");
}

// The bot ends the plug-in first, and the plug-in object is destroyed later. The window must go
// once, and the second event must not try to delete it again.
TEST_F(MurmexTest, TerminateFromTheBotClosesTheWindowOnce)
{
    // A QPointer turns null when its object is destroyed, so it can be read after the deletion.
    QPointer<frmMurmex> window = &plugin->Window();
    ASSERT_TRUE(window->isVisible());
    int destroyed = 0;
    QObject::connect(window, &QObject::destroyed, [&] { ++destroyed; });
    bot.Cleanup();
    // Right after Cleanup the window may be hidden and waiting for deletion or already gone;
    // either will do.
    EXPECT_FALSE(window && window->isVisible());
    EXPECT_EQ(bot.Interface(), nullptr);
    // Delivers the deferred deletion, after which the window has to be gone and not just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(destroyed, 1);
    // The plug-in goes after its window here, and the count must stay at 1.
    plugin.reset();
    EXPECT_EQ(destroyed, 1);
}

// The other way round: the user closes the window, and the bot must drop the plug-in and its name
// without a call from the test.
TEST_F(MurmexTest, ClosingTheWindowDetachesThePlugin)
{
    QPointer<frmMurmex> window = &plugin->Window();
    window->close();
    EXPECT_EQ(bot.Interface(), nullptr);
    EXPECT_TRUE(bot.InterfaceName().isEmpty());
    // The plug-in is destroyed while the window's deletion may still be pending, so the window
    // must be able to outlive it until the events are delivered.
    plugin.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// This plug-in is never attached to a bot. Its events must still find a pane to write to, and the
// bot's name in its own lines is empty, hence "<> ".
TEST_F(MurmexTest, EventBeforeInitializeFindsAWindow)
{
    clsMurmex early;
    early.OnConnecting();
    EXPECT_EQ(PaneReader::Lines(*early.Window().rtbChat), QStringList{"yellow:Connecting.."});
    QByteArray m = "hi";
    early.OnSendText(m);
    EXPECT_EQ(PaneReader::Lines(*early.Window().rtbChat).last(), "cyan:<> |white:hi");
}

// A line is marked when the bot's name stands in another user's text as a word of its own, in any
// letter case. The sender's name does not count, nor do the bot's own lines or the server's. In
// "meet me" the first place where the name fits is the start of "meet", so the search has to go on
// past it to the last word.
TEST_F(MurmexTest, AnotherUsersLineThatNamesTheBotIsMarked)
{
    // The bot is "Me" (see attach).
    const struct {
        const char* what;
        std::function<void(IInterface&)> raise;
        bool marked;
    } cases[] = {
        {"talk", [](IInterface& p) { talk(p, &IInterface::OnUserTalk, "alice", "hi me!"); }, true},
        {"emote", [](IInterface& p) { talk(p, &IInterface::OnUserEmote, "alice", "waves at ME"); }, true},
        {"whisper", [](IInterface& p) { talk(p, &IInterface::OnUserWhisperFrom, "bob", "[Me] psst"); }, true},
        {"a word of its own after one it begins", [](IInterface& p) { talk(p, &IInterface::OnUserTalk, "alice", "meet me"); }, true},
        {"only inside words", [](IInterface& p) { talk(p, &IInterface::OnUserTalk, "alice", "meet the men"); }, false},
        {"name as the sender alone", [](IInterface& p) { talk(p, &IInterface::OnUserTalk, "mEdic", "hello"); }, false},
        {"the bot itself", [](IInterface& p) { talk(p, &IInterface::OnUserTalk, "me", "me again"); }, false},
        {"its own whisper", [](IInterface& p) { talk(p, &IInterface::OnUserWhisperTo, "bob", "it is me"); }, false},
        {"its own line", [](IInterface& p) { QByteArray m = "me"; p.OnSendText(m); }, false},
        {"the server", [](IInterface& p) { QByteArray m = "Me has been kicked"; p.OnInformation(m); }, false},
    };
    for (const auto& c : cases) {
        attach({});
        c.raise(*plugin);
        const ChatView& pane = *plugin->Window().rtbChat;
        ASSERT_EQ(pane.lineCount(), 1) << c.what;
        EXPECT_EQ(pane.isMarked(0), c.marked) << c.what;
    }
}

// The pane's own line comes first and the script's output after it, so the order of the expected
// lines is part of what is checked. The script is turned on and off through the menu, and the
// stored setting is read back each time.
TEST_F(MurmexTest, RunScriptsHandsTheScriptEveryEventAfterItsLineAndShowsTheScriptLog)
{
    bot.setProfile(QStringLiteral("p"));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Scripts")));
    writeFile(home.path() + QStringLiteral("/Scripts/default.js"), R"JS(
function show(name, args) { log(name + " " + Array.prototype.slice.call(args).join(",")); }
function OnUserTalk() { show("OnUserTalk", arguments); }
function OnUserPresent() { show("OnUserPresent", arguments); }
function OnUserFlags() { show("OnUserFlags", arguments); }
function OnSendText() { show("OnSendText", arguments); }
function OnError() { throw new Error("no " + arguments[0]); }
function OnChannelFull() { log("one\ntwo\r\nthree"); }
)JS");
    // Off until checked: the script neither runs nor shows.
    const auto raiseTalk = [this] { talk(*plugin, &IInterface::OnUserTalk, "alice", "hi", 15, 16); };
    raiseTalk();
    EXPECT_EQ(lines(), QStringList{"yellow:<alice> |white:hi"});

    // Turns the option on, which loads the script at once, before any further event.
    plugin->Window().mnuRunScripts->trigger();
    EXPECT_EQ(bot.ReadSetting("Murmex", "RunScripts"), "1");
    EXPECT_EQ(plugin->ScriptName(), "Scripts/default.js");
    EXPECT_EQ(lines().last(), "grey:Script: loaded Scripts/default.js");

    // These cases share one plug-in, unlike those of EveryEventWritesItsLine, because a new one
    // would have to load the script again. The fault case is followed by another on purpose: an
    // error in one handler must not stop the script from getting the next event.
    const QList<EventCase> cases = {
        {"talk", [&](IInterface&) { raiseTalk(); }, {"yellow:<alice> |white:hi", "white:Script: OnUserTalk alice,15,16,hi"}},
        // A user the pane lists for its flags is still flags to the script.
        {"flags", [](IInterface& p) { talk(p, &IInterface::OnUserFlags, "bob", "PXES 0 0", 30, 2); },
         {"green:bob is here (30ms, 2, BroodWar)", "white:Script: OnUserFlags bob,30,2,PXES 0 0"}},
        {"own text", [](IInterface& p) { QByteArray m = "hello"; p.OnSendText(m); }, {"cyan:<Me> |white:hello", "white:Script: OnSendText hello"}},
        // A command shows no line of its own, but the script hears of it.
        {"own command", [](IInterface& p) { QByteArray m = "/join x"; p.OnSendText(m); }, {"white:Script: OnSendText /join x"}},
        {"fault", [](IInterface& p) { QByteArray m = "way"; p.OnError(m); },
         {"red:way", "red:Script: Scripts/default.js:7: Error: no way"}},
        {"line breaks", [](IInterface& p) { p.OnChannelFull(); }, {"red:Channel is full!", "white:Script: one two  three"}},
    };
    for (const EventCase& c : cases) {
        // The number of lines so far, so that mid(before) below gives just what this case added.
        const qsizetype before = lines().size();
        c.raise(*plugin);
        EXPECT_EQ(lines().mid(before), c.expected) << c.what;
    }
    // A fault goes to the script log and the plug-in's note as well.
    EXPECT_TRUE(readFile(home.path() + QStringLiteral("/Logs/p-scripts.log")).contains("Scripts/default.js:7: Error: no way\n"));

    // Unchecked, the script stops at once and the setting says so.
    plugin->Window().mnuRunScripts->trigger();
    // The setting is written as "0", not removed.
    EXPECT_EQ(bot.ReadSetting("Murmex", "RunScripts"), "0");
    EXPECT_TRUE(plugin->ScriptName().isEmpty());
    // Counted after the option is off, so any line from the script in answer to this talk would
    // make the list longer than the one line expected.
    const qsizetype before = lines().size();
    raiseTalk();
    EXPECT_EQ(lines().mid(before), QStringList{"yellow:<alice> |white:hi"});
}
