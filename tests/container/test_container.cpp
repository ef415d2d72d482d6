// The container image as an operator runs it: built by scripts/container from the packages of
// this build, four containers of it on one home folder (three shards with profiles and one
// whose shard is empty, as replicas of a StatefulSet), a scripted server on the host's
// loopback, the runner of one killed with SIGKILL and its container restarted, and a real
// Prometheus scraping all four.

#include "ChatHome.h"
#include "HeadlessProcess.h"
#include "Podman.h"
#include "PrometheusServer.h"
#include "ShardNames.h"
#include "TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>
#include <memory>

namespace {

constexpr int kShards = 4;
constexpr int kEmptyShard = kShards - 1;
// Containers start in seconds, but this machine is shared: generous limits, never sleeps.
constexpr int kChatTimeoutMs = 90000;

QString inChatLine(const QString& profile) { return profile + QStringLiteral(": #Tavrix (0x00000000) [green]"); }

// One replica: its container, its status server's port and its output as podman passes it on.
struct Replica {
    QString container;
    quint16 port = 0;
    std::unique_ptr<HeadlessProcess> output;
    QElapsedTimer started;

    bool inChat(const QString& profile) const { return output->lines.contains(inChatLine(profile)); }
    QUrl url(const char* path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path))); }
};

class ContainerTest : public ::testing::Test {
protected:
    // The image is built once for the whole suite, as CI would build it.
    static void SetUpTestSuite()
    {
        s_podman = std::make_unique<Podman>();
        const QString deb = Podman::package(QStringLiteral("tavrix-headless_*.deb"));
        if (deb.isEmpty()) {
            s_error = QStringLiteral("no tavrix-headless package in " TAVRIX_CONTAINER_PACKAGES);
            return;
        }
        const QString base = Podman::baseImage(deb, {}, &s_error);
        if (base.isEmpty())
            return;
        s_skip = Podman::whyNoContainer(base);
        if (!s_skip.isEmpty())
            return;
        s_image = QStringLiteral("localhost/tavrix-headless:test-%1").arg(QCoreApplication::applicationPid());
        QElapsedTimer timer;
        timer.start();
        const Podman::Result built = Podman::script(QStringLiteral("container"),
                                                    {"--debs", TAVRIX_CONTAINER_PACKAGES, "--tag", s_image, "--cache", TAVRIX_CONTAINER_CACHE});
        if (!built.ok()) {
            s_error = QStringLiteral("scripts/container failed: ") + QString::fromUtf8(built.output);
            return;
        }
        std::cout << "image " << built.output.trimmed().split('\n').last().toStdString() << ", built in " << timer.elapsed() << " ms" << std::endl;
    }

    static void TearDownTestSuite()
    {
        if (!s_image.isEmpty())
            Podman::run({"rmi", "--force", s_image});
        s_podman.reset();
    }

    void SetUp() override
    {
        if (!s_skip.isEmpty())
            GTEST_SKIP() << "podman cannot start a container here: " << s_skip.toStdString();
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
    }

    // Starts replica k of the image on home; its shard from the host name's ordinal, as a
    // StatefulSet's pod has it, or from TAVRIX_SHARD when explicit is set.
    Replica start(const QString& home, int k, bool explicitShard)
    {
        Replica replica;
        replica.container = s_podman->container(QStringLiteral("shard%1").arg(k));
        replica.port = FreeLoopbackPort();
        replica.output = std::make_unique<HeadlessProcess>(QStringLiteral("podman"));
        QStringList shard = {"--hostname", QStringLiteral("tavrix-%1").arg(k), "--env", QStringLiteral("TAVRIX_SHARDS=%1").arg(kShards)};
        if (explicitShard)
            shard = {"--env", QStringLiteral("TAVRIX_SHARD=%1/%2").arg(k).arg(kShards)};
        replica.started.start();
        replica.output->start(QStringList {"run", "--name", replica.container, "--network", "host", "--read-only",
                                           "--volume", home + ":/home/tavrix:U", "--env", QStringLiteral("TAVRIX_HTTP=127.0.0.1:%1").arg(replica.port)}
                              + shard + QStringList {s_image});
        return replica;
    }

    static inline std::unique_ptr<Podman> s_podman;
    static inline QString s_image;
    static inline QString s_error;
    static inline QString s_skip;
};

TEST_F(ContainerTest, ShardsOnOneHomeRunEveryProfileOnceAndAKilledOneTakesItsProfilesBack)
{
    ChatHome home;
    const QStringList names = NamesLeavingTheLastShardEmpty(kShards, 2);
    for (const QString& name : names)
        home.add(name);
    std::vector<Replica> replicas;
    for (int k = 0; k < kShards; ++k)
        replicas.push_back(start(home.path(), k, k == kEmptyShard));
    const auto transcript = [&] {
        std::string all;
        for (const Replica& replica : replicas)
            all += replica.container.toStdString() + ":\n" + replica.output->lines.join('\n').toStdString() + "\n";
        return all;
    };
    const auto owners = [&](const QString& profile) {
        return std::count_if(replicas.begin(), replicas.end(), [&](const Replica& r) { return r.inChat(profile); });
    };
    // Each replica's time from its start to its first bot in chat, taken as it happens.
    std::map<QString, qint64> firstInChat;
    const auto everyProfileOnce = [&] {
        for (const Replica& replica : replicas)
            if (!firstInChat.count(replica.container) && std::any_of(names.begin(), names.end(), [&](const QString& n) { return replica.inChat(n); }))
                firstInChat[replica.container] = replica.started.elapsed();
        return std::all_of(names.begin(), names.end(), [&](const QString& n) { return owners(n) == 1; });
    };
    ASSERT_TRUE(TestServer::waitFor(everyProfileOnce, kChatTimeoutMs)) << transcript();
    for (const auto& [container, ms] : firstInChat)
        std::cout << container.toStdString() << ": first bot in chat " << ms << " ms after its podman run" << std::endl;

    // Each profile is run by the one replica of its shard, and connected once.
    for (const QString& name : names) {
        const Replica& owner = replicas[ShardFilter::Hash(name) % kShards];
        EXPECT_TRUE(owner.inChat(name)) << name.toStdString() << "\n" << transcript();
        EXPECT_EQ(home.servers[name]->connections(), 1) << name.toStdString();
    }
    // The runner is not root, the read-only root file system did not stop it, and the image's
    // health check finds it well.
    EXPECT_EQ(Podman::run({"exec", replicas[0].container, "id", "-u"}).output.toStdString(), "10000\n");
    EXPECT_TRUE(Podman::run({"healthcheck", "run", replicas[0].container}).ok());

    // The replica with nothing to run stays up and healthy, by the image's own health check.
    const Replica& empty = replicas[kEmptyShard];
    EXPECT_EQ(httpGet(empty.url("/healthz")).status, 200) << transcript();
    const Podman::Result health = Podman::run({"healthcheck", "run", empty.container});
    EXPECT_TRUE(health.ok()) << health.output.toStdString() << transcript();
    EXPECT_EQ(empty.output->process.state(), QProcess::Running) << transcript();

    // Prometheus, scraping the four replicas, counts every profile in chat once.
    QStringList targets;
    for (const Replica& replica : replicas)
        targets.append(QStringLiteral("127.0.0.1:%1").arg(replica.port));
    {
        PrometheusServer prometheus(targets);
        ASSERT_TRUE(prometheus.isRunning()) << prometheus.error().toStdString();
        const QString inChat = QStringLiteral(R"(sum(tavrix_bots{job="tavrix", state="chat"}))");
        const QString up = QStringLiteral(R"(count(up{job="tavrix"} == 1))");
        EXPECT_TRUE(TestServer::waitFor([&] { return prometheus.value(inChat) == double(names.size()) && prometheus.value(up) == double(kShards); }, 45000))
            << prometheus.value(inChat).value_or(-1) << " in chat, " << prometheus.value(up).value_or(-1) << " up\n" << prometheus.log().toStdString();
    }

    // SIGKILL to the runner of shard 0 ends its container; started again, it takes its
    // profiles back, and the other shards' bots stay connected throughout.
    Replica& killed = replicas[0];
    QStringList itsProfiles;
    for (const QString& name : names)
        if (killed.inChat(name))
            itsProfiles.append(name);
    ASSERT_FALSE(itsProfiles.isEmpty());
    const qint64 runner = Podman::pid(killed.container);
    ASSERT_GT(runner, 1);
    QElapsedTimer sinceKill;
    sinceKill.start();
    ASSERT_EQ(::kill(pid_t(runner), SIGKILL), 0);
    ASSERT_TRUE(TestServer::waitFor([&] { return killed.output->process.state() == QProcess::NotRunning; }, 30000));
    killed.output = std::make_unique<HeadlessProcess>(QStringLiteral("podman"));
    ASSERT_TRUE(killed.output->start({"start", "--attach", killed.container}));
    ASSERT_TRUE(TestServer::waitFor([&] { return std::all_of(itsProfiles.begin(), itsProfiles.end(), [&](const QString& n) { return killed.inChat(n); }); },
                                    kChatTimeoutMs))
        << transcript();
    std::cout << "profiles of the killed shard back in chat " << sinceKill.elapsed() << " ms after the kill" << std::endl;
    for (const QString& name : names)
        EXPECT_EQ(home.servers[name]->connections(), itsProfiles.contains(name) ? 2 : 1) << name.toStdString();
}

} // namespace
