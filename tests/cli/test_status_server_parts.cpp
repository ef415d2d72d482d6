// The status server's parts in this process: how a request's head is read, which Host names
// are answered, and the live feed dropping a page that falls behind while one that reads keeps
// its updates, with limits small enough to reach in a test.

#include "Bots.h"
#include "CaseName.h"
#include "StatusServer.h"
#include "TempHome.h"
#include "TestServer.h"
#include "clsBot.h"

#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QNetworkReply>
#include <QtWebSockets/QWebSocket>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One request head and the verdict expected of the parser. The head must stop at its own empty
// line, because the test checks that before it parses.
struct HeadCase {
    const char* name;
    QByteArray head;
    // 0 when the head is read, else the status it is refused with.
    int refusal;
};

// GoogleTest finds this by argument type and prints the case's name in a failure instead of the
// struct's raw bytes.
void PrintTo(const HeadCase& c, std::ostream* out)
{
    *out << c.name;
}

class RequestHeads : public testing::TestWithParam<HeadCase> {};

// A server's listen address and its allowed names, with one Host value as a client would send it,
// port included or not.
struct HostCase {
    const char* name;
    QHostAddress listening;
    QStringList allowed;
    QByteArray host;
    bool answered;
};

void PrintTo(const HostCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostNames : public testing::TestWithParam<HostCase> {};

// An address of this machine other than loopback, or loopback where it has none.
QHostAddress ownAddress()
{
    // Takes the first IPv4 address that is not loopback. IPv6 is passed over, so the text can
    // stand in a Host value without brackets.
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    return QHostAddress(QHostAddress::LocalHost);
}

} // namespace

TEST_P(RequestHeads, AreReadOrRefusedWithTheirStatus)
{
    const HeadCase& c = GetParam();
    const qsizetype end = HttpRequest::HeadEnd(c.head);
    // Stops the case here when the end is misjudged, since Parse would otherwise be tested on a
    // head the server would cut differently.
    ASSERT_EQ(end, c.head.size()) << "the head ends at its empty line";
    HttpRequest request;
    EXPECT_EQ(HttpRequest::Parse(c.head, &request), c.refusal);
}

// Neighbouring cases mark where a rule turns: a missing Host is fine in HTTP/1.0 but 400 in 1.1,
// and a repeated Content-Length passes when both say 5 but not when they say 5 and 6. A version
// that is well formed but not spoken gets 505, while a malformed one gets 400.
INSTANTIATE_TEST_SUITE_P(
    HttpRequest, RequestHeads,
    testing::Values(HeadCase {"Plain", "GET /healthz HTTP/1.1\r\nHost: localhost\r\n\r\n", 0},
                    HeadCase {"BareLineFeeds", "GET / HTTP/1.1\nHost: localhost\n\n", 0},
                    HeadCase {"Http10WithoutHost", "GET / HTTP/1.0\r\n\r\n", 0},
                    HeadCase {"Http11WithoutHost", "GET / HTTP/1.1\r\n\r\n", 400},
                    HeadCase {"TwoHosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
                    HeadCase {"Http2", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505},
                    HeadCase {"NoVersion", "GET / HTTX/1.1\r\nHost: a\r\n\r\n", 400},
                    HeadCase {"AbsoluteTarget", "GET http://a/ HTTP/1.1\r\nHost: a\r\n\r\n", 400},
                    HeadCase {"DoubleBlank", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
                    HeadCase {"BlankBeforeColon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
                    HeadCase {"FoldedLine", "GET / HTTP/1.1\r\nHost: a\r\nX-A: b\r\n c\r\n\r\n", 400},
                    HeadCase {"ControlInValue", "GET / HTTP/1.1\r\nHost: a\r\nX-A: b\x01\r\n\r\n", 400},
                    HeadCase {"TwoLengths", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
                    HeadCase {"SameLengthTwice", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", 0},
                    HeadCase {"NegativeLength", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", 400},
                    HeadCase {"ChunkedBody", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", 411}),
    NamedCase());

TEST(HttpRequest, HeadEndsOnlyAtItsEmptyLineAndSaysWhetherToKeepTheConnection)
{
    EXPECT_EQ(HttpRequest::HeadEnd("GET / HTTP/1.1\r\nHost: a\r\n"), -1);
    // The end is the offset just past the empty line: 14 bytes of request line and two line ends
    // of 2 make 18, so the body starts at index 18.
    EXPECT_EQ(HttpRequest::HeadEnd("GET / HTTP/1.1\r\n\r\nbody"), 18);
    // HTTP/1.1 keeps the connection unless close is among the Connection values, even behind
    // another one. HTTP/1.0 closes it unless the client asks for Keep-Alive.
    const QList<std::pair<QByteArray, bool>> keeps = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nHost: a\r\nConnection: Upgrade, close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
    };
    for (const auto& [head, keep] : keeps) {
        HttpRequest request;
        ASSERT_EQ(HttpRequest::Parse(head, &request), 0) << head.toStdString();
        EXPECT_EQ(request.keepAlive(), keep) << head.toStdString();
    }
}

TEST_P(HostNames, AreAnsweredOnlyWhenNoOtherSiteCanStandForThem)
{
    const HostCase& c = GetParam();
    EXPECT_EQ(HostCheck(c.listening, c.allowed).allows(c.host), c.answered);
}

INSTANTIATE_TEST_SUITE_P(
    HostCheck, HostNames,
    testing::Values(HostCase {"LoopbackAddress", QHostAddress::LocalHost, {}, "127.0.0.1:8080", true},
                    HostCase {"OtherLoopbackAddress", QHostAddress::LocalHost, {}, "127.9.9.9", true},
                    HostCase {"Localhost", QHostAddress::LocalHost, {}, "LocalHost:8080", true},
                    HostCase {"LocalhostWithItsDot", QHostAddress::LocalHost, {}, "localhost.", true},
                    HostCase {"Ipv6Loopback", QHostAddress::LocalHost, {}, "[::1]:8080", true},
                    HostCase {"ReboundName", QHostAddress::LocalHost, {}, "rebound.example:8080", false},
                    HostCase {"SubdomainOfLocalhost", QHostAddress::LocalHost, {}, "rebound.localhost.example", false},
                    HostCase {"Empty", QHostAddress::LocalHost, {}, "", false},
                    HostCase {"OpenBracket", QHostAddress::LocalHost, {}, "[::1", false},
                    HostCase {"Blank", QHostAddress::LocalHost, {}, "a b", false},
                    HostCase {"ListenAddress", QHostAddress("10.1.2.3"), {}, "10.1.2.3:9100", true},
                    HostCase {"NotTheListenAddress", QHostAddress("10.1.2.3"), {}, "10.1.2.4:9100", false},
                    HostCase {"OwnAddressListeningOnAll", QHostAddress::AnyIPv4, {}, ownAddress().toString().toLatin1(), true},
                    HostCase {"ForeignAddressListeningOnAll", QHostAddress::AnyIPv4, {}, "192.0.2.1", false},
                    HostCase {"AllowedName", QHostAddress::LocalHost, {"Proxy.Example"}, "proxy.example:443", true},
                    HostCase {"AllowedAddress", QHostAddress::LocalHost, {"10.9.9.9"}, "10.9.9.9:80", true}),
    NamedCase());

TEST(HostCheck, TakesHostNamesAndAddressesToAllow)
{
    // Entries are bare: an IPv6 address goes without brackets, and a port makes the entry invalid,
    // as the next list shows.
    for (const char* name : {"proxy.example", "tavrix-0.tavrix", "10.0.0.5", "::1"})
        EXPECT_TRUE(HostCheck::IsName(QString::fromLatin1(name))) << name;
    for (const char* name : {"", "-proxy", "proxy.example:80", "a/b", "a b"})
        EXPECT_FALSE(HostCheck::IsName(QString::fromLatin1(name))) << name;
}

namespace {

// A page's socket that reads nothing, with a small receive buffer.
int neverReadingPage(quint16 port)
{
    // The caller owns the returned descriptor and closes it once the test no longer needs the
    // stalled page.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before connecting, because TCP settles its window scaling during the handshake. A small
    // window makes the unread data pile up on the server's side.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the connection from the listen queue, so this blocking call returns
    // even though the server in this process has not yet accepted it.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QByteArray handshake = "GET /live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // The short handshake fits the socket's send buffer, so a single send takes it whole. Its
    // answer is left unread like everything after it.
    EXPECT_EQ(::send(fd, handshake.constData(), size_t(handshake.size()), 0), handshake.size());
    return fd;
}

} // namespace

TEST(LiveFeed, DropsAPageThatFallsTooFarBehindAndKeepsOneThatReads)
{
    // Profiles that never connect: their status lines change by hand, each change a long line.
    TempHome home;
    for (int i = 0; i < 200; ++i)
        home.addProfile(QStringLiteral("bot%1").arg(i), {});
    Bots bots;
    ASSERT_TRUE(bots.Load(home.path()));
    // The list holds plain pointers into bots. Declared in this order, the server is destroyed
    // before the states and the states before the bots they refer to.
    const QList<clsBot*> run(bots.all().begin(), bots.all().end());
    BotStates states(run);
    StatusServer::Settings settings;
    // The limit under test: 1 MiB for each page, small enough to pass after a handful of updates.
    settings.live.pageBacklogBytes = 1024 * 1024;
    settings.live.socketBufferBytes = 16 * 1024;
    StatusServer server(settings);
    QString error;
    // Port 0 lets the system choose a free one, so the real port has to be read from url()
    // afterwards.
    ASSERT_TRUE(server.listen({QHostAddress(QHostAddress::LocalHost), 0}, &error)) << error.toStdString();
    server.serve(states);
    const QUrl url(server.url());

    QWebSocket reader;
    qint64 updates = 0;
    // Counts only messages that carry an update, so other messages to the page do not pass for
    // progress.
    QObject::connect(&reader, &QWebSocket::binaryMessageReceived, [&](const QByteArray& message) { updates += message.contains("\"update\"") ? 1 : 0; });
    reader.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(url.port())));
    const int stalled = neverReadingPage(quint16(url.port()));
    QNetworkAccessManager nam;
    // Asks the server itself how many pages it holds. Without a match the capture is empty and the
    // result 0, which neither wait below accepts.
    const auto openPages = [&] {
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(url.resolved(QUrl(QStringLiteral("/metrics"))))));
        EXPECT_TRUE(TestServer::waitFor([&] { return reply->isFinished(); }));
        static const QRegularExpression sample(QStringLiteral("\ntavrix_status_page_connections ([0-9]+)\n"));
        return sample.match(QString::fromLatin1(reply->readAll())).captured(1).toInt();
    };
    // Both pages must be counted before the flood starts. Otherwise a count of 1 could mean that
    // one had not joined yet, and the next wait would end without any page dropped.
    ASSERT_TRUE(TestServer::waitFor([&] { return openPages() == 2; }));

    // About 200 KB an update, four updates a second: the page that reads nothing passes its
    // 1 MB within seconds and is dropped; the reader goes on.
    int round = 0;
    // 200 bots with 800 characters each give 160,000 bytes of text before names and markup, so
    // about seven full updates exceed 1 MiB.
    const QString line(800, QLatin1Char('x'));
    ASSERT_TRUE(TestServer::waitFor([&] {
        // The number makes each round's lines differ from the last, so every bot has a real change
        // to report.
        ++round;
        for (clsBot* bot : std::as_const(run))
            bot->Status(tavrix::ColorWhite, line + QString::number(round), true);
        // A count of 1 does not tell which page went. The checks on the reader below settle that.
        return openPages() == 1;
    }, 20000)) << "the page that reads nothing is still open";
    // Taken after the drop, so that updates received during the flood do not count.
    const qint64 before = updates;
    ASSERT_TRUE(TestServer::waitFor([&] {
        // The round number goes on rising, so each poll makes a new line, and at least three
        // further updates must reach the reader.
        run.front()->Status(tavrix::ColorGreen, QStringLiteral("still here %1").arg(++round), true);
        return updates > before + 2;
    })) << "the page that reads keeps its updates";
    // QWebSocket does not reconnect by itself, so this is still the connection opened at the
    // start.
    EXPECT_EQ(reader.state(), QAbstractSocket::ConnectedState);
    ::close(stalled);
}
