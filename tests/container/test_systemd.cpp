// The service steps of the README and of dist/systemd/README.md, word for word, under a real
// systemd: systemd is PID 1 of a container of a minimal Debian 12 base, the server package of
// this build is installed with the README's own command, and the steps' profiles, put in place
// as the steps say, reach chat on scripted servers on the host's loopback.

#include "ChatHome.h"
#include "HeadlessProcess.h"
#include "Podman.h"
#include "ShardNames.h"
#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QTcpServer>

#include <memory>

namespace {

constexpr int kChatTimeoutMs = 90000;

QString inChatLine(const QString& profile) { return profile + QStringLiteral(": #Tavrix (0x00000000) [green]"); }

// The first block of indented lines after the heading, as a person copies it.
QStringList codeBlock(const QString& file, const QString& heading)
{
    const QStringList lines = QString::fromUtf8(readFile(file)).split(QLatin1Char('\n'));
    QStringList block;
    for (qsizetype i = lines.indexOf(heading) + 1; i > 0 && i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("    ")))
            block.append(lines[i].mid(4));
        else if (!block.isEmpty())
            break;
    }
    return block;
}

// The first of count consecutive loopback ports nobody listens on.
quint16 freePorts(int count)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const quint16 first = FreeLoopbackPort();
        std::vector<std::unique_ptr<QTcpServer>> held;
        for (int k = 0; k < count && first != 0; ++k) {
            held.push_back(std::make_unique<QTcpServer>());
            if (!held.back()->listen(QHostAddress::LocalHost, quint16(first + k)))
                break;
        }
        if (int(held.size()) == count && held.back()->isListening())
            return first;
    }
    return 0;
}

class SystemdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_deb = Podman::package(QStringLiteral("tavrix-headless_*.deb"));
        if (s_deb.isEmpty()) {
            s_error = QStringLiteral("no tavrix-headless package in " TAVRIX_CONTAINER_PACKAGES);
            return;
        }
        s_image = Podman::baseImage(s_deb, {TAVRIX_SYSTEMD_PACKAGES}, &s_error);
    }

    // A container booted into systemd with the package file where the README's command takes
    // it from, build-package/ of root's home, and the files of home beside it.
    void SetUp() override
    {
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        m_container = m_podman.container(QStringLiteral("systemd"));
        const Podman::Result booted = Podman::run({"run", "--detach", "--privileged", "--systemd=always", "--network", "host",
                                                   "--name", m_container, s_image, "/sbin/init"});
        if (!booted.ok())
            GTEST_SKIP() << "podman cannot start a container with systemd here: " << booted.output.toStdString();
        // systemctl cannot reach systemd until it has set up its bus, a moment after the start.
        QByteArray running;
        TestServer::waitFor([&] {
            running = exec({"systemctl", "is-system-running", "--wait"}).output.trimmed();
            return running == "running" || running == "degraded";
        }, 60000);
        if (running != "running" && running != "degraded")
            GTEST_SKIP() << "systemd does not boot in a container here (" << running.toStdString() << "): "
                         << Podman::run({"logs", m_container}).output.toStdString();
        ASSERT_TRUE(exec({"mkdir", "-p", "/root/build-package"}).ok());
        ASSERT_TRUE(Podman::run({"cp", s_deb, m_container + ":/root/build-package/"}).ok());
    }

    Podman::Result exec(const QStringList& command) { return Podman::run(QStringList {"exec", "--workdir", "/root", m_container} + command); }

    // Runs lines as one bash script in root's home; their output, with a failure when a line fails.
    QByteArray runSteps(const QStringList& lines)
    {
        const Podman::Result result = exec({"bash", "-ec", lines.join(QLatin1Char('\n'))});
        EXPECT_TRUE(result.ok()) << lines.join('\n').toStdString() << "\n" << result.output.toStdString();
        return result.output;
    }

    // Copies home's profiles named and its Binaries into root's home of the container.
    void copyIn(const ChatHome& home, const QStringList& profiles)
    {
        for (const QString& name : profiles)
            ASSERT_TRUE(Podman::run({"cp", home.path() + "/Profiles/" + name + ".ini", m_container + ":/root/"}).ok());
        ASSERT_TRUE(Podman::run({"cp", home.path() + "/Binaries", m_container + ":/root/"}).ok());
    }

    // The README's command that installs the server package.
    static QString installCommand()
    {
        const QStringList block = codeBlock(QStringLiteral(TAVRIX_SOURCE_DIR "/README.md"), QStringLiteral("## Install and packages"));
        const QStringList server = block.filter(QStringLiteral("# a server"));
        return server.size() == 1 ? server.first() : QString();
    }

    Podman m_podman;
    QString m_container;
    static inline QString s_deb;
    static inline QString s_image;
    static inline QString s_error;
};

TEST_F(SystemdTest, TheReadmesServiceStepsGetABotIntoChat)
{
    ChatHome home;
    home.add(QStringLiteral("my"));
    copyIn(home, {"my"});
    const QString install = installCommand();
    ASSERT_FALSE(install.isEmpty());
    runSteps({install});

    // Every step but the journal's, which is followed as a person follows it.
    QStringList steps = codeBlock(QStringLiteral(TAVRIX_SOURCE_DIR "/README.md"), QStringLiteral("### As a service"));
    const QStringList follow = steps.filter(QRegularExpression(QStringLiteral("^journalctl .* -f ")));
    ASSERT_EQ(follow.size(), 1) << steps.join('\n').toStdString();
    steps.removeAll(follow.first());
    runSteps(steps);
    HeadlessProcess journal(QStringLiteral("podman"));
    ASSERT_TRUE(journal.start({"exec", m_container, "bash", "-c", follow.first()}));
    EXPECT_TRUE(TestServer::waitFor([&] { return journal.lines.filter(inChatLine("my")).size() == 1; }, kChatTimeoutMs))
        << journal.lines.join('\n').toStdString();
    EXPECT_EQ(journal.lines.filter(QStringLiteral("Permission denied")), QStringList());
    EXPECT_EQ(exec({"systemctl", "is-enabled", "tavrix-headless@mybots"}).output.toStdString(), "enabled\n");
    EXPECT_EQ(home.servers["my"]->connections(), 1);
}

TEST_F(SystemdTest, TheShardStepsRunEveryProfileOnceAndKeepAnEmptyShardUp)
{
    constexpr int shards = 4;
    const QStringList names = NamesLeavingTheLastShardEmpty(shards, 2);
    ChatHome home;
    for (const QString& name : names)
        home.add(name);
    copyIn(home, names);
    runSteps({installCommand()});

    // The steps as written, but for the first port, which must be free on this host: the
    // container shares the host's network to reach the scripted servers.
    QStringList steps = codeBlock(QStringLiteral(TAVRIX_SOURCE_DIR "/dist/systemd/README.md"), QStringLiteral("## N shards on one host"));
    const quint16 port = freePorts(shards);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(steps.value(0).startsWith(QStringLiteral("N=4 PORT=9100"))) << steps.join('\n').toStdString();
    steps[0].replace(QStringLiteral("PORT=9100"), QStringLiteral("PORT=%1").arg(port));
    const QByteArray output = runSteps(steps);
    // The steps end by reading shard 0's metrics.
    EXPECT_TRUE(output.contains("\ntavrix_bots{state=\"chat\"} ")) << output.toStdString();

    const auto journal = [&] { return QString::fromUtf8(exec({"journalctl", "-u", "tavrix-headless-shard@*", "-o", "cat"}).output).split('\n'); };
    const auto everyProfileInChat = [&] {
        const QStringList lines = journal();
        return std::all_of(names.begin(), names.end(), [&](const QString& n) { return lines.count(inChatLine(n)) == 1; });
    };
    EXPECT_TRUE(TestServer::waitFor(everyProfileInChat, kChatTimeoutMs)) << journal().join('\n').toStdString();
    for (const QString& name : names)
        EXPECT_EQ(home.servers[name]->connections(), 1) << name.toStdString();
    for (int k = 0; k < shards; ++k) {
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/healthz").arg(port + k));
        EXPECT_EQ(httpGet(url).status, 200) << "shard " << k << "\n" << journal().join('\n').toStdString();
        EXPECT_EQ(exec({"systemctl", "is-active", QStringLiteral("tavrix-headless-shard@%1").arg(k)}).output.toStdString(), "active\n") << "shard " << k;
    }
}

} // namespace
