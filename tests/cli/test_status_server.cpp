// The runner's status server over real HTTP: every endpoint, the token refused and accepted,
// no secret in any answer, unknown paths, a client that never reads its answers, the names it
// answers to, what stands in its way at start, and the service mode that stays up without a
// profile that can start.

#include "ChatHome.h"
#include "Eid.h"
#include "HeadlessProcess.h"
#include "ProfileLocks.h"
#include "ServerScripts.h"
#include "LateResolver.h"
#include "Sid.h"
#include "TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <unistd.h>

namespace {

constexpr const char* Token = "t0ken-for-the-status-api";

struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray type;
    QList<QNetworkReply::RawHeaderPair> headers;
};

class StatusClient {
public:
    QNetworkAccessManager nam;
    QUrl base;
    // Every answer body, to check that none holds a secret.
    QList<QByteArray> seen;

    Answer fetch(const QByteArray& verb, const QString& path, const QByteArray& token = {}, const QByteArray& body = {})
    {
        QNetworkRequest request(base.resolved(QUrl(path)));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain; charset=utf-8");
        std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, verb, body));
        EXPECT_TRUE(TestServer::waitFor([&] { return reply->isFinished(); }, 10000)) << path.toStdString();
        Answer answer {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                       reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->rawHeaderPairs()};
        seen.append(answer.body);
        for (const auto& header : answer.headers)
            seen.append(header.first + ": " + header.second);
        return answer;
    }
};

// Starts the runner with the status server on a free loopback port; its URL, or empty.
QUrl startWithStatusServer(HeadlessProcess& runner, const QStringList& arguments)
{
    if (!runner.start(QStringList {"--http", "0"} + arguments))
        return {};
    return runner.statusUrl();
}

QString tokenFile(QTemporaryFile& file, const QByteArray& token)
{
    EXPECT_TRUE(file.open());
    file.write(token + "\n");
    file.flush();
    return file.fileName();
}

QJsonObject botNamed(const QJsonArray& bots, const QString& profile)
{
    for (const QJsonValue& bot : bots)
        if (bot[QStringLiteral("profile")].toString() == profile)
            return bot.toObject();
    return {};
}

} // namespace

TEST(StatusServer, EveryEndpointAnswersAndNoAnswerHoldsASecret)
{
    ChatHome home;
    TestServer& alpha = home.add("alpha");
    home.add("beta");
    home.add("idle");
    QTemporaryFile token;
    HeadlessProcess runner;
    StatusClient client;
    client.base = startWithStatusServer(runner, {"--home", home.path(), "--http-token-file", tokenFile(token, Token), "alpha", "beta"});
    ASSERT_TRUE(client.base.isValid());
    EXPECT_EQ(client.base.host(), QStringLiteral("127.0.0.1")) << "loopback when no address is given";
    ASSERT_TRUE(runner.waitForLine("alpha: #Tavrix (0x00000000) [green]"));
    ASSERT_TRUE(runner.waitForLine("beta: #Tavrix (0x00000000) [green]"));

    const Answer health = client.fetch("GET", "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");

    // The page and its files come from the program itself.
    const Answer page = client.fetch("GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.type.startsWith("text/html"));
    EXPECT_TRUE(page.body.contains("<script src=\"/status.js\""));
    EXPECT_EQ(client.fetch("GET", "/status.js").status, 200);
    EXPECT_EQ(client.fetch("GET", "/status.css").status, 200);

    const Answer metrics = client.fetch("GET", "/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_TRUE(metrics.type.startsWith("text/plain; version=0.0.4"));
    for (const char* sample : {"tavrix_bots{state=\"chat\"} 2", "tavrix_bots{state=\"offline\"} 0", "tavrix_logons_total{result=\"succeeded\"} 2",
                               "tavrix_logons_total{result=\"failed\"} 0", "tavrix_connect_errors_total 0", "tavrix_chat_lines_total{direction=\"in\"} 2"})
        EXPECT_TRUE(metrics.body.contains(QByteArray(sample) + '\n')) << sample << "\n" << metrics.body.toStdString();
    // Every line is a comment or "name{labels} number", and each family says its type once.
    static const QRegularExpression sampleLine(QStringLiteral(R"(^[a-z_]+(\{[a-z_]+="[^"]*"(,[a-z_]+="[^"]*")*\})? -?[0-9.e+]+$)"));
    for (const QString& line : QString::fromUtf8(metrics.body).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(QLatin1String("# HELP ")) || line.startsWith(QLatin1String("# TYPE ")) || sampleLine.match(line).hasMatch()) << line.toStdString();
    for (const char* family : {"process_resident_memory_bytes", "process_cpu_seconds_total", "process_open_fds"})
        EXPECT_TRUE(metrics.body.contains(QByteArray("\n# TYPE ") + family)) << family;
    // A line the server dropped for its flood rule is counted by the server's warning.
    EXPECT_TRUE(metrics.body.contains("tavrix_flood_warnings_total 0\n"));
    alpha.sendPacket(Sid::ChatEvent, ServerScripts::ChatEvent(Eid::Error, 0, 0, {}, "Your message quota has been exceeded!"));
    EXPECT_TRUE(TestServer::waitFor([&] { return client.fetch("GET", "/metrics").body.contains("tavrix_flood_warnings_total 1\n"); }));

    // Without the token, or with a wrong one, the API refuses; with it, it answers. The refusal
    // carries the headers every answer does.
    const Answer refusal = client.fetch("GET", "/api/bots");
    EXPECT_EQ(refusal.status, 401);
    for (const auto& [name, value] : std::initializer_list<std::pair<QByteArray, QByteArray>> {
             {"WWW-Authenticate", "Bearer"}, {"X-Content-Type-Options", "nosniff"}, {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"}})
        EXPECT_TRUE(refusal.headers.contains({name, value})) << name.toStdString();
    EXPECT_EQ(client.fetch("GET", "/api/bots", "t0ken-for-the-status-apj").status, 401);
    EXPECT_EQ(client.fetch("POST", "/api/bots/alpha/disconnect", "wrong").status, 401);
    EXPECT_EQ(client.fetch("GET", "/api/bots/alpha/connect").status, 401) << "unknown to a caller without the token";
    const Answer list = client.fetch("GET", "/api/bots", Token);
    ASSERT_EQ(list.status, 200);
    const QJsonArray bots = QJsonDocument::fromJson(list.body).array();
    ASSERT_EQ(bots.size(), 2) << "only the bots this runner runs";
    const QJsonObject beta = botNamed(bots, "beta");
    EXPECT_EQ(beta["state"].toString(), "chat");
    EXPECT_EQ(beta["status"].toString(), "#Tavrix (0x00000000)");
    EXPECT_EQ(beta["colour"].toString(), "#00ff00");
    EXPECT_EQ(beta["channel"].toString(), "Tavrix");

    // Commands: a chat line, a disconnect, a line refused while offline, a connect.
    EXPECT_EQ(client.fetch("POST", "/api/bots/alpha/send", Token, "hi from the API").status, 202);
    ASSERT_TRUE(TestServer::waitFor([&] {
        for (const TestPacket& p : alpha.packets())
            if (p.id == Sid::ChatCommand && p.payload == QByteArray("hi from the API", 16))
                return true;
        return false;
    }));
    EXPECT_EQ(client.fetch("POST", "/api/bots/alpha/send", Token, "two\nlines").status, 400);
    EXPECT_EQ(client.fetch("POST", "/api/bots/alpha/send", Token, QByteArray(5000, 'x')).status, 413);
    EXPECT_EQ(client.fetch("POST", "/api/bots/alpha/disconnect", Token).status, 202);
    ASSERT_TRUE(runner.waitForLine("alpha: Offline [red]"));
    const Answer offline = client.fetch("POST", "/api/bots/alpha/send", Token, "hello?");
    EXPECT_EQ(offline.status, 409);
    EXPECT_EQ(QJsonDocument::fromJson(offline.body)["error"].toString(), "the bot is not in chat");
    EXPECT_EQ(botNamed(QJsonDocument::fromJson(client.fetch("GET", "/api/bots", Token).body).array(), "alpha")["state"].toString(), "offline");
    runner.lines.clear();
    EXPECT_EQ(client.fetch("POST", "/api/bots/alpha/connect", Token).status, 202);
    ASSERT_TRUE(runner.waitForLine("alpha: #Tavrix (0x00000000) [green]"));
    EXPECT_TRUE(client.fetch("GET", "/metrics").body.contains("tavrix_chat_lines_total{direction=\"out\"} 1\n"));

    // Unknown paths, profiles and commands, and the wrong methods.
    const QList<std::tuple<QByteArray, QString, int>> refused = {
        {"GET", "/nothing", 404}, {"GET", "/api/nothing", 404}, {"POST", "/api/bots/nobody/connect", 404},
        {"POST", "/api/bots/idle/connect", 404}, {"POST", "/api/bots/alpha/explode", 404}, {"GET", "/api/bots/alpha/connect", 405},
        {"POST", "/api/bots", 405}, {"POST", "/metrics", 405},
    };
    for (const auto& [verb, path, status] : refused)
        EXPECT_EQ(client.fetch(verb, path, Token).status, status) << verb.toStdString() << ' ' << path.toStdString();

    // No answer carries the password, a CD-key or a cookie.
    const QByteArray key = GameFiles::KeySettings("STAR").value(0).second;
    ASSERT_FALSE(key.isEmpty());
    for (const QByteArray& text : std::as_const(client.seen)) {
        EXPECT_FALSE(text.contains(ChatHome::Password)) << text.toStdString();
        EXPECT_FALSE(text.contains(key)) << text.toStdString();
        EXPECT_FALSE(text.toLower().startsWith("set-cookie")) << text.toStdString();
    }
}

TEST(StatusServer, WithoutATokenFileTheApiIsForbidden)
{
    ChatHome home;
    home.add("alpha");
    HeadlessProcess runner;
    StatusClient client;
    client.base = startWithStatusServer(runner, {"--home", home.path()});
    ASSERT_TRUE(client.base.isValid());
    EXPECT_EQ(client.fetch("GET", "/api/bots").status, 403);
    EXPECT_EQ(client.fetch("GET", "/api/bots", "anything-at-all-here").status, 403);
    EXPECT_EQ(client.fetch("POST", "/api/bots/alpha/disconnect", "anything-at-all-here").status, 403);
    EXPECT_EQ(client.fetch("GET", "/healthz").status, 200);
    EXPECT_EQ(client.fetch("GET", "/metrics").status, 200);
}

TEST(StatusServer, AClientThatNeverReadsDoesNotStallTheBots)
{
    ChatHome home;
    home.add("alpha");
    QTemporaryFile token;
    HeadlessProcess runner;
    StatusClient client;
    client.base = startWithStatusServer(runner, {"--home", home.path(), "--http-token-file", tokenFile(token, Token)});
    ASSERT_TRUE(client.base.isValid());
    ASSERT_TRUE(runner.waitForLine("alpha: #Tavrix (0x00000000) [green]"));

    // A live page that never reads, and a client that asks for the page over and over without reading.
    QTcpSocket live;
    live.connectToHost(client.base.host(), quint16(client.base.port()));
    ASSERT_TRUE(live.waitForConnected(5000));
    live.write("GET /live HTTP/1.1\r\nHost: " + client.base.authority().toLatin1()
               + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QTcpSocket greedy;
    greedy.connectToHost(client.base.host(), quint16(client.base.port()));
    ASSERT_TRUE(greedy.waitForConnected(5000));
    greedy.setReadBufferSize(1);
    QByteArray requests;
    for (int i = 0; i < 2000; ++i)
        requests += "GET /status.js HTTP/1.1\r\nHost: " + client.base.authority().toLatin1() + "\r\n\r\n";
    greedy.write(requests);
    ASSERT_TRUE(TestServer::waitFor([&] { return greedy.bytesToWrite() == 0; }));

    // The bots still log on again and chat, and the server still answers others at once.
    runner.lines.clear();
    EXPECT_EQ(client.fetch("POST", "/api/bots/alpha/connect", Token).status, 202);
    ASSERT_TRUE(runner.waitForLine("alpha: #Tavrix (0x00000000) [green]"));
    EXPECT_EQ(client.fetch("GET", "/healthz").status, 200);
    EXPECT_EQ(client.fetch("POST", "/api/bots/alpha/send", Token, "still here").status, 202);
}

// With the status server the runner is a service: it stays up, says why each profile does not
// run, and starts each one that is mended, appears, or is let go of by the other process.
TEST(StatusServer, ServiceModeStaysWithoutWorkShowsWhyAndStartsWhatIsMended)
{
    ChatHome home;
    const QString profiles = home.path() + "/Profiles/";
    home.home.addProfile("keys", {{"Client", "STAR"}, {"Username", "Keybot"}});
    home.add("locked");
    ProfileLocks other;
    QString error;
    ASSERT_TRUE(other.take(profiles + "locked.ini", &error)) << error.toStdString();
    // Mode 000 keeps the file from its user; root reads it anyway, but not a write-only kernel setting.
    if (::geteuid() == 0) {
        ASSERT_TRUE(QFile::link("/proc/sys/vm/drop_caches", profiles + "unreadable.ini"));
    } else {
        home.home.addProfile("unreadable", {});
        ASSERT_TRUE(QFile::setPermissions(profiles + "unreadable.ini", {}));
    }
    QTemporaryFile token;
    HeadlessProcess runner;
    StatusClient client;
    client.base = startWithStatusServer(runner, {"--home", home.path(), "--http-token-file", tokenFile(token, Token)});
    ASSERT_TRUE(client.base.isValid());
    ASSERT_TRUE(runner.waitForLine("tavrix-headless: no profile can start; the lines above say what each one needs (see \"Your first bot\" in the "
                                   "README); the runner stays and starts each profile that appears or is mended"));
    EXPECT_EQ(client.fetch("GET", "/healthz").status, 200);

    const QString lock = QStringLiteral("another process runs this profile (lock file %1.profiles.lock)").arg(profiles);
    const QJsonArray bots = QJsonDocument::fromJson(client.fetch("GET", "/api/bots", Token).body).array();
    ASSERT_EQ(bots.size(), 3);
    const struct {
        const char* profile;
        const char* reason;
        QString status;
    } reasons[] = {
        {"keys", "keys_missing", "Not started: " + profiles + "keys.ini has no value for Cdkey, Password, Server in [Login]"},
        {"locked", "locked", "Not started: " + lock},
        {"unreadable", "unreadable", "Not started: cannot read " + profiles + "unreadable.ini: Permission denied"},
    };
    for (const auto& r : reasons) {
        const QJsonObject bot = botNamed(bots, r.profile);
        EXPECT_EQ(bot["state"].toString(), "not_started") << r.profile;
        EXPECT_EQ(bot["reason"].toString(), r.reason) << r.profile;
        EXPECT_EQ(bot["status"].toString(), r.status) << r.profile;
    }
    const QByteArray metrics = client.fetch("GET", "/metrics").body;
    for (const char* sample : {"tavrix_profiles_not_started{reason=\"keys_missing\"} 1", "tavrix_profiles_not_started{reason=\"unreadable\"} 1",
                               "tavrix_profiles_not_started{reason=\"locked\"} 1", "tavrix_profiles_not_started{reason=\"invalid\"} 0",
                               "tavrix_bots{state=\"offline\"} 0", "tavrix_send_queue_lines 0", "tavrix_reconnects_pending 0"})
        EXPECT_TRUE(metrics.contains(QByteArray(sample) + '\n')) << sample << "\n" << metrics.toStdString();
    const Answer refused = client.fetch("POST", "/api/bots/keys/connect", Token);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(QJsonDocument::fromJson(refused.body)["error"].toString(), "not started: " + profiles + "keys.ini has no value for Cdkey, Password, Server in [Login]");

    // Mended, new, and let go of: each starts.
    home.add("keys");
    ASSERT_TRUE(runner.waitForLine("keys: #Tavrix (0x00000000) [green]")) << runner.lines.join('\n').toStdString();
    home.add("gamma");
    ASSERT_TRUE(runner.waitForLine("gamma: #Tavrix (0x00000000) [green]"));
    EXPECT_TRUE(runner.lines.contains("tavrix-headless: gamma: new profile " + profiles + "gamma.ini"));
    other.release(profiles + "locked.ini");
    writeFile(profiles + "locked.ini", readFile(profiles + "locked.ini"));
    ASSERT_TRUE(runner.waitForLine("locked: #Tavrix (0x00000000) [green]"));
    EXPECT_EQ(runner.lines.filter("skipped").size(), 1) << "a lock held elsewhere is said once";
    const QByteArray after = client.fetch("GET", "/metrics").body;
    for (const char* sample : {"tavrix_profiles_not_started{reason=\"keys_missing\"} 0", "tavrix_profiles_not_started{reason=\"locked\"} 0",
                               "tavrix_profiles_not_started{reason=\"unreadable\"} 1", "tavrix_bots{state=\"chat\"} 3"})
        EXPECT_TRUE(after.contains(QByteArray(sample) + '\n')) << sample << "\n" << after.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(client.fetch("GET", "/api/bots", Token).body).array().size(), 4);
}

TEST(StatusServer, AnswersToItsOwnAddressesAndTheNamesAllowed)
{
    ChatHome home;
    home.add("alpha");
    HeadlessProcess runner;
    const QUrl base = startWithStatusServer(runner, {"--home", home.path(), "--http", "0.0.0.0:0", "--http-allow-host", "proxy.example",
                                                     "--http-allow-host", "10.9.9.9"});
    ASSERT_TRUE(base.isValid());
    EXPECT_EQ(base.host(), QStringLiteral("0.0.0.0"));
    // Listening on every address, the machine's own addresses name it: a probe addressing the pod.
    QString own = QStringLiteral("127.0.0.1");
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            own = address.toString();
    const QList<std::pair<QByteArray, QByteArray>> hosts = {
        {"PROXY.example:443", "HTTP/1.1 200 "}, {"10.9.9.9", "HTTP/1.1 200 "}, {"localhost:" + QByteArray::number(base.port()), "HTTP/1.1 200 "},
        {own.toLatin1() + ':' + QByteArray::number(base.port()), "HTTP/1.1 200 "}, {"rebound.example", "HTTP/1.1 421 "},
    };
    for (const auto& [host, status] : hosts) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(base.port()));
        socket.write("GET /healthz HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        EXPECT_TRUE(TestServer::waitFor([&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        })) << host.toStdString();
        EXPECT_TRUE(answer.startsWith(status)) << host.toStdString() << ": " << answer.left(100).toStdString();
    }
}

TEST(StatusServer, APortInUseEndsTheRunBeforeAnyBotConnects)
{
    ChatHome home;
    TestServer& alpha = home.add("alpha");
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    // A token file others may read is warned about first, as a profile is.
    QTemporaryFile token;
    const QString file = tokenFile(token, Token);
    ASSERT_TRUE(token.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    HeadlessProcess runner;
    EXPECT_EQ(runner.run({"--home", home.path(), "--http", QStringLiteral("127.0.0.1:%1").arg(taken.serverPort()), "--http-token-file", file}), 1);
    EXPECT_EQ(runner.lines, QStringList({
        QStringLiteral("tavrix-headless: warning: %1 is readable by other users, and it holds the status API's token (chmod 600 %1)").arg(file),
        QStringLiteral("tavrix-headless: the status server cannot listen on 127.0.0.1 port %1: The bound address is already in use").arg(taken.serverPort())}));
    QCoreApplication::processEvents();
    EXPECT_EQ(alpha.connections(), 0);
}

// A proxied bot whose server is a name the resolver answers late: meanwhile the other bots keep
// their connections alive and the status server answers. A disconnect and a new connect during
// the lookup get exactly one request on the new connection, with the address the resolver gave.
TEST(StatusServer, BotsAndThePageGoOnWhileTheResolverIsSlow)
{
    ChatHome home;
    TestServer& alpha = home.add("alpha");
    TestServer proxy(1080);
    // Grants a SOCKS4 request.
    proxy.onRaw([](TestServer& s, const QByteArray& arrival) {
        if (arrival.startsWith("\x04\x01"))
            s.send(QByteArray::fromHex("005a000000000000"));
    });
    home.home.addProfile("late", TempHome::Settings{{"Username", "Botlate"}, {"Password", ChatHome::Password}, {"Server", LateResolver::LateName},
                                                    {"Client", "STAR"}, {"Verbyte", "D3"}, {"Proxy", proxy.host().toLatin1() + ":1080"}, {"SocksVer", "4"}}
                                     + GameFiles::KeySettings("STAR"),
                         {{"Proxied", "1"}});
    QTemporaryDir scratch;
    const QString gate = scratch.filePath("gate");
    ASSERT_TRUE(QFile(gate).open(QIODevice::WriteOnly));
    HeadlessProcess runner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", TAVRIX_LATE_RESOLVER);
    environment.insert(LateResolver::GateVariable, gate);
    // A sanitized runner would refuse a library loaded ahead of its runtime.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    runner.process.setProcessEnvironment(environment);
    QTemporaryFile token;
    StatusClient client;
    // Keep-alives every second.
    client.base = startWithStatusServer(runner, {"--home", home.path(), "--clock-speed", "40", "--http-token-file", tokenFile(token, Token)});
    ASSERT_TRUE(client.base.isValid());
    ASSERT_TRUE(runner.waitForLine("alpha: #Tavrix (0x00000000) [green]"));
    ASSERT_TRUE(TestServer::waitFor([&] { return QFile::exists(gate + LateResolver::AskedSuffix); }, 10000));

    const auto keepAlives = [&] { return alpha.packetIds().count(Sid::Null); };
    const auto before = keepAlives();
    ASSERT_TRUE(TestServer::waitFor([&] { return keepAlives() >= before + 2; }, 10000)) << "alpha's keep-alives go on";
    EXPECT_EQ(client.fetch("GET", "/healthz").body, "ok\n");
    EXPECT_EQ(client.fetch("GET", "/").status, 200);
    const QJsonObject late = botNamed(QJsonDocument::fromJson(client.fetch("GET", "/api/bots", Token).body).array(), "late");
    EXPECT_EQ(late["status"].toString(), "Proxy Connected!");
    EXPECT_EQ(late["state"].toString(), "connecting") << "the way to the server is not open yet";
    EXPECT_TRUE(proxy.received().isEmpty()) << "no request before the answer, nor a keep-alive: " << proxy.received().toHex().toStdString();

    EXPECT_EQ(client.fetch("POST", "/api/bots/late/disconnect", Token).status, 202);
    ASSERT_TRUE(runner.waitForLine("late: Offline [red]"));
    EXPECT_EQ(client.fetch("POST", "/api/bots/late/connect", Token).status, 202);
    ASSERT_TRUE(proxy.waitForConnection(2));
    QFile::remove(gate);
    const QByteArray request = QByteArray::fromHex("040117e0c000022c") + QByteArrayLiteral("anonymous\0");
    // The grant brings the protocol byte: had the first lookup's answer been sent too, its
    // request would stand between them.
    ASSERT_TRUE(TestServer::waitFor([&] { return proxy.received().size() > request.size(); }, 10000)) << proxy.received().toHex().toStdString();
    EXPECT_EQ(proxy.received().left(request.size() + 1), request + '\x01');
    EXPECT_TRUE(runner.waitForLine("late: SID_AUTH_INFO Sent! [white]"));
}

TEST(StatusServer, MistakenSettingsAreUsageErrors)
{
    QTemporaryDir home;
    QTemporaryFile shortToken;
    const QString shortTokenFile = tokenFile(shortToken, "short");
    QTemporaryFile nulToken;
    const QString nulTokenFile = tokenFile(nulToken, QByteArray(20, '\0'));
    QTemporaryFile longToken;
    const QString longTokenFile = tokenFile(longToken, QByteArray(4097, 't'));
    const QList<std::pair<QStringList, QString>> cases = {
        {{"--http", "70000"}, "--http takes [ADDR:]PORT, an IP address and a port from 0 to 65535"},
        {{"--http", "example.org:80"}, "--http takes [ADDR:]PORT, an IP address and a port from 0 to 65535"},
        {{"--http-token-file", shortTokenFile}, "--http-token-file needs --http"},
        {{"--http", "0", "--http-token-file", shortTokenFile},
         QStringLiteral("the token file %1 holds no token of 16 characters or more on its first line").arg(shortTokenFile)},
        {{"--http", "0", "--http-token-file", home.path() + "/none"},
         QStringLiteral("cannot read the token file %1/none: No such file or directory").arg(home.path())},
        {{"--http", "0", "--http-token-file", nulTokenFile}, QStringLiteral("the first line of the token file %1 holds NUL bytes").arg(nulTokenFile)},
        {{"--http", "0", "--http-token-file", longTokenFile},
         QStringLiteral("the first line of the token file %1 is longer than 4096 bytes").arg(longTokenFile)},
        {{"--http-allow-host", "proxy.example"}, "--http-allow-host needs --http"},
        {{"--http", "0", "--http-allow-host", "proxy.example:80"}, "--http-allow-host takes a host name or an IP address"},
        {{"--http", "0", "--http-header-timeout", "31"}, "--http-header-timeout takes a number of seconds above 0 and at most 30"},
        {{"--http", "0", "--http-idle-timeout", "0"}, "--http-idle-timeout takes a number of seconds above 0 and at most 3600"},
        {{"--shard", "3/3"}, "--shard takes I/N, two whole numbers with I below N"},
        {{"--shard", "1/0"}, "--shard takes I/N, two whole numbers with I below N"},
        {{"--shard", "-1/2"}, "--shard takes I/N, two whole numbers with I below N"},
    };
    for (const auto& [arguments, message] : cases) {
        HeadlessProcess runner;
        EXPECT_EQ(runner.run(QStringList {"--home", home.path()} + arguments), 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(runner.lines, QStringList {"tavrix-headless: " + message + " (see --help)"}) << arguments.join(' ').toStdString();
    }
}
