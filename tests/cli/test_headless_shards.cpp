// Sharding and one owner per profile: the documented hash, four runners on one home (three
// shards and one without --shard) that together run every profile exactly once, a runner that
// follows Profiles/ for the profiles of its shard, and a lock file removed under a runner.

#include "Bots.h"
#include "ChatHome.h"
#include "HeadlessProcess.h"
#include "ProfileLocks.h"
#include "ShardFilter.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <csignal>

TEST(ShardFilter, HashIsFnv1aOfTheUtf8Name)
{
    // The published FNV-1a 32-bit vectors, and a name beyond ASCII hashed as its UTF-8 bytes.
    const QList<std::pair<QString, quint32>> cases = {
        {"", 0x811c9dc5u}, {"a", 0xe40c292cu}, {"foobar", 0xbf9cf968u}, {QStringLiteral("\u00e9"), 0x1e9de8c1u},
    };
    for (const auto& [name, hash] : cases)
        EXPECT_EQ(ShardFilter::Hash(name), hash) << name.toStdString();
    const ShardFilter shard = *ShardFilter::Parse("1/3");
    EXPECT_TRUE(shard.contains("foobar")) << "0xbf9cf968 % 3 == 1";
    EXPECT_FALSE(shard.contains("bot3")) << "0x21824537 % 3 == 2";
    EXPECT_TRUE(ShardFilter().contains("a"));
    for (const char* wrong : {"3/3", "0/0", "1", "1/2/3", " 1/2", "a/b", "-1/2", "1/99999999999"})
        EXPECT_FALSE(ShardFilter::Parse(wrong)) << wrong;
}

TEST(HeadlessShards, FourRunnersOnOneHomeRunEveryProfileOnce)
{
    ChatHome home;
    QStringList names;
    for (int i = 0; i < 9; ++i)
        home.add(names.emplace_back(QStringLiteral("bot%1").arg(i)));

    std::vector<std::unique_ptr<HeadlessProcess>> runners;
    for (const QStringList& shard : {QStringList {"--shard", "0/3"}, {"--shard", "1/3"}, {"--shard", "2/3"}, {}}) {
        runners.push_back(std::make_unique<HeadlessProcess>());
        ASSERT_TRUE(runners.back()->start(QStringList {"--home", home.path()} + shard));
    }
    const auto inChat = [&](const QString& name) {
        int count = 0;
        for (const auto& runner : runners)
            count += int(runner->lines.count(name + QStringLiteral(": #Tavrix (0x00000000) [green]")));
        return count;
    };
    ASSERT_TRUE(TestServer::waitFor([&] { return std::all_of(names.begin(), names.end(), [&](const QString& n) { return inChat(n) >= 1; }); }, 15000));
    // Every runner has all the profiles it runs in chat, or has ended.
    static const QRegularExpression runs(QStringLiteral(R"(^tavrix-headless: (shard \d/3 )?runs (\d+) of 9 profiles$)"));
    const auto settled = [&](const HeadlessProcess& runner) {
        if (runner.process.state() == QProcess::NotRunning)
            return true;
        const QStringList summary = runner.lines.filter(runs);
        const int chats = int(runner.lines.filter(QRegularExpression(R"(^bot\d: #Tavrix)")).size());
        // A runner that skipped nothing and has no shard runs every profile without saying so.
        const int running = summary.isEmpty() ? int(names.size()) : runs.match(summary.first()).captured(2).toInt();
        return summary.size() <= 1 && running == chats;
    };
    const auto allLines = [&] {
        QStringList all;
        for (const auto& runner : runners)
            all += runner->lines + QStringList{QStringLiteral("----")};
        return all.join(QLatin1Char('\n')).toStdString();
    };
    ASSERT_TRUE(TestServer::waitFor([&] { return std::all_of(runners.begin(), runners.end(), [&](const auto& r) { return settled(*r); }); }, 15000))
        << allLines();
    for (const QString& name : names) {
        EXPECT_EQ(inChat(name), 1) << name.toStdString();
        EXPECT_EQ(home.servers[name]->connections(), 1) << name.toStdString();
    }
    // Each skip names the profile and its owner.
    for (const auto& runner : runners)
        for (const QString& line : runner->of("tavrix-headless: bot"))
            EXPECT_TRUE(line.contains(QRegularExpression(R"(^tavrix-headless: bot\d: skipped, another process runs this profile \(lock file .*/Profiles/\.profiles\.lock\)$)")))
                << line.toStdString();

    // The kernel frees a killed runner's profiles: a new runner takes them over. Which runner
    // won which profile depends on who started first, so the first one that owns any is killed.
    const auto ownedBy = [&](const HeadlessProcess& runner) {
        QStringList owned;
        for (const QString& name : names)
            if (runner.lines.contains(name + QStringLiteral(": #Tavrix (0x00000000) [green]")))
                owned.append(name);
        return owned;
    };
    const auto owner = std::find_if(runners.begin(), runners.end(), [&](const auto& r) { return !ownedBy(*r).isEmpty(); });
    ASSERT_NE(owner, runners.end());
    HeadlessProcess& first = **owner;
    const QStringList ownedByFirst = ownedBy(first);
    ::kill(pid_t(first.process.processId()), SIGKILL);
    ASSERT_TRUE(first.process.waitForFinished(5000));
    HeadlessProcess successor;
    ASSERT_TRUE(successor.start({"--home", home.path()}));
    for (const QString& name : std::as_const(ownedByFirst))
        EXPECT_TRUE(successor.waitForLine(name + QStringLiteral(": #Tavrix (0x00000000) [green]"))) << name.toStdString();
    EXPECT_EQ(successor.of("tavrix-headless: bot").size(), names.size() - ownedByFirst.size());
}

TEST(HeadlessShards, ANamedProfileOfAnotherShardIsSaidSo)
{
    ChatHome home;
    home.add("a"); // FNV-1a 0xe40c292c: shard 0 of 2
    home.add("foobar"); // 0xbf9cf968: shard 0 of 2 as well, so shard 1/2 is empty
    HeadlessProcess runner;
    EXPECT_EQ(runner.run({"--home", home.path(), "--shard", "1/2", "a"}), 1);
    EXPECT_EQ(runner.lines, QStringList({"tavrix-headless: a: not run, it belongs to another shard than 1/2",
                                         "tavrix-headless: shard 1/2 runs 0 of 2 profiles", "tavrix-headless: no profile left to run"}));
}

// Without the status server too, the runner follows Profiles/: a new profile of its shard
// starts, one of another shard is left alone, and one whose file goes ends.
TEST(HeadlessShards, ProfilesThatComeAndGoAreFollowedWithinTheShard)
{
    ChatHome home;
    home.add("bot3"); // FNV-1a 0x21824537: shard 1 of 2
    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", home.path(), "--shard", "1/2"}));
    ASSERT_TRUE(runner.waitForLine("bot3: #Tavrix (0x00000000) [green]"));

    TestServer& late = home.add("foo"); // 0xa9f37ed7: shard 1 of 2
    TestServer& other = home.add("a"); // 0xe40c292c: shard 0 of 2
    ASSERT_TRUE(runner.waitForLine("foo: #Tavrix (0x00000000) [green]")) << runner.lines.join('\n').toStdString();
    const QString profiles = home.path() + "/Profiles/";
    EXPECT_TRUE(runner.lines.contains("tavrix-headless: foo: new profile " + profiles + "foo.ini"));
    EXPECT_EQ(other.connections(), 0);
    EXPECT_TRUE(runner.of("a: ").isEmpty()) << "a profile of another shard is left alone";

    ASSERT_TRUE(QFile::remove(profiles + "foo.ini"));
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: foo: " + profiles + "foo.ini is gone, so its bot has ended"));
    EXPECT_TRUE(runner.lines.contains("foo: Offline [red]"));
    EXPECT_TRUE(TestServer::waitFor([&] { return !late.clientConnected(); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/Cache/a.lrd"));
    runner.process.write("foo: anyone?\n");
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: no profile named foo"));
    EXPECT_EQ(runner.process.state(), QProcess::Running);
}

// An empty shard in service mode stays up and healthy, waiting for its profiles.
TEST(HeadlessShards, AnEmptyShardServesAndTakesUpItsFirstProfile)
{
    ChatHome home;
    home.add("a"); // shard 0 of 2
    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", home.path(), "--shard", "1/2", "--http", "0"}));
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: no profile left to run; the runner stays and starts each profile that appears or is mended"))
        << runner.lines.join('\n').toStdString();
    ASSERT_TRUE(TestServer::waitFor([&] { return !runner.of("tavrix-headless: status page on ").isEmpty(); }, 5000));
    home.add("bot3");
    ASSERT_TRUE(runner.waitForLine("bot3: #Tavrix (0x00000000) [green]"));
    EXPECT_TRUE(runner.of("a: ").isEmpty());
}

TEST(HeadlessShards, ARemovedLockFileLeavesTheProfileWithItsRunner)
{
    ChatHome home;
    home.add("alpha");
    const QString lockFile = home.path() + QStringLiteral("/Profiles/.profiles.lock");
    HeadlessProcess first;
    ASSERT_TRUE(first.start({"--home", home.path()}));
    ASSERT_TRUE(first.waitForLine("alpha: #Tavrix (0x00000000) [green]"));

    // The runner takes its lock again on a new file before a second runner comes.
    ASSERT_TRUE(QFile::remove(lockFile));
    ASSERT_TRUE(TestServer::waitFor([&] { return QFile::exists(lockFile); }, 3 * Bots::LockCheckInterval));
    HeadlessProcess second;
    EXPECT_EQ(second.run({"--home", home.path(), "alpha"}), 1);
    EXPECT_TRUE(second.lines.contains(QStringLiteral("tavrix-headless: alpha: skipped, another process runs this profile (lock file %1)").arg(lockFile)))
        << second.lines.join('\n').toStdString();

    // Another holder quicker than the runner: the runner stops that bot and says why.
    ProfileLocks other;
    QString error;
    ASSERT_TRUE(TestServer::waitFor([&] { return QFile::remove(lockFile) && other.take(home.path() + QStringLiteral("/Profiles/alpha.ini"), &error); }))
        << error.toStdString();
    EXPECT_TRUE(first.waitForLine(QStringLiteral("alpha: Stopped: another process runs this profile (its lock file %1 was replaced) [red]").arg(lockFile)))
        << first.lines.join('\n').toStdString();
}
