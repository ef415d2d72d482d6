// The bot list while it runs: profiles that come, go and change in Profiles/ as users and
// editors make them, and bots beside another process that runs one of their profiles (another
// ProfileLocks stands for that process).

#include "Bots.h"
#include "ProfileLocks.h"
#include "TempHome.h"
#include "TestServer.h"
#include "TestSupport.h"
#include "clsBot.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace tavrix;

namespace {

// Names come out in the order all() yields, so comparing the result with a list checks row order
// as well as membership.
QStringList rowProfiles(const Bots& bots)
{
    QStringList out;
    for (const clsBot* bot : bots.all())
        out.append(bot->Profile());
    return out;
}

// Runs the event loop long enough for any further batch of changes to arrive.
void settle()
{
    // The condition looks at nothing but the clock, so the full three batch intervals pass even
    // when events arrive early; a late batch then still lands before the caller compares.
    const QDeadlineTimer deadline(3 * ProfileFolder::BatchMilliseconds);
    runUntil([&] { return deadline.hasExpired(); });
}

// Replaces what is at to, as an editor's save does (QFile::rename would refuse).
void rename(const QString& from, const QString& to)
{
    // A failing ASSERT leaves only this helper, not the test that called it; the test goes on and
    // fails later at its own expectations.
    ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0) << from.toStdString() << " -> " << to.toStdString();
}

// The list's signals as "added NAME@ROW", "removed NAME@ROW" and "changed NAME"; a row is
// checked against the list itself once the bot is in it.
class FollowedHome : public ::testing::Test {
protected:
    // Load comes before the connects, so alpha and delta, there from the start, record no events.
    // FollowProfiles comes after them, so no followed change can slip by unrecorded.
    void SetUp() override
    {
        for (const char* name : {"alpha", "delta"})
            home.addProfile(name, {});
        ASSERT_TRUE(bots.Load(home.path()));
        // botAdded carries no row, so the announced row is kept here until botAdded can compare it
        // with rowOf.
        QObject::connect(&bots, &Bots::botAboutToBeAdded, [this](int row) { comingRow = row; });
        QObject::connect(&bots, &Bots::botAdded, [this](clsBot* bot) {
            EXPECT_EQ(bots.rowOf(bot), comingRow);
            events.append(QStringLiteral("added %1@%2").arg(bot->Profile()).arg(comingRow));
        });
        // Recorded at the announcement, while the bot can still be asked for its name.
        QObject::connect(&bots, &Bots::botAboutToBeRemoved,
                         [this](clsBot* bot, int row) { events.append(QStringLiteral("removed %1@%2").arg(bot->Profile()).arg(row)); });
        QObject::connect(&bots, &Bots::profileChanged, [this](clsBot* bot) { events.append("changed " + bot->Profile()); });
        QString error;
        ASSERT_TRUE(bots.FollowProfiles(&error)) << error.toStdString();
    }

    // Runs a change and waits until the expected events came, and then for stragglers.
    void expect(const std::function<void()>& change, const QStringList& expected)
    {
        events.clear();
        change();
        // With no events expected this holds at once, and settle() alone gives unwanted events the
        // time to show up. Waiting for at least the expected count keeps a surplus from hanging
        // the wait.
        EXPECT_TRUE(runUntil([&] { return events.size() >= expected.size(); })) << events.join(" | ").toStdString();
        settle();
        EXPECT_EQ(events, expected);
    }

    QString profiles() const { return home.path() + "/Profiles/"; }

    // Declared before bots, so it is destroyed after them and the home exists as long as the list
    // that follows it.
    TempHome home;
    Bots bots;
    QStringList events;
    // -1 is no row: it stands until the first announcement.
    int comingRow = -1;
};

} // namespace

TEST_F(FollowedHome, ProfilesThatComeGoOrChangeAreTakenUpAndEditorsFilesAreNot)
{
    // The steps share one folder and one list, so each starts from the rows the one before left,
    // and their order matters. After bravo the rows are alpha 0, bravo 1, charlie 2, delta 3;
    // renaming charlie to echo therefore removes row 2 first and then adds echo at row 3 of the
    // shortened list.
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList events;
        QStringList rows;
    } steps[] = {
        {"a new profile takes its row in name order", [&] { writeFile(profiles() + "charlie.ini", "[Login]\r\n"); }, {"added charlie@1"},
         {"alpha", "charlie", "delta"}},
        {"editors' temporary, backup and hidden files are no profiles, nor is a folder",
         [&] {
             // Some of these names contain .ini without ending in it, and .hidden.ini ends in it
             // but starts with a dot, so neither test alone would keep them all out.
             for (const char* name : {".charlie.ini.swp", "charlie.ini~", "charlie.ini.Xy12Zq", ".#charlie.ini", "4913", ".hidden.ini", "notes.txt"})
                 writeFile(profiles() + name, "[Login]\r\n");
             // The name fits a profile, so only its being a folder keeps it out.
             ASSERT_TRUE(QDir().mkdir(profiles() + "folder.ini"));
         },
         {}, {"alpha", "charlie", "delta"}},
        {"a save through a temporary file renamed over the profile is one change",
         [&] {
             // The temporary file appears in the followed folder itself, yet neither its coming
             // nor its going may add an event to the one change of alpha.
             writeFile(profiles() + "alpha.ini.Ab12Cd", "[Login]\r\nUsername=edited\r\n");
             rename(profiles() + "alpha.ini.Ab12Cd", profiles() + "alpha.ini");
         },
         {"changed alpha"}, {"alpha", "charlie", "delta"}},
        {"a file renamed into place is a new profile",
         [&] {
             // Without the ending the file is no profile yet; the rename is what makes it one.
             writeFile(profiles() + "draft", "[Login]\r\n");
             rename(profiles() + "draft", profiles() + "bravo.ini");
         },
         {"added bravo@1"}, {"alpha", "bravo", "charlie", "delta"}},
        {"a rename is one profile going and another coming", [&] { rename(profiles() + "charlie.ini", profiles() + "echo.ini"); },
         {"removed charlie@2", "added echo@3"}, {"alpha", "bravo", "delta", "echo"}},
        {"a removed file takes its row along", [&] { ASSERT_TRUE(QFile::remove(profiles() + "delta.ini")); }, {"removed delta@2"},
         {"alpha", "bravo", "echo"}},
        {"new rights are a change", [&] { ASSERT_TRUE(QFile::setPermissions(profiles() + "bravo.ini", QFile::ReadOwner)); }, {"changed bravo"},
         {"alpha", "bravo", "echo"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        expect(step.change, step.events);
        // Events alone could be right while the list is wrong, so the rows are compared after each
        // step too.
        EXPECT_EQ(rowProfiles(bots), step.rows);
    }
}

TEST_F(FollowedHome, ARemovedProfileFreesItsIndexAndItsLockAndEmptiesItsCache)
{
    clsBot* delta = bots.find("delta");
    // Claimed first, so that there is a lock for the removal to let go.
    ASSERT_TRUE(delta->Claim());
    // Index and name are noted now because the pointer is not used again once the profile is gone.
    const qint16 index = delta->Index();
    const QString cache = home.path() + "/Cache/delta.lrd";
    writeFile(cache, "cached line\r\n");
    QList<StatusLine> lines;
    QObject::connect(delta, &clsBot::statusChanged, [&](qint16, qint32 color, const QString& text) { lines.append({color, text}); });

    // Only alpha sorts before delta, hence row 1.
    expect([&] { ASSERT_TRUE(QFile::remove(profiles() + "delta.ini")); }, {"removed delta@1"});
    EXPECT_EQ(lines, QList<StatusLine>({{ColorRed, "Offline"}}));
    EXPECT_EQ(readFile(cache), "");
    QString error;
    // A separate ProfileLocks can take the lock only if the bot no longer holds it. It is a
    // temporary, so it is gone again before the next check.
    EXPECT_TRUE(ProfileLocks().take(profiles() + "delta.ini", &error)) << "its lock is let go: " << error.toStdString();
    EXPECT_EQ(bots.bot(index), nullptr);
    EXPECT_EQ(bots.find("delta"), nullptr);

    // The next profile takes the free index.
    expect([&] { writeFile(profiles() + "zulu.ini", "[Login]\r\n"); }, {"added zulu@1"});
    // The index is a bot's number and not its row: zulu gets the one delta had, whatever place its
    // name gives it.
    EXPECT_EQ(bots.find("zulu")->Index(), index);
    EXPECT_EQ(bots.rowName(index), "zulu");
}

// A file name that is no valid UTF-8 cannot name a bot: such a profile is named, with its
// bytes escaped (no control character reaches a terminal), at start and as it appears.
TEST_F(FollowedHome, AProfileNameThatIsNoUtf8IsNamedNotSkippedSilently)
{
    // The path is kept as bytes because the names below are no valid UTF-8 and could not be
    // trusted to survive a trip through QString.
    const QByteArray folder = QFile::encodeName(profiles());
    const auto line = [&](const char* shown) {
        return QStringLiteral("profile file %1%2 is skipped: its name is not valid UTF-8, so it cannot name a bot; rename it").arg(profiles(), shown);
    };
    // In sorted order, as a backslash (0x5C) comes before c (0x63). The backslash in the second
    // name is itself shown as \x5C, so it cannot be mistaken for the start of an escape.
    const QStringList expected = {line("\\x1B[2J\\xFF.ini"), line("caf\\xE9\\x5C.ini")};
    QStringList refused;
    // Collected over any number of signals, since the two files may be noticed in separate
    // batches.
    QObject::connect(&bots, &Bots::namesRefused, [&](QStringList lines) { refused += lines; });
    expect(
        [&] {
            for (const char* name : {"caf\xE9\\.ini", "\x1B[2J\xFF.ini"}) {
                std::FILE* file = std::fopen((folder + name).constData(), "w");
                ASSERT_NE(file, nullptr);
                std::fclose(file);
            }
        },
        {});
    // The order in which the files are noticed is not fixed, so it is evened out before comparing.
    refused.sort();
    EXPECT_EQ(refused, expected);
    EXPECT_EQ(rowProfiles(bots), QStringList({"alpha", "delta"}));

    Bots restarted;
    ASSERT_TRUE(restarted.Load(home.path()));
    // Not sorted here: Load has to give the names in this order itself.
    EXPECT_EQ(restarted.refusedNames(), expected);
    EXPECT_EQ(rowProfiles(restarted), QStringList({"alpha", "delta"}));
}

// Nothing of a profile another process runs is written here: its settings, its cache, its
// connection. The same bot writes and connects once that process is gone.
TEST(BotsBesideAnotherProcess, LeaveItsProfileAloneUntilItLetsGo)
{
    TestServer server;
    ASSERT_TRUE(server.isListening());
    TempHome home;
    const QString file = home.addProfile("beta", {{"Server", server.host().toLatin1()}, {"Username", "Beta"}});
    const QString cache = home.path() + "/Cache/beta.lrd";
    writeFile(cache, "its cache\r\n");
    // Held by pointer so that the other process can end in the middle of the test.
    auto other = std::make_unique<ProfileLocks>();
    QString error;
    ASSERT_TRUE(other->take(file, &error)) << error.toStdString();

    Bots bots;
    ASSERT_TRUE(bots.Load(home.path()));
    clsBot& beta = *bots.find("beta");
    // The bytes before any attempt, for the comparison after the shutdown.
    const QByteArray profile = readFile(file);
    const QString held = QStringLiteral("another process runs this profile (lock file %1)").arg(ProfileLocks::LockFile(file));
    const struct {
        const char* what;
        std::function<void()> act;
        QString status;
    } writes[] = {
        {"a plug-in's setting", [&] { beta.WriteSetting("Plugin", "Key", "value"); }, file + " not written: " + held},
        {"a login setting", [&] { beta.Config().setUsername("Other"); }, file + " not written: " + held},
        {"an option", [&] { beta.Options().setProxied(true); }, file + " not written: " + held},
        {"the cache", [&] { beta.ClearCache(); }, cache + " not written: " + held},
        {"a connect", [&] { beta.Connect(); }, "Not connected: " + held},
    };
    // Every attempt must replace the status with its own refusal, so each one is checked right
    // after it is made.
    for (const auto& write : writes) {
        SCOPED_TRACE(write.what);
        write.act();
        EXPECT_EQ(beta.StatusText(), write.status);
        EXPECT_EQ(beta.StatusColor(), ColorRed);
    }
    EXPECT_FALSE(beta.Claimed());
    EXPECT_TRUE(beta.HeldElsewhere());
    // Files are read only after the shutdown, so a write put off until then would be caught as
    // well.
    bots.Shutdown();
    EXPECT_EQ(readFile(file), profile);
    EXPECT_EQ(readFile(cache), "its cache\r\n");
    // The server is listening, so a connection would get through if one were tried; the short wait
    // shows that none was.
    EXPECT_FALSE(server.waitForConnection(1, 50));

    // Letting the locks go is all that changes: the same bot object must notice it without a new
    // Load.
    other.reset();
    EXPECT_FALSE(beta.HeldElsewhere());
    beta.WriteSetting("Plugin", "Key", "value");
    EXPECT_EQ(beta.ReadSetting("Plugin", "Key"), "value");
    beta.Connect();
    EXPECT_TRUE(server.waitForConnection());
    EXPECT_TRUE(beta.Claimed());
    bots.Shutdown();
    // The earlier shutdown left this cache alone because the profile was held elsewhere; now the
    // bot has claimed it, and the shutdown empties it.
    EXPECT_EQ(readFile(cache), "") << "a bot this process ran is ended in full";
}
