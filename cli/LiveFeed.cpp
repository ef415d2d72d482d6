#include "LiveFeed.h"

#include "StatusJson.h"

#include <QtWebSockets/QWebSocket>

#include <algorithm>

namespace {

// Live updates go out at most this often.
constexpr int kBatchMilliseconds = 250;
// A page connection this far behind is closed; the page opens a new one and starts afresh.
constexpr qint64 kLiveBacklogBytes = 8 * 1024 * 1024;

} // namespace

LiveFeed::LiveFeed(BotStates& states, QObject* parent)
    : QObject(parent)
    , m_states(states)
{
    m_batch.setInterval(kBatchMilliseconds);
    connect(&m_batch, &QTimer::timeout, this, &LiveFeed::sendChanges);
}

LiveFeed::~LiveFeed() = default;

void LiveFeed::add(std::unique_ptr<QWebSocket> socket)
{
    QWebSocket* live = socket.get();
    connect(live, &QWebSocket::disconnected, this, [this, live] { remove(live); });
    m_states.refresh();
    live->sendBinaryMessage(StatusJson::LiveMessage(m_states, "snapshot", StatusJson::Bots(m_states, StatusJson::AllRows(m_states))));
    m_live.push_back(std::move(socket));
    m_batch.start();
}

void LiveFeed::remove(QWebSocket* live)
{
    const auto it = std::find_if(m_live.begin(), m_live.end(), [live](const auto& s) { return s.get() == live; });
    if (it != m_live.end()) {
        it->release()->deleteLater();
        m_live.erase(it);
    }
    if (m_live.empty())
        m_batch.stop();
}

void LiveFeed::sendChanges()
{
    m_states.refresh();
    const QList<int> rows = m_states.takeChanged();
    if (rows.isEmpty())
        return;
    const QByteArray update = StatusJson::LiveMessage(m_states, "update", StatusJson::Bots(m_states, rows));
    QList<QWebSocket*> behind;
    for (const auto& live : m_live) {
        // A page that does not read must not make the runner hold its updates without end.
        if (live->bytesToWrite() > kLiveBacklogBytes)
            behind.append(live.get());
        else
            live->sendBinaryMessage(update);
    }
    for (QWebSocket* live : std::as_const(behind))
        live->abort();
}
