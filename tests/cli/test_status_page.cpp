// The status page in a real browser (Debian's headless chromium): it loads from the runner,
// shows every bot with its status line, and follows a bot's change within a second.

#include "ChatHome.h"
#include "Chromium.h"
#include "HeadlessProcess.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryFile>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace {

QString statusOf(const QString& profile)
{
    return QStringLiteral("(document.querySelector('#rows .row[data-profile=\"%1\"] .status') || {}).textContent").arg(profile);
}

} // namespace

TEST(StatusPage, ShowsTheBotsAndFollowsAChangeWithinASecond)
{
    if (Chromium::Program().isEmpty())
        GTEST_FAIL() << "chromium is not installed (scripts/deps installs it)";
    ChatHome home;
    for (const char* name : {"alpha", "beta", "gamma"})
        home.add(name);
    QTemporaryFile tokenFile;
    ASSERT_TRUE(tokenFile.open());
    tokenFile.write("browser-test-token-123\n");
    tokenFile.flush();
    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", home.path(), "--http", "0", "--http-token-file", tokenFile.fileName()}));
    const QUrl url = runner.statusUrl();
    ASSERT_FALSE(url.isEmpty());
    for (const char* name : {"alpha", "beta", "gamma"})
        ASSERT_TRUE(runner.waitForLine(QStringLiteral("%1: #Tavrix (0x00000000) [green]").arg(name)));

    Chromium browser;
    ASSERT_TRUE(browser.start());
    ASSERT_TRUE(browser.open(url));
    ASSERT_TRUE(browser.waitFor(QStringLiteral("document.querySelectorAll('#rows .row').length === 3")));
    for (const char* name : {"alpha", "beta", "gamma"})
        EXPECT_EQ(browser.evaluate(statusOf(name)).toString(), "#Tavrix (0x00000000)") << name;
    EXPECT_EQ(browser.evaluate(QStringLiteral("getComputedStyle(document.querySelector('#rows .row[data-profile=\"beta\"] .status')).color")).toString(),
              "rgb(0, 255, 0)") << "the status line in its colour";
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.querySelector('#counts [data-state=\"chat\"] b').textContent")).toString(), "3");
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.getElementById('link').textContent")).toString(), "live");

    // The filter box keeps the matching rows only.
    browser.evaluate(QStringLiteral("const f = document.getElementById('filter'); f.value = 'gam'; f.dispatchEvent(new Event('input')); true"));
    EXPECT_TRUE(browser.waitFor(QStringLiteral("document.querySelectorAll('#rows .row').length === 1 && document.querySelector('#rows .row').dataset.profile === 'gamma'")));
    browser.evaluate(QStringLiteral("const g = document.getElementById('filter'); g.value = ''; g.dispatchEvent(new Event('input')); true"));

    // A bot goes offline: its row says so within a second.
    QNetworkAccessManager nam;
    QNetworkRequest request(url.resolved(QUrl(QStringLiteral("/api/bots/beta/disconnect"))));
    request.setRawHeader("Authorization", "Bearer browser-test-token-123");
    std::unique_ptr<QNetworkReply> reply(nam.post(request, QByteArray()));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(TestServer::waitFor([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 202);
    ASSERT_TRUE(browser.waitFor(statusOf("beta") + QStringLiteral(" === 'Offline'"), 3000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.querySelector('#counts [data-state=\"offline\"] b').textContent")).toString(), "1");

    // A profile saved without its keys comes onto the page with its reason, and goes with its file.
    const QString delta = home.home.addProfile("delta", {{"Client", "STAR"}});
    ASSERT_TRUE(browser.waitFor(QStringLiteral("document.querySelectorAll('#rows .row').length === 4"), 5000));
    EXPECT_EQ(browser.evaluate(statusOf("delta")).toString(), "Not started: " + delta + " has no value for Cdkey, Username, Password, Server in [Login]");
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.querySelector('#counts [data-state=\"not_started\"] b').textContent")).toString(), "1");
    ASSERT_TRUE(QFile::remove(delta));
    EXPECT_TRUE(browser.waitFor(QStringLiteral("document.querySelectorAll('#rows .row').length === 3"), 5000));
}
