#include "HttpConnection.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <utility>

#include <sys/socket.h>

namespace {

// Answers waiting beyond this stop the reading of further requests until the client reads.
constexpr qint64 kWriteBacklogBytes = 64 * 1024;
// How long a closing connection drops what the client still sends.
constexpr std::chrono::milliseconds kLinger {2000};

qint64 monotonicMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Internal Server Error";
    }
}

QString refusal(int status, const HttpConnection::Limits& limits)
{
    switch (status) {
    case 408: return QStringLiteral("the request did not arrive within %1 ms").arg(limits.requestTimeout.count());
    case 411: return QStringLiteral("a body needs a Content-Length; no transfer coding is read here");
    case 413: return QStringLiteral("a request body is at most %1 bytes").arg(limits.bodyBytes);
    case 431: return QStringLiteral("the request line and headers are at most %1 bytes").arg(limits.headBytes);
    case 505: return QStringLiteral("HTTP/1.0 and HTTP/1.1 only");
    default: return QStringLiteral("the request is not well-formed HTTP/1.1");
    }
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const Limits& limits, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_limits(limits)
    , m_lastCompleted(monotonicMilliseconds())
{
    m_socket->setParent(this);
    // Nothing beyond one whole request waits in memory; the rest stays with the kernel.
    m_socket->setReadBufferSize(m_limits.headBytes + m_limits.bodyBytes);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::timedOut);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readRequests);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::written);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
    // Bytes that came with the connection announce themselves to the socket's notifier.
    m_timer.start(m_limits.requestTimeout);
}

HttpConnection::~HttpConnection()
{
    // A socket closed by its deletion reports to no one.
    if (m_socket)
        m_socket->disconnect(this);
}

void HttpConnection::readRequests()
{
    if (m_phase == Phase::Closing) {
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    while (m_socket && m_phase != Phase::Closing && readRequest()) {
    }
}

bool HttpConnection::readRequest()
{
    // A client that leaves its answers unread gets no more until it reads; it idles meanwhile.
    if (m_socket->bytesToWrite() > kWriteBacklogBytes || m_socket->bytesAvailable() == 0)
        return false;
    if (m_phase == Phase::Idle) {
        m_phase = Phase::Request;
        m_timer.start(m_limits.requestTimeout);
    }
    const QByteArray start = m_socket->peek(m_limits.headBytes);
    const qsizetype headEnd = HttpRequest::HeadEnd(start);
    if (headEnd < 0) {
        if (start.size() >= m_limits.headBytes)
            refuse(431);
        return false;
    }
    HttpRequest request;
    if (const int status = HttpRequest::Parse(QByteArrayView(start).first(headEnd), &request)) {
        refuse(status);
        return false;
    }
    if (request.contentLength > m_limits.bodyBytes) {
        refuse(413);
        return false;
    }
    const qsizetype length = headEnd + request.contentLength;
    if (m_socket->bytesAvailable() < length) {
        if (!m_continueSent && request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
            m_continueSent = true;
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return false;
    }
    request.body = m_socket->peek(length).sliced(headEnd);
    m_answered = false;
    m_closeAfter = !request.keepAlive();
    m_headRequest = request.method == "HEAD";
    emit requested(this, request);
    if (!m_socket)
        return false;
    m_continueSent = false;
    if (!m_answered)
        replyError(500, QStringLiteral("the request was not answered"));
    // A last answer drops what is left to read.
    if (m_phase == Phase::Closing)
        return false;
    m_socket->skip(length);
    m_lastCompleted = monotonicMilliseconds();
    m_phase = Phase::Idle;
    m_timer.start(m_limits.idleTimeout);
    return true;
}

void HttpConnection::refuse(int status)
{
    // The rest of the request may still be on its way: the connection cannot go on.
    m_closeAfter = true;
    m_answered = false;
    m_headRequest = false;
    replyError(status, refusal(status, m_limits));
}

void HttpConnection::reply(int status, const QByteArray& type, const QByteArray& body, const Headers& extra)
{
    if (!m_socket || m_answered || m_phase == Phase::Closing)
        return;
    m_answered = true;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    // No cookies are ever set, and the page may be framed by no other site.
    Headers headers = {{"Content-Type", type},
                       {"Content-Length", QByteArray::number(body.size())},
                       {"Cache-Control", "no-store"},
                       {"X-Content-Type-Options", "nosniff"},
                       {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"}};
    headers.append(extra);
    if (m_closeAfter)
        headers.emplaceBack("Connection", "close");
    for (const auto& [name, value] : std::as_const(headers))
        head += name + ": " + value + "\r\n";
    m_socket->write(head + "\r\n");
    if (!m_headRequest)
        m_socket->write(body);
    if (m_closeAfter)
        startClosing();
}

void HttpConnection::replyError(int status, const QString& text, const Headers& extra)
{
    reply(status, "application/json", QJsonDocument(QJsonObject {{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact), extra);
}

QTcpSocket* HttpConnection::release()
{
    QTcpSocket* socket = std::exchange(m_socket, nullptr);
    m_timer.stop();
    socket->disconnect(this);
    socket->setParent(nullptr);
    finish();
    return socket;
}

void HttpConnection::abort()
{
    if (m_socket)
        m_socket->abort();
    finish();
}

void HttpConnection::written()
{
    if (m_phase == Phase::Idle) {
        // The client reads: the idle time starts over, and requests held back may go on.
        m_timer.start(m_limits.idleTimeout);
        readRequests();
    } else if (m_phase == Phase::Closing && !m_writeShut && m_socket->bytesToWrite() == 0) {
        m_writeShut = true;
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        m_timer.start(std::min(kLinger, m_limits.idleTimeout));
    }
}

void HttpConnection::timedOut()
{
    if (m_phase == Phase::Request)
        refuse(408);
    else
        abort();
}

void HttpConnection::startClosing()
{
    m_phase = Phase::Closing;
    // A client that does not read the answer gets the idle time to start reading it.
    m_timer.start(m_limits.idleTimeout);
    m_socket->skip(m_socket->bytesAvailable());
    written();
}

void HttpConnection::finish()
{
    if (std::exchange(m_finished, true))
        return;
    m_timer.stop();
    emit finished(this);
}
