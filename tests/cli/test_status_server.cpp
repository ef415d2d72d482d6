// The runner's status server over real HTTP: every endpoint, the token refused and accepted,
// no secret in any answer, unknown paths, and a client that never reads its answers.

#include "ChatHome.h"
#include "HeadlessProcess.h"
#include "LateResolver.h"
#include "Sid.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpSocket>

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
    const QString prefix = QStringLiteral("tavrix-headless: status page on ");
    if (!TestServer::waitFor([&] { return !runner.of(prefix).isEmpty(); }, 10000))
        return {};
    return QUrl(runner.of(prefix).first().mid(prefix.size()));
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

    // Without the token, or with a wrong one, the API refuses; with it, it answers.
    EXPECT_EQ(client.fetch("GET", "/api/bots").status, 401);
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
        requests += "GET /status.js HTTP/1.1\r\nHost: x\r\n\r\n";
    greedy.write(requests);
    ASSERT_TRUE(TestServer::waitFor([&] { return greedy.bytesToWrite() == 0; }));

    // The bots still log on again and chat, and the server still answers others at once.
    runner.lines.clear();
    EXPECT_EQ(client.fetch("POST", "/api/bots/alpha/connect", Token).status, 202);
    ASSERT_TRUE(runner.waitForLine("alpha: #Tavrix (0x00000000) [green]"));
    EXPECT_EQ(client.fetch("GET", "/healthz").status, 200);
    EXPECT_EQ(client.fetch("POST", "/api/bots/alpha/send", Token, "still here").status, 202);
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
    const QList<std::pair<QStringList, QString>> cases = {
        {{"--http", "70000"}, "--http takes [ADDR:]PORT, an IP address and a port from 0 to 65535"},
        {{"--http", "example.org:80"}, "--http takes [ADDR:]PORT, an IP address and a port from 0 to 65535"},
        {{"--http-token-file", shortTokenFile}, "--http-token-file needs --http"},
        {{"--http", "0", "--http-token-file", shortTokenFile},
         QStringLiteral("the token file %1 holds no token of 16 characters or more on its first line").arg(shortTokenFile)},
        {{"--http", "0", "--http-token-file", home.path() + "/none"},
         QStringLiteral("cannot read the token file %1/none: No such file or directory").arg(home.path())},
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
