#pragma once
// One client connection of the status server. Each request is read within bounds (its head,
// its body, the time it may take to arrive) and handed over whole, one at a time; answers go
// out in order, and reading stops while the client leaves them unread. A request out of
// bounds is answered (400, 408, 411, 413, 431, 505) and the connection closes; so does one
// that idles too long. Every answer carries the headers the status server always sends.

#include "HttpRequest.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <chrono>

class QTcpSocket;

class HttpConnection final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        qsizetype headBytes = 16 * 1024;
        qsizetype bodyBytes = 64 * 1024;
        // From a request's first byte (a new connection's start) to its last.
        std::chrono::milliseconds requestTimeout {10000};
        // Between requests, or while the client reads none of the answers.
        std::chrono::milliseconds idleTimeout {60000};
    };
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // Takes the socket.
    HttpConnection(QTcpSocket* socket, const Limits& limits, QObject* parent = nullptr);
    ~HttpConnection() override;

    // Answers the request being handled; a request not answered gets a 500.
    void reply(int status, const QByteArray& type, const QByteArray& body, const Headers& extra = {});
    // The same with {"error": text} as its JSON body.
    void replyError(int status, const QString& text, const Headers& extra = {});
    // Hands the socket, with the request being handled still unread in it, to a new owner; the
    // connection is finished.
    QTcpSocket* release();
    // Ends the connection at once.
    void abort();
    // When the connection began or last completed a request, in milliseconds of the steady
    // clock: the one furthest back is the first to give way to a new one.
    qint64 lastCompleted() const { return m_lastCompleted; }

signals:
    // A whole request, to be answered with reply() or taken with release() before returning.
    void requested(HttpConnection* connection, const HttpRequest& request);
    // The socket is closed or released; the owner deletes the connection later.
    void finished(HttpConnection* connection);

private:
    enum class Phase { Request, Idle, Closing };

    void readRequests();
    // Answers a request out of bounds, and closes.
    void refuse(int status);
    // Reads one request if it is whole; false when there is nothing more to do for now.
    bool readRequest();
    void written();
    void timedOut();
    // After the last answer: the write side is shut once the answer is out, and what the
    // client still sends is read and dropped for a moment, so the answer reaches it intact.
    void startClosing();
    void finish();

    QTcpSocket* m_socket;
    const Limits m_limits;
    Phase m_phase = Phase::Request;
    QTimer m_timer;
    qint64 m_lastCompleted = 0;
    bool m_answered = false;
    bool m_closeAfter = false;
    bool m_headRequest = false;
    bool m_continueSent = false;
    bool m_writeShut = false;
    bool m_finished = false;
};
