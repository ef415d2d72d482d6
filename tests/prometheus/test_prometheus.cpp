// The runner's metrics and the alert rules of dist/prometheus as Prometheus reads them:
// promtool checks a live /metrics, and a real Prometheus scrapes a runner with bots in chat,
// loads the rules and answers how many bots are in chat.

#include "ChatHome.h"
#include "HeadlessProcess.h"
#include "PrometheusServer.h"
#include "TestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace {

const QStringList kBots = {"alpha", "beta", "gamma"};

// A runner with kBots in chat and its status server on a free port; its URL, or empty.
QUrl startInChat(ChatHome& home, HeadlessProcess& runner)
{
    for (const QString& name : kBots)
        home.add(name);
    if (!runner.start({"--home", home.path(), "--http", "0"}))
        return {};
    for (const QString& name : kBots)
        if (!runner.waitForLine(name + QStringLiteral(": #Tavrix (0x00000000) [green]")))
            return {};
    return runner.statusUrl();
}

} // namespace

TEST(Prometheus, LiveMetricsPassPromtool)
{
    ChatHome home;
    HeadlessProcess runner;
    const QUrl url = startInChat(home, runner);
    ASSERT_FALSE(url.isEmpty()) << runner.lines.join('\n').toStdString();
    const HttpAnswer metrics = httpGet(url.resolved(QUrl("/metrics")));
    ASSERT_EQ(metrics.status, 200);

    QProcess promtool;
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start(QStringLiteral("promtool"), {"check", "metrics"});
    ASSERT_TRUE(promtool.waitForStarted()) << "promtool (Debian package prometheus): " << promtool.errorString().toStdString();
    promtool.write(metrics.body);
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(30000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAll().toStdString() << "\n" << metrics.body.toStdString();
    EXPECT_EQ(promtool.readAll(), QByteArray()) << "a lint finding";
}

TEST(Prometheus, RealPrometheusScrapesTheRunnerAndCountsTheBotsInChat)
{
    ChatHome home;
    HeadlessProcess runner;
    const QUrl url = startInChat(home, runner);
    ASSERT_FALSE(url.isEmpty()) << runner.lines.join('\n').toStdString();

    PrometheusServer prometheus({QStringLiteral("%1:%2").arg(url.host()).arg(url.port())});
    ASSERT_TRUE(prometheus.isRunning()) << prometheus.error().toStdString();
    // The first scrape comes within one scrape interval (15 s) of the start.
    const QString inChat = QStringLiteral(R"(sum(tavrix_bots{job="tavrix", state="chat"}))");
    EXPECT_TRUE(TestServer::waitFor([&] { return prometheus.value(inChat) == double(kBots.size()); }, 45000))
        << prometheus.value(inChat).value_or(-1) << "\n" << prometheus.log().toStdString();
    EXPECT_EQ(prometheus.value(QStringLiteral(R"(up{job="tavrix"})")), 1.0);

    // Prometheus itself loaded every alert rule, and each evaluates without an error.
    const std::optional<QJsonValue> rules = prometheus.api(QStringLiteral("/api/v1/rules"));
    ASSERT_TRUE(rules);
    QStringList loaded;
    for (const QJsonValue& group : (*rules)[QStringLiteral("groups")].toArray())
        for (const QJsonValue& rule : group[QStringLiteral("rules")].toArray()) {
            loaded.append(rule[QStringLiteral("name")].toString());
            EXPECT_NE(rule[QStringLiteral("health")].toString(), QStringLiteral("err")) << rule[QStringLiteral("lastError")].toString().toStdString();
        }
    EXPECT_EQ(loaded, QStringList({"TavrixBotsNotInChat", "TavrixLogonsFailing", "TavrixDescriptorsNearLimit", "TavrixRunnerDown"}));
}
