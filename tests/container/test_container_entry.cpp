// The image's entry script, run on the host: the runner's arguments it makes from the
// environment (a stand-in runner prints them), and its health check against an HTTP server.

#include "HttpServer.h"
#include "TestServer.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

namespace {

const QString kEntry = QStringLiteral(TAVRIX_SOURCE_DIR "/dist/container/tavrix-container");

struct Outcome {
    int exitCode = -1;
    QString output;
};

// Runs the entry with exactly these variables, the event loop running meanwhile so that a
// server of the test can answer it.
Outcome runEntry(const QStringList& arguments, const QStringList& variables, const QString& path = QStringLiteral("/usr/bin:/bin"))
{
    QProcess entry;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), path);
    for (const QString& variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    entry.setProcessEnvironment(environment);
    entry.setProcessChannelMode(QProcess::MergedChannels);
    entry.start(kEntry, arguments);
    if (!entry.waitForStarted() || !TestServer::waitFor([&] { return entry.state() == QProcess::NotRunning; }, 10000))
        return {};
    return {entry.exitCode(), QString::fromUtf8(entry.readAll()).trimmed()};
}

TEST(ContainerEntry, MakesTheRunnersArgumentsFromTheEnvironment)
{
    // A stand-in for tavrix-headless that prints what it was given.
    QTemporaryDir bin;
    QFile runner(bin.filePath(QStringLiteral("tavrix-headless")));
    ASSERT_TRUE(runner.open(QIODevice::WriteOnly));
    runner.write("#!/bin/sh\necho \"$@\"\n");
    runner.close();
    ASSERT_TRUE(runner.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    const QString path = bin.path() + QStringLiteral(":/usr/bin:/bin");

    const QString home = QStringLiteral("TAVRIX_HOME=/home/tavrix");
    const QString http = QStringLiteral("TAVRIX_HTTP=0.0.0.0:9100");
    const struct {
        QStringList variables;
        QStringList arguments;
        int exitCode;
        QString output;
    } cases[] = {
        {{home, http}, {}, 0, "--home /home/tavrix --http 0.0.0.0:9100"},
        {{home, http}, {"--interface", "Scripts"}, 0, "--home /home/tavrix --http 0.0.0.0:9100 --interface Scripts"},
        {{home, "TAVRIX_SHARD=1/3"}, {}, 0, "--home /home/tavrix --shard 1/3"},
        // A StatefulSet's pod: the ordinal of its name is the shard; "08" is eight, not octal.
        {{home, "TAVRIX_SHARDS=4", "HOSTNAME=tavrix-2"}, {}, 0, "--home /home/tavrix --shard 2/4"},
        {{home, "TAVRIX_SHARDS=12", "HOSTNAME=bots-tavrix-08"}, {}, 0, "--home /home/tavrix --shard 8/12"},
        {{home, "TAVRIX_SHARD=0/2", "TAVRIX_SHARDS=4", "HOSTNAME=tavrix-3"}, {}, 0, "--home /home/tavrix --shard 0/2"},
        {{home, "TAVRIX_TOKEN_FILE=/etc/tavrix/token", http}, {}, 0, "--home /home/tavrix --http 0.0.0.0:9100 --http-token-file /etc/tavrix/token"},
        {{home, "TAVRIX_SHARDS=4", "HOSTNAME=tavrix"}, {}, 2,
         "tavrix-container: TAVRIX_SHARDS is set but the host name \"tavrix\" does not end in -NUMBER; set TAVRIX_SHARD=I/N instead"},
        {{home, "TAVRIX_SHARDS=4", "HOSTNAME=tavrix-x1"}, {}, 2,
         "tavrix-container: TAVRIX_SHARDS is set but the host name \"tavrix-x1\" does not end in -NUMBER; set TAVRIX_SHARD=I/N instead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variables.join(' ').toStdString());
        const Outcome outcome = runEntry(c.arguments, c.variables, path);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.output, c.output);
    }
}

TEST(ContainerEntry, HealthAsksTheStatusServerOfTavrixHttp)
{
    HttpServer healthy;
    healthy.serve("/healthz", "ok");
    HttpServer failing;
    failing.respond("/healthz", 503, "starting");
    const quint16 port = QUrl(healthy.baseUrl()).port();
    const struct {
        QString http;
        int exitCode;
    } cases[] = {
        {QStringLiteral("0.0.0.0:%1").arg(port), 0},
        {QStringLiteral("127.0.0.1:%1").arg(port), 0},
        {QString::number(port), 0}, // the runner's default address is loopback
        {QStringLiteral("0.0.0.0:%1").arg(QUrl(failing.baseUrl()).port()), 1},
        {QStringLiteral("0.0.0.0:%1").arg(QUrl(HttpServer::refusingUrl()).port()), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.http.toStdString());
        EXPECT_EQ(runEntry({"health"}, {"TAVRIX_HTTP=" + c.http}).exitCode, c.exitCode);
    }
    EXPECT_EQ(healthy.requests().count("/healthz"), 3);
}

} // namespace
