/*
 * Runs a TCP server on one epoll loop: listen() binds, registers the listener and a stop eventfd,
 * then starts run() on a thread. serve() collects received bytes in a client's incoming buffer and
 * cuts them into packets for answer(), which queues replies in outgoing for flush() to send. Once
 * the thread runs, it owns the client map and the listener without a lock, so other code must
 * reach them from answer() or tick(), or after stop(). drop() erases the Client, so references to
 * it are dead after drop() or a false flush().
 */
#include "ScaleServer.h"

#include "GameFiles.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace {

// Little-endian whatever the machine: 0x1234 becomes 34 12 00 00. Going through quint32 makes
// negative values shift in zeros, so -1 gives four FF bytes.
QByteArray int32(qint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(quint32(v) >> (8 * i));
    return b;
}

bool watch(int epoll, int fd, quint32 events)
{
    epoll_event event = {};
    event.events = events;
    event.data.fd = fd;
    return epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

} // namespace

// The length counts the 4-byte header and goes low byte first: a 300-byte payload gives 304, sent
// as 30 01. It has 16 bits, so a payload must not exceed 65,531 bytes.
QByteArray ScaleServer::packet(quint8 id, const QByteArray& payload)
{
    const auto length = quint16(payload.size() + 4);
    return QByteArray("\xFF", 1) + char(id) + char(length & 0xFF) + char(length >> 8) + payload;
}

// The two names start at a fixed offset of 24 bytes: three 32-bit values, then 12 zero bytes. Each
// text ends with its own zero byte.
QByteArray ScaleServer::chatEvent(qint32 event, qint32 flags, const QByteArray& user, const QByteArray& text)
{
    return packet(0x0F, int32(event) + int32(flags) + int32(0) + QByteArray(12, '\0') + user + '\0' + text + '\0');
}

ScaleServer::ScaleServer()
    : m_authInfo(packet(0x50, GameFiles::AuthInfoReply(0, 0x1234)))
{
}

ScaleServer::~ScaleServer()
{
    // The thread must be joined before its descriptors and the map are taken apart.
    stop();
    for (const auto& [fd, client] : m_clients)
        ::close(fd);
    // A listen() that failed halfway leaves some of these at -1.
    for (int fd : {m_listener, m_epoll, m_stop})
        if (fd >= 0)
            ::close(fd);
}

void ScaleServer::stop()
{
    if (m_thread.joinable()) {
        const quint64 one = 1;
        // Adding to the eventfd makes it readable, which wakes an epoll_wait() that may have no
        // timeout. Nothing reads the counter back.
        [[maybe_unused]] const auto n = ::write(m_stop, &one, sizeof one);
        // After the join the thread is no longer joinable, so a second stop() does nothing.
        m_thread.join();
    }
}

bool ScaleServer::bindTo(quint32 host)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    // Lets reopenListener() bind the same address while connections closed by this side are still
    // in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(6112);
    address.sin_addr.s_addr = htonl(host);
    // The headless process connects all its bots at once: room for every one of them.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return false;
    }
    m_listener = fd;
    m_hostAddress = host;
    return true;
}

bool ScaleServer::listen()
{
    for (quint32 host = 0x7F0A0002u; host < 0x7F0A0100u && m_listener < 0; ++host)
        bindTo(host);
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_stop = eventfd(0, EFD_CLOEXEC);
    if (m_listener < 0 || m_epoll < 0 || m_stop < 0 || !watch(m_epoll, m_listener, EPOLLIN) || !watch(m_epoll, m_stop, EPOLLIN))
        return false;
    m_host = QStringLiteral("127.10.%1.%2").arg((m_hostAddress >> 8) & 0xFF).arg(m_hostAddress & 0xFF);
    // Started last, so that run() finds every descriptor in place.
    m_thread = std::thread([this] { run(); });
    return true;
}

void ScaleServer::closeListener()
{
    if (m_listener < 0)
        return;
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_listener, nullptr);
    ::close(m_listener);
    // With -1 here no event can match the listener in run(), and reopenListener() knows it has to
    // bind again.
    m_listener = -1;
}

bool ScaleServer::reopenListener()
{
    return m_listener >= 0 || (bindTo(m_hostAddress) && watch(m_epoll, m_listener, EPOLLIN));
}

void ScaleServer::closeAll()
{
    closeListener();
    // drop() erases from m_clients, so the descriptors are copied first rather than erased under
    // the iteration.
    std::vector<int> fds;
    for (const auto& [fd, client] : m_clients)
        fds.push_back(fd);
    for (int fd : fds)
        drop(fd);
}

void ScaleServer::run()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextTick = Clock::now() + std::chrono::milliseconds(m_tickMs);
    epoll_event events[256];
    for (;;) {
        // Without a tick interval the wait has no end; with one it lasts until the next tick, and
        // 0 when that is overdue.
        int timeout = -1;
        if (m_tickMs > 0)
            timeout = int(qMax<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count()));
        const int n = epoll_wait(m_epoll, events, 256, timeout);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_stop)
                return;
            if (fd == m_listener) {
                accept();
                continue;
            }
            const auto client = m_clients.find(fd);
            if (client == m_clients.end())
                continue;
            // A false flush() has destroyed the client, so its other events must not be handled.
            if ((events[i].events & EPOLLOUT) && !flush(fd, client->second))
                continue;
            // Hang-ups and errors go to serve() too, where recv() reports them and the client is
            // dropped.
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
                serve(fd, client->second);
        }
        if (m_tickMs > 0 && Clock::now() >= nextTick) {
            // Counted from now, so a late tick is not followed by a burst of ticks to catch up.
            nextTick = Clock::now() + std::chrono::milliseconds(m_tickMs);
            tick();
        }
    }
}

void ScaleServer::accept()
{
    int fd;
    // Takes all waiting connections; the non-blocking listener ends the loop with an error when
    // none is left.
    while ((fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
        if (watch(m_epoll, fd, EPOLLIN))
            m_clients.emplace(fd, Client());
        else
            ::close(fd);
    }
}

void ScaleServer::serve(int fd, Client& client)
{
    char chunk[4096];
    ssize_t n;
    while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
        client.incoming.append(chunk, qsizetype(n));
    // A closed connection is dropped before parsing, so packets that came just ahead of the close
    // get no answer.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        drop(fd);
        return;
    }
    QByteArray& buffer = client.incoming;
    // A leading 0x01 belongs to no packet and would shift the framing by one byte.
    if (buffer.startsWith('\x01'))
        buffer.remove(0, 1);
    qsizetype pos = 0;
    while (buffer.size() - pos >= 4) {
        const int length = quint8(buffer[pos + 2]) | quint8(buffer[pos + 3]) << 8;
        // A length below the header size cannot be framed; 0 would leave pos where it is and loop
        // forever.
        if (length < 4) {
            drop(fd);
            return;
        }
        // An incomplete packet stays in the buffer until more bytes arrive. With length 12 and 9
        // bytes present, nothing is consumed.
        if (buffer.size() - pos < length)
            break;
        answer(fd, client, quint8(buffer[pos + 1]), buffer.mid(pos + 4, length - 4));
        pos += length;
    }
    buffer.remove(0, pos);
    // Comes last because it may drop the client, and buffer with it.
    flush(fd, client);
}

void ScaleServer::answer(int, Client& client, quint8 id, const QByteArray& payload)
{
    switch (id) {
    case 0x50:
        client.outgoing += m_authInfo;
        break;
    case 0x51:
    case 0x3A:
        client.outgoing += packet(id, int32(0));
        break;
    case 0x0A:
        // Kept for the 0x0C answer, whose events carry an empty name if no 0x0A came before.
        client.name = payload.left(payload.indexOf('\0'));
        client.outgoing += packet(0x0A, client.name + '\0' + "RATS" + '\0' + client.name + '\0');
        break;
    case 0x0C:
        client.outgoing += chatEvent(0x07, 0, client.name, "Scale") + chatEvent(0x01, 0, client.name, "RATS");
        break;
    default:
        break;
    }
}

// Sends what is queued; what the socket does not take now waits for it to become writable.
bool ScaleServer::flush(int fd, Client& client)
{
    while (!client.outgoing.isEmpty()) {
        const ssize_t n = ::send(fd, client.outgoing.constData(), size_t(client.outgoing.size()), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0) {
            drop(fd);
            return false;
        }
        client.outgoing.remove(0, n);
    }
    // Changes the epoll registration only when the need to write changes. Leaving EPOLLOUT on with
    // an empty queue would wake the loop constantly, as an idle socket is nearly always writable.
    if (client.waitingToWrite != !client.outgoing.isEmpty()) {
        client.waitingToWrite = !client.outgoing.isEmpty();
        epoll_event event = {};
        event.events = client.waitingToWrite ? EPOLLIN | EPOLLOUT : EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event);
    }
    return true;
}

void ScaleServer::drop(int fd)
{
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    m_clients.erase(fd);
}
