// Hostile clients against the runner's status server, each against a runner of its own with a
// bot in chat: every one ends in its answer or a closed connection within its bound, the
// runner's memory stays within the server's caps, and /healthz answers and the bot stays in
// chat meanwhile. Each case prints the figures it measured.

#include "CaseName.h"
#include "ChatHome.h"
#include "HeadlessProcess.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <algorithm>
#include <functional>
#include <iostream>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// AddressSanitizer keeps freed memory aside for a while, so there the runner's peak says
// nothing of the server's caps: it is printed, not held to them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PeakShowsTheCaps = false;
#elif defined(__has_feature)
constexpr bool PeakShowsTheCaps = !__has_feature(address_sanitizer);
#else
constexpr bool PeakShowsTheCaps = true;
#endif

// A client socket under the test's control: its receive buffer, what it sends and when, and
// whether it reads at all.
class RawClient {
public:
    // receiveBuffer: the socket's receive buffer, set before connecting so the window stays small.
    explicit RawClient(quint16 port, int receiveBuffer = 0)
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }
    // Sends what the socket takes now; the bytes taken.
    qsizetype send(QByteArrayView bytes)
    {
        const ssize_t n = ::send(m_fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        return n < 0 ? 0 : qsizetype(n);
    }
    // What has arrived, left unread; closed once the server has closed or reset.
    QByteArray peek()
    {
        char chunk[256];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_PEEK);
        closed = closed || n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        return n > 0 ? QByteArray(chunk, qsizetype(n)) : QByteArray();
    }
    // Reads what has arrived into received; closed once the server has closed or reset.
    void read()
    {
        char chunk[65536];
        ssize_t n;
        while ((n = ::recv(m_fd, chunk, sizeof chunk, 0)) > 0)
            received.append(chunk, qsizetype(n));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            closed = true;
    }

    QByteArray received;
    bool closed = false;

private:
    int m_fd;
    bool m_connected = false;
};

QByteArray request(const QByteArray& head, quint16 port, const QByteArray& host = "127.0.0.1")
{
    return head + "\r\nHost: " + host + ':' + QByteArray::number(port) + "\r\n";
}

QByteArray liveRequest(quint16 port, const QByteArray& host = "127.0.0.1", const QByteArray& origin = {})
{
    return request("GET /live HTTP/1.1", port, host) + (origin.isEmpty() ? QByteArray() : "Origin: " + origin + "\r\n")
        + "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// A client's WebSocket frame, masked with a zero key so the payload goes as it is.
QByteArray frame(quint8 opcode, bool final, const QByteArray& payload)
{
    QByteArray out(1, char((final ? 0x80 : 0) | opcode));
    out += char(0x80 | 126);
    out += char(payload.size() >> 8);
    out += char(payload.size() & 0xFF);
    return out + QByteArray(4, '\0') + payload;
}

// Kilobytes of a /proc/PID/status figure.
qint64 procStatus(qint64 pid, const QByteArray& field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

qsizetype openDescriptors(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

// The runner with its status server, a bot in chat, and figures of the process.
struct Runner {
    ChatHome home;
    HeadlessProcess process;
    QNetworkAccessManager nam;
    quint16 port = 0;
    // The runner's descriptors with its bot in chat.
    qsizetype descriptors = 0;

    explicit Runner(int fillers = 0)
    {
        home.add("alpha");
        // Profiles without keys: the runner lists them without connecting, and their long
        // names make the page's snapshot large.
        for (int i = 0; i < fillers; ++i) {
            QFile filler(home.path() + QStringLiteral("/Profiles/%1-%2.ini").arg(QString(200, QLatin1Char('f'))).arg(i));
            EXPECT_TRUE(filler.open(QIODevice::WriteOnly));
            filler.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    bool start()
    {
        if (!process.start({"--home", home.path(), "--http", "0", "--http-header-timeout", "1", "--http-idle-timeout", "2"}))
            return false;
        const QString prefix = QStringLiteral("tavrix-headless: status page on ");
        if (!TestServer::waitFor([&] { return !process.of(prefix).isEmpty(); }, 60000))
            return false;
        port = quint16(QUrl(process.of(prefix).first().mid(prefix.size())).port());
        // Thousands of profiles load slowly in a sanitizer's build.
        const bool inChat = TestServer::waitFor([&] { return process.lines.contains(QStringLiteral("alpha: #Tavrix (0x00000000) [green]")); }, 60000);
        // From here on the bot has nothing to say: any status line is a change.
        process.lines.clear();
        descriptors = openDescriptors(pid());
        return inChat;
    }

    qint64 pid() const { return process.process.processId(); }

    // Pages the runner holds open with live updates.
    qsizetype openPages()
    {
        static const QRegularExpression sample(QStringLiteral("\ntavrix_status_page_connections ([0-9]+)\n"));
        return sample.match(QString::fromLatin1(get("/metrics").second)).captured(1).toInt();
    }

    // The answer to a GET from a client of its own.
    std::pair<int, QByteArray> get(const QString& path)
    {
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)))));
        if (!TestServer::waitFor([&] { return reply->isFinished(); }, 10000))
            return {0, {}};
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    // /healthz answers, and the bot is in chat and has not left it.
    void expectHealthy(const std::string& when)
    {
        EXPECT_EQ(get("/healthz").first, 200) << when;
        EXPECT_TRUE(get("/metrics").second.contains("tavrix_bots{state=\"chat\"} 1\n")) << when;
        EXPECT_EQ(process.of("alpha: "), QStringList()) << when;
    }
};

// Runs step until done holds, within timeoutMs; the milliseconds it took, or -1.
qint64 until(const std::function<bool()>& done, const std::function<void()>& step, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    const bool ok = TestServer::waitFor([&] {
        step();
        return done();
    }, timeoutMs);
    return ok ? clock.elapsed() : -1;
}

struct HostileCase {
    const char* name;
    // Filler profiles, for cases that need a large page.
    int fillers;
    // Memory the case may add to the runner's resident size at its peak.
    qint64 memoryBound;
    // Plays the client; the milliseconds until the server stopped it, or -1.
    std::function<qint64(Runner& runner)> play;
};

// Sends chunks until the server answers and closes; the answer must start with status.
qint64 endlessStream(Runner& runner, const QByteArray& head, const QByteArray& chunk, const QByteArray& status)
{
    RawClient client(runner.port);
    EXPECT_TRUE(client.connected());
    client.send(head);
    const qint64 ms = until([&] { return client.closed; }, [&] {
        client.send(chunk);
        client.read();
    }, 10000);
    EXPECT_TRUE(client.received.startsWith(status)) << client.received.left(200).toStdString();
    return ms;
}

// Sends one request and reads its answer; the answer must start with status.
qint64 answered(Runner& runner, const QByteArray& bytes, const QByteArray& status)
{
    RawClient client(runner.port);
    client.send(bytes);
    const qint64 ms = until([&] { return client.received.contains("\r\n\r\n"); }, [&] { client.read(); }, 10000);
    EXPECT_TRUE(client.received.startsWith(status)) << client.received.left(200).toStdString();
    return ms;
}

qint64 endlessHeader(Runner& runner)
{
    return endlessStream(runner, request("GET / HTTP/1.1", runner.port) + "X-Endless: ", QByteArray(4096, 'h'), "HTTP/1.1 431 ");
}

qint64 hugeBody(Runner& runner)
{
    return endlessStream(runner, request("POST /api/bots/alpha/send HTTP/1.1", runner.port) + "Content-Length: 10000000000\r\n\r\n",
                         QByteArray(65536, 'b'), "HTTP/1.1 413 ");
}

qint64 endlessWebSocketMessage(Runner& runner)
{
    RawClient client(runner.port);
    client.send(liveRequest(runner.port));
    EXPECT_TRUE(TestServer::waitFor([&] {
        client.read();
        return client.received.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(client.received.startsWith("HTTP/1.1 101 ")) << client.received.left(200).toStdString();
    client.send(frame(0x2, false, QByteArray(1000, 'w')));
    const qint64 ms = until([&] { return client.closed; }, [&] {
        client.send(frame(0x0, false, QByteArray(1000, 'w')));
        client.read();
    }, 10000);
    // The close frame says why: 1009, a message too big.
    const qsizetype close = client.received.lastIndexOf('\x88');
    EXPECT_EQ(client.received.mid(close + 2, 2), QByteArray("\x03\xf1", 2)) << client.received.right(40).toHex().toStdString();
    return ms;
}

// Opens pages that never read; the number of pages the runner then holds open.
qsizetype openNeverReadingPages(Runner& runner, std::vector<std::unique_ptr<RawClient>>& pages, int count)
{
    for (int i = 0; i < count; ++i) {
        pages.push_back(std::make_unique<RawClient>(runner.port, 4096));
        pages.back()->send(liveRequest(runner.port));
    }
    // Each is answered and kept, or dropped; a peek at the answer reads nothing away.
    EXPECT_TRUE(TestServer::waitFor([&] {
        return std::all_of(pages.cbegin(), pages.cend(), [](const auto& page) { return page->peek().startsWith("HTTP/1.1 101 ") || page->closed; });
    }, 10000));
    return runner.openPages();
}

qint64 pagesPastTheMost(Runner& runner)
{
    std::vector<std::unique_ptr<RawClient>> pages;
    EXPECT_EQ(openNeverReadingPages(runner, pages, 32), 32);
    return answered(runner, liveRequest(runner.port), "HTTP/1.1 503 ");
}

qint64 pagesPastTheBacklog(Runner& runner)
{
    // Each page's snapshot is about 2 MB, which it never reads: past the pages' total backlog
    // the ones furthest behind go at once, the rest once they have read nothing for the idle time.
    std::vector<std::unique_ptr<RawClient>> pages;
    const qsizetype open = openNeverReadingPages(runner, pages, 32);
    EXPECT_LT(open, 32) << "the total backlog drops pages at once";
    EXPECT_GT(open, 8);
    std::cout << "figure: " << open << " of 32 pages kept at first\n";
    return until([&] { return runner.openPages() == 0; }, [] {}, 10000);
}

qint64 halfOpenRequests(Runner& runner)
{
    // Heads without their end: the server holds no more connections than its cap, a health
    // check still gets through, and the header timeout closes the rest.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 200; ++i) {
        clients.push_back(std::make_unique<RawClient>(runner.port));
        clients.back()->send(request("GET / HTTP/1.1", runner.port));
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(TestServer::waitFor([&] { return runner.get("/healthz").first == 200; }));
    EXPECT_LE(openDescriptors(runner.pid()), runner.descriptors + 64 + 1);
    return until([&] { return std::all_of(clients.cbegin(), clients.cend(), [](const auto& c) { return c->closed; }); }, [&] {
        for (const auto& c : clients)
            c->read();
    }, 10000) < 0 ? -1 : clock.elapsed();
}

qint64 neverReadsItsAnswers(Runner& runner)
{
    // Thousands of requests at once and not one answer read: the server stops reading them and
    // lets go of the connection after the idle time.
    RawClient client(runner.port, 4096);
    QByteArray requests;
    for (int i = 0; i < 2000; ++i)
        requests += request("GET /status.js HTTP/1.1", runner.port) + "\r\n";
    QElapsedTimer clock;
    clock.start();
    qsizetype sent = 0;
    const auto send = [&] { sent += client.send(QByteArrayView(requests).sliced(sent)); };
    EXPECT_GE(until([&] { return openDescriptors(runner.pid()) > runner.descriptors; }, send, 10000), 0);
    return until([&] { return openDescriptors(runner.pid()) <= runner.descriptors; }, send, 10000) < 0 ? -1 : clock.elapsed();
}

qint64 idleConnection(Runner& runner)
{
    RawClient client(runner.port);
    client.send(request("GET /healthz HTTP/1.1", runner.port) + "\r\n");
    const qint64 ms = until([&] { return client.closed; }, [&] { client.read(); }, 10000);
    EXPECT_TRUE(client.received.startsWith("HTTP/1.1 200 ")) << client.received.left(200).toStdString();
    return ms;
}

qint64 wrongHost(Runner& runner)
{
    // A page of rebound.example whose name now points at the runner: its requests name it.
    return answered(runner, request("GET /api/bots HTTP/1.1", runner.port, "rebound.example") + "\r\n", "HTTP/1.1 421 ")
        + answered(runner, request("GET / HTTP/1.1", runner.port, "rebound.example") + "\r\n", "HTTP/1.1 421 ");
}

qint64 rebindingOrigin(Runner& runner)
{
    const QByteArray origin = "http://rebound.example:" + QByteArray::number(runner.port);
    return answered(runner, liveRequest(runner.port, "rebound.example", origin), "HTTP/1.1 421 ")
        + answered(runner, liveRequest(runner.port, "127.0.0.1", origin), "HTTP/1.1 403 ");
}

void PrintTo(const HostileCase& hostile, std::ostream* out)
{
    *out << hostile.name;
}

} // namespace

class HostileClients : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileClients, AreStoppedWithinTheirBoundsAndTheBotStaysInChat)
{
    const HostileCase& hostile = GetParam();
    Runner runner(hostile.fillers);
    ASSERT_TRUE(runner.start());
    const qint64 before = procStatus(runner.pid(), "VmRSS");

    const qint64 ms = hostile.play(runner);
    EXPECT_GE(ms, 0) << "the server did not stop the client";
    runner.expectHealthy("after the client");

    const qint64 peak = procStatus(runner.pid(), "VmHWM");
    if (PeakShowsTheCaps) {
        EXPECT_LT(peak - before, hostile.memoryBound) << "resident " << before / 1024 << " kB before, peak " << peak / 1024 << " kB";
    }
    EXPECT_TRUE(TestServer::waitFor([&] { return openDescriptors(runner.pid()) <= runner.descriptors; })) << "the connections are closed";
    std::cout << "figure: " << hostile.name << ": stopped in " << ms << " ms; resident " << before / MiB << " MB before, peak " << peak / MiB << " MB\n";
}

INSTANTIATE_TEST_SUITE_P(StatusServer, HostileClients,
                         testing::Values(HostileCase {"EndlessHeader", 0, 8 * MiB, endlessHeader}, HostileCase {"HugeBody", 0, 8 * MiB, hugeBody},
                                         HostileCase {"EndlessWebSocketMessage", 0, 8 * MiB, endlessWebSocketMessage},
                                         HostileCase {"PagesPastTheMost", 0, 8 * MiB, pagesPastTheMost},
                                         HostileCase {"NeverReadingPagesPastTheBacklog", 3000, 32 * MiB + 24 * MiB, pagesPastTheBacklog},
                                         HostileCase {"HalfOpenRequests", 0, 8 * MiB, halfOpenRequests},
                                         HostileCase {"NeverReadsItsAnswers", 0, 8 * MiB, neverReadsItsAnswers},
                                         HostileCase {"IdleConnection", 0, 8 * MiB, idleConnection}, HostileCase {"WrongHost", 0, 8 * MiB, wrongHost},
                                         HostileCase {"RebindingOrigin", 0, 8 * MiB, rebindingOrigin}),
                         NamedCase());
