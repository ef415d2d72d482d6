// The plug-in as the window attaches it: events of the scripted server reach the script, its
// chat reaches the server, and faults, timers and edits of the file leave the bot in chat.

#include "Eid.h"
#include "ScriptsHarness.h"
#include "clsScripts.h"
#include "Sid.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// The log window, made by the loaded library, whose classes are not this program's copies.
QWidget* logWindow()
{
    // Matched by class name, since a cast would compare against this program's own copy of the
    // class and miss the library's.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (QLatin1String(widget->metaObject()->className()) == QLatin1String("frmScriptLog"))
            return widget;
    return nullptr;
}

// The harness base supplies the server, the bot and the home folder, so test bodies call say() and
// chat() directly. Tests that walk a table of cases make a new harness per case instead, so that
// no note or log line carries over from the case before.
class ScriptsLive : public ::testing::Test, protected ScriptsHarness {
protected:
    // The bot still holds its connection and the script still answers.
    void expectStillInChat()
    {
        // Cleared first because the comparison below is with the whole chat. The active script
        // must answer "!ok" with exactly one "ok".
        server.clearReceived();
        say("Alice", "!ok");
        EXPECT_EQ(chat(), QList<QByteArray>{"ok"});
        EXPECT_TRUE(bot().Info().Online);
        EXPECT_TRUE(server.clientConnected());
    }
    QString note() const { return bot().InterfaceNote(); }
};

} // namespace

TEST_F(ScriptsLive, EventsReachTheScriptAsTextAndItsChatReachesTheServer)
{
    botInChat(R"JS(
function OnUserTalk(username, ping, flags, message) {
    if (message === "!who")
        bot.send(username + " " + ping + " " + flags + " " + JSON.stringify(bot.info) + " " + bot.profile);
    else if (message === "!users")
        bot.send(bot.users().map(function (u) { return u.name + "/" + u.ping + "/" + u.flags + "/" + u.product; }).join(" "));
    else if (message === "!lines")
        bot.send("one\ntwo");
    else
        bot.send("echo " + message);
}
)JS", {{"J\xf6rg", 0x02}});
    // The name arrives with the single byte F6, which is not valid UTF-8, while the message below
    // is UTF-8. The script sees text in both cases, and what it sends leaves as UTF-8, so F6 comes
    // back as C3 B6.
    say("J\xf6rg", "!who", 0x02);
    say("Alice", "caf\xc3\xa9");
    join("Bob");
    // Leaves under a different case than it joined with. The user list must still drop the entry,
    // so "!users" names just Tavrix and Bob.
    leave("j\xf6rg");
    say("Bob", "!users");
    say("Bob", "!lines");
    // Four messages give five chat lines, because the newline in "one\ntwo" splits that send in
    // two.
    EXPECT_EQ(chat(), (QList<QByteArray>{
                          "J\xc3\xb6rg 20 2 {\"channel\":\"Lobby\",\"flags\":0,\"online\":true,\"product\":\"STAR\",\"username\":\"Tavrix\"} main",
                          "echo caf\xc3\xa9", "Tavrix/0/0/STAR Bob/20/0/SEXP", "one", "two"}));
    // The plug-in's own notes ("loaded ...") open no log window; only the script's lines do.
    EXPECT_EQ(logWindow(), nullptr);
}

TEST_F(ScriptsLive, AFaultIsReportedWithFileAndLineAndTheBotStaysInChat)
{
    struct Case {
        const char* fault;
        const char* report;
    };
    const QList<Case> cases = {
        {"throw new Error(\"boom\");", "Scripts/main.js:8: Error: boom"},
        {"undefinedFunction();", "Scripts/main.js:8: ReferenceError: undefinedFunction is not defined"},
        {"throw \"bad\";", "Scripts/main.js:2: uncaught bad"},
        {"for (;;) {}", "Scripts/main.js:2: OnUserTalk ran longer than 200 ms and was stopped"},
        {"setTimeout(function () { throw new Error(\"late\"); }, 1);", "Scripts/main.js:8: Error: late"},
        {"setTimeout(function () { for (;;) {} }, 1);", "Scripts/main.js:8: setTimeout callback ran longer than 200 ms and was stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ScriptsHarness harness;
        harness.botInChat(QByteArray(R"JS(
function OnUserTalk(username, ping, flags, message) {
    if (message === "!fault")
        fault();
    bot.send("ok");
}
function fault() {
    )JS") + c.fault + "\n}\n");
        harness.say("Alice", "!fault");
        const QString expected = QStringLiteral("Scripts: ") + QLatin1String(c.report);
        EXPECT_TRUE(harness.waitForNote(expected)) << harness.bot().InterfaceNote().toStdString();
        // The fault goes to the interface note and leaves the status text alone.
        EXPECT_EQ(harness.bot().StatusText(), "#Lobby (0x00000000)") << "the status line stays the bot's";
        EXPECT_TRUE(harness.waitForLog(QLatin1String(c.report))) << harness.logLines().join('\n').toStdString();
        // What the fault's own call sent reaches the server before it is cleared.
        ASSERT_TRUE(harness.server.sync());
        // The setTimeout cases let OnUserTalk finish, so it has already sent an "ok" that would
        // otherwise be counted with the one expected below. In the other cases the fault ends the
        // handler before its send.
        harness.server.clearReceived();
        harness.say("Alice", "!ok");
        EXPECT_EQ(harness.chat(), QList<QByteArray>{"ok"});
        EXPECT_TRUE(harness.bot().Info().Online);
        EXPECT_TRUE(harness.server.clientConnected());
    }
}

TEST_F(ScriptsLive, AScriptThatFailsToLoadIsReportedAndTheBotStaysInChat)
{
    struct Case {
        QByteArray script;
        // Start of the expected note. The rest of a syntax error's text is the engine's wording,
        // so it is not compared.
        const char* report;
    };
    // The last case declares a handler and sends a line before it hangs, so part of the script has
    // already run when the time limit stops it.
    const QList<Case> cases = {
        {"var a = 1;\nvar b = ;\n", "Scripts: Scripts/main.js:2: SyntaxError: "},
        {"\nthrow new Error(\"at load\");\n", "Scripts: Scripts/main.js:2: Error: at load"},
        {"\nwhile (true) {}\n", "Scripts: Scripts/main.js: its top level ran longer than 200 ms and was stopped"},
        {"function OnSendText() {}\nbot.send(\"hi\");\nwhile (true) {}\n", "Scripts: Scripts/main.js: its top level ran longer than 200 ms and was stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.left(80).constData());
        ScriptsHarness harness;
        clsBot& bot = harness.botInChat(c.script);
        EXPECT_TRUE(bot.InterfaceNote().startsWith(QLatin1String(c.report))) << bot.InterfaceNote().toStdString();
        harness.say("Alice", "!ok");
        // Neither an answer nor the "hi" from the last case may show up here.
        EXPECT_TRUE(harness.chat().isEmpty());
        EXPECT_TRUE(bot.Info().Online);
    }
}

TEST_F(ScriptsLive, AChangedFileIsLoadedAndOneThatFailsLeavesThePreviousScriptActive)
{
    botInChat("function OnUserTalk() { bot.send(\"one\"); }\n");
    // The handler reads a variable set at the top level, so an "ok" proves that the new file's top
    // level ran too, not just that its handler was found.
    writeScript("main", "var said = \"ok\";\nfunction OnUserTalk() { bot.send(said); }\n");
    ASSERT_TRUE(waitForNote("Scripts: loaded Scripts/main.js")) << note().toStdString();
    expectStillInChat();

    // The broken file must not disturb the running script: the handler from the previous load
    // still answers with its own value of said.
    writeScript("main", "function OnUserTalk() { bot.send(; }\n");
    ASSERT_TRUE(TestServer::waitFor([&] { return note().startsWith("Scripts: Scripts/main.js:1: SyntaxError"); })) << note().toStdString();
    EXPECT_TRUE(waitForLog("Scripts/main.js stays active"));
    expectStillInChat();
}

TEST_F(ScriptsLive, WithoutAScriptNothingRunsUntilOneAppearsAndTheProfileScriptGoesFirst)
{
    // An empty script stands for no script file at all, as the note checked next shows.
    botInChat(QByteArray());
    EXPECT_EQ(note(), "Scripts: no script Scripts/main.js or Scripts/default.js in " + home.path() + ", nothing runs");
    say("Alice", "hi");
    EXPECT_TRUE(chat().isEmpty());

    writeScript("default", "function OnUserTalk() { bot.send(\"default\"); }\n");
    ASSERT_TRUE(waitForNote("Scripts: loaded Scripts/default.js")) << note().toStdString();
    // The profile is called main, so its own file replaces default.js as soon as it appears. The
    // single "main" at the end shows that the default script no longer answers beside it.
    writeScript("main", "function OnUserTalk() { bot.send(\"main\"); }\n");
    ASSERT_TRUE(waitForNote("Scripts: loaded Scripts/main.js")) << note().toStdString();
    say("Alice", "hi");
    EXPECT_EQ(chat(), QList<QByteArray>{"main"});
}

// Timers run on the bot's event loop with real, short intervals: the plug-in contract hands a
// plug-in no clock. Order alone shows what ran, so the test only waits for chat lines.
TEST_F(ScriptsLive, TimersRunOnTheEventLoopAndCanBeCleared)
{
    // The interval stops itself on its third tick, after about 15 ms, and reports 60 ms later,
    // well after the 30 ms timeout. Had clearInterval failed, ticks would have grown past 3 in
    // that time, and a timeout that was not cleared would add its own line.
    botInChat(R"JS(
var ticks = 0;
function OnUserTalk(username, ping, flags, message) {
    clearTimeout(setTimeout(function () { bot.send("a cleared timeout ran"); }, 5));
    setTimeout(function (word) { bot.send("later " + word); }, 30, "too");
    var interval = setInterval(function () {
        if (++ticks === 3) {
            clearInterval(interval);
            setTimeout(function () { bot.send("ticked " + ticks); }, 60);
        }
    }, 5);
}
)JS");
    say("Alice", "go");
    ASSERT_TRUE(waitForChat(2));
    EXPECT_EQ(chat(), (QList<QByteArray>{"later too", "ticked 3"}));
}

TEST_F(ScriptsLive, TheLogGoesToItsFileAndToAWindowThatAFaultReopens)
{
    botInChat("log(\"first\");\nfunction OnUserTalk(u, p, f, m) { if (m === \"!fault\") null.x; else log(m); }\n");
    // The script's line comes first because its top level runs before the load is noted.
    EXPECT_EQ(logLines(), (QStringList{"first", "loaded Scripts/main.js"}));
    // Private, like the profiles.
    EXPECT_EQ(fileMode(home.path() + "/Logs"), 0700);
    EXPECT_EQ(fileMode(home.path() + "/Logs/main-scripts.log"), 0600);
    QWidget* window = logWindow();
    ASSERT_NE(window, nullptr);
    const auto text = [window] { return window->findChild<QPlainTextEdit*>("txtLog")->toPlainText(); };
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(text().endsWith("loaded Scripts/main.js"));

    // The pointer is used again below, so closing must hide the window, not delete it.
    window->close();
    say("Alice", "quiet");
    ASSERT_TRUE(waitForLog("quiet"));
    // An ordinary line still reaches the file but leaves a closed window closed; the fault that
    // follows brings it back.
    EXPECT_FALSE(window->isVisible());
    say("Alice", "!fault");
    ASSERT_TRUE(TestServer::waitFor([&] { return window->isVisible(); }));
    EXPECT_TRUE(text().contains(QRegularExpression("Scripts/main.js:2: TypeError: .*null")));
}

TEST_F(ScriptsLive, AHandlerLookedUpThroughAGetterStillRunsUnderTheWatchdog)
{
    // Merely looking up this handler runs script code that never returns, so the time limit has to
    // cover the lookup as well as the call. The profile lowers the limit to 50 ms, which the note
    // repeats.
    botInChat("Object.defineProperty(this, \"OnUserEmote\", { get: function () { for (;;) {} } });\n"
              "function OnUserTalk() { bot.send(\"ok\"); }\n",
              {}, {{"TimeLimit", "50"}});
    server.sendPacket(Sid::ChatEvent, ServerScripts::ChatEvent(Eid::Emote, 0, 0, "Alice", "waves"));
    EXPECT_TRUE(waitForNote("Scripts: Scripts/main.js: OnUserEmote ran longer than 50 ms and was stopped")) << note().toStdString();
    expectStillInChat();
}
