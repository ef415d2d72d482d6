// Each example of Dev/Scripts/examples, as a user copies it into HOME/Scripts, against a
// scripted conversation in the channel.

#include "Eid.h"
#include "ScriptsHarness.h"
#include "Sid.h"
#include "modIniHandling.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

class ScriptsExample : public ::testing::Test, protected ScriptsHarness {
protected:
    clsBot& run(const char* example, const QList<QPair<QByteArray, qint32>>& members = {})
    {
        // The example's own text becomes HOME/Scripts/main.js, so the tests run the file users
        // copy.
        return botInChat(readFile(QStringLiteral(TAVRIX_SCRIPTS_EXAMPLES "/") + QLatin1String(example)), members);
    }
};

} // namespace

TEST_F(ScriptsExample, GreeterWelcomesNewcomersButNotItselfNorARejoinWithinAMinute)
{
    run("greeter.js");
    join("Bob");
    leave("Bob");
    join("bob");
    join("TAVRIX");
    join("Carol");
    // "bob" is taken for the Bob greeted a moment before and "TAVRIX" for the bot itself, both
    // despite the case, so four joins give two greetings.
    EXPECT_EQ(chat(), (QList<QByteArray>{"Welcome to Lobby, Bob!", "Welcome to Lobby, Carol!"}));
}

TEST_F(ScriptsExample, CommandsAnswerTimeSeenAndHelpAndKeepLastSeenInTheProfile)
{
    run("commands.js", {{"Alice", 0}});
    say("Alice", "!time");
    join("Bob");
    say("Bob", "hello");
    leave("Bob");
    say("Alice", "!seen bob");
    say("Alice", "!seen Alice");
    say("Alice", "!seen Nobody");
    say("Alice", "!seen");
    say("Alice", "!HELP");
    say("Alice", "time?");
    const QList<QByteArray> said = chat();
    // Alice's six lines with a leading "!" get one answer each; Bob's "hello" and her "time?" get
    // none.
    ASSERT_EQ(said.size(), 6) << said.join('|').toStdString();
    EXPECT_TRUE(QRegularExpression("^The time is \\d\\d:\\d\\d:\\d\\d\\.$").match(QString::fromUtf8(said[0])).hasMatch()) << said[0].toStdString();
    EXPECT_TRUE(said[1].startsWith("bob was last seen ")) << said[1].toStdString();
    EXPECT_EQ(said.mid(2), (QList<QByteArray>{"Alice is here now.", "I have not seen Nobody.", "Usage: !seen NAME", "Commands: !time, !seen, !help"}));
    // The key holds the name in lower case though the user joined as Bob. A missing key would read
    // as 0 and fail the check below.
    const qint64 seen = modIniHandling::ReadIni(profile, "Scripts", "seen.bob").toLongLong();
    EXPECT_GT(seen, QDateTime::currentMSecsSinceEpoch() - 60000);
}

TEST_F(ScriptsExample, FilterWarnsWithoutOperatorRightsKicksWithThemAndSparesOperators)
{
    run("filter.js", {{"Spammer", 0}, {"Op", 0x02}});
    say("Spammer", "Buy GOLD here");
    say("Op", "no spam please", 0x02);
    say("Spammer", "a clean line");
    // The bot gains flag 0x02 in mid-conversation: Spammer's bad line drew a warning before this
    // and draws a kick after it.
    server.sendPacket(Sid::ChatEvent, ServerScripts::ChatEvent(Eid::UserFlags, 0x02, 0, "Tavrix", "RATS 0 0"));
    say("Spammer", "free CD-key!");
    EXPECT_EQ(chat(), (QList<QByteArray>{"Spammer, please watch your language.", "/kick Spammer Watch your language."}));
}

TEST_F(ScriptsExample, LoggerWritesTheChannelToTheScriptLog)
{
    run("logger.js");
    say("Alice", "hello");
    join("Bob");
    server.sendPacket(Sid::ChatEvent, ServerScripts::ChatEvent(Eid::Emote, 0, 0, "Bob", "waves"));
    leave("Bob");
    // "Bob left" is the last line due, so once it is there the exact comparison below sees the
    // whole log.
    ASSERT_TRUE(waitForLog("Bob left"));
    // "joined channel Lobby" is logged although the bot was in Lobby before the plug-in was
    // attached.
    EXPECT_EQ(logLines(), (QStringList{"loaded Scripts/main.js", "joined channel Lobby", "<Alice> hello", "Bob joined", "<Bob waves>", "Bob left"}));
}
