#pragma once
// The status page's live feed: each page's WebSocket gets a snapshot of every bot when it
// opens, then the rows that changed, a few times a second at most. A page that falls too far
// behind is dropped; it opens a new connection and starts afresh.

#include "BotStates.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <memory>
#include <vector>

class QWebSocket;

class LiveFeed final : public QObject {
    Q_OBJECT

public:
    explicit LiveFeed(BotStates& states, QObject* parent = nullptr);
    ~LiveFeed() override;

    // Sends the snapshot and keeps the page's socket until it closes.
    void add(std::unique_ptr<QWebSocket> socket);
    // Pages open with live updates.
    qsizetype count() const { return qsizetype(m_live.size()); }

private:
    void remove(QWebSocket* live);
    void sendChanges();

    BotStates& m_states;
    std::vector<std::unique_ptr<QWebSocket>> m_live;
    QTimer m_batch;
};
