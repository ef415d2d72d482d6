#pragma once
// The status page's live feed: each page's WebSocket gets a snapshot of every bot when it
// opens, then the rows that changed, a few times a second at most. What pages leave unread is
// bounded, each page's and all pages' together: a page that falls too far behind is dropped
// (the one furthest behind first), and so is one that reads none of what waits for it for a
// while; a page opens a new connection and starts afresh. Pages send nothing but control
// frames; a longer message ends the connection.

#include "BotStates.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QWebSocket;

class LiveFeed final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        // Pages open at once.
        qsizetype pages = 32;
        qint64 pageBacklogBytes = 8 * 1024 * 1024;
        qint64 totalBacklogBytes = 32 * 1024 * 1024;
        // A message or frame from a page.
        qint64 incomingBytes = 4096;
        // A page that reads nothing of what waits for it this long is dropped.
        std::chrono::milliseconds stallTimeout {60000};
        // The kernel's send buffer of a page's socket.
        qint64 socketBufferBytes = 256 * 1024;
    };

    LiveFeed(BotStates& states, const Limits& limits, QObject* parent = nullptr);
    ~LiveFeed() override;

    // Whether a further page would pass the limit of pages open.
    bool full() const { return count() >= m_limits.pages; }
    // Sends the snapshot and keeps the page's socket until it closes.
    void add(std::unique_ptr<QWebSocket> socket);
    // Pages open with live updates.
    qsizetype count() const { return qsizetype(m_live.size()); }

private:
    struct Page {
        std::unique_ptr<QWebSocket> socket;
        // Since the page last took some of what waits for it.
        QElapsedTimer sinceRead;
    };

    std::vector<Page>::iterator find(QWebSocket* live);
    void remove(QWebSocket* live);
    void sendChanges();
    // Every row, for a page that starts afresh.
    QByteArray snapshot() const;
    // Drops the pages that read nothing of their backlog within the stall timeout.
    void dropStalled();
    // Drops the pages that would hold more unread than the limits allow once each is sent
    // incoming bytes more, furthest behind first.
    void dropLagging(qint64 incoming);

    BotStates& m_states;
    const Limits m_limits;
    std::vector<Page> m_live;
    QTimer m_batch;
};
