#include "LiveFeed.h"

#include "StatusJson.h"

#include <QtWebSockets/QWebSocket>

#include <algorithm>

namespace {

// Live updates go out at most this often.
constexpr int kBatchMilliseconds = 250;

} // namespace

LiveFeed::LiveFeed(BotStates& states, const Limits& limits, QObject* parent)
    : QObject(parent)
    , m_states(states)
    , m_limits(limits)
{
    m_batch.setInterval(kBatchMilliseconds);
    connect(&m_batch, &QTimer::timeout, this, &LiveFeed::sendChanges);
}

LiveFeed::~LiveFeed()
{
    // Pages closed from here on no longer report to a feed that is going.
    for (const Page& page : m_live)
        page.socket->disconnect(this);
}

void LiveFeed::add(std::unique_ptr<QWebSocket> socket)
{
    QWebSocket* live = socket.get();
    live->setMaxAllowedIncomingFrameSize(quint64(m_limits.incomingBytes));
    live->setMaxAllowedIncomingMessageSize(quint64(m_limits.incomingBytes));
    connect(live, &QWebSocket::disconnected, this, [this, live] { remove(live); });
    connect(live, &QWebSocket::bytesWritten, this, [this, live] {
        if (const auto page = find(live); page != m_live.end())
            page->sinceRead.restart();
    });
    m_states.refresh();
    live->sendBinaryMessage(snapshot());
    m_live.push_back({std::move(socket), {}});
    m_live.back().sinceRead.start();
    m_batch.start();
    dropLagging(0);
}

std::vector<LiveFeed::Page>::iterator LiveFeed::find(QWebSocket* live)
{
    return std::find_if(m_live.begin(), m_live.end(), [live](const Page& page) { return page.socket.get() == live; });
}

void LiveFeed::remove(QWebSocket* live)
{
    if (const auto it = find(live); it != m_live.end()) {
        it->socket.release()->deleteLater();
        m_live.erase(it);
    }
    if (m_live.empty())
        m_batch.stop();
}

void LiveFeed::sendChanges()
{
    dropStalled();
    m_states.refresh();
    const QList<int> rows = m_states.takeChanged();
    // When profiles came or went the rows are no longer the pages': they start afresh.
    const bool afresh = m_states.takeRowsChanged();
    if (rows.isEmpty() && !afresh)
        return;
    const QByteArray update = afresh ? snapshot() : StatusJson::LiveMessage(m_states, "update", StatusJson::Bots(m_states, rows));
    dropLagging(update.size());
    for (const Page& page : m_live)
        page.socket->sendBinaryMessage(update);
}

QByteArray LiveFeed::snapshot() const
{
    return StatusJson::LiveMessage(m_states, "snapshot", StatusJson::Bots(m_states, StatusJson::AllRows(m_states)));
}

void LiveFeed::dropStalled()
{
    QList<QWebSocket*> stalled;
    for (const Page& page : m_live)
        if (page.socket->bytesToWrite() > 0 && page.sinceRead.hasExpired(m_limits.stallTimeout.count()))
            stalled.append(page.socket.get());
    // Aborting removes the page from the list, so that comes last.
    for (QWebSocket* page : std::as_const(stalled))
        page->abort();
}

void LiveFeed::dropLagging(qint64 incoming)
{
    // A page that does not read must not make the runner hold its updates without end, nor
    // many such pages together.
    QList<std::pair<qint64, QWebSocket*>> pages;
    qint64 total = 0;
    for (const Page& page : m_live) {
        pages.append({page.socket->bytesToWrite() + incoming, page.socket.get()});
        total += pages.back().first;
    }
    std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<QWebSocket*> behind;
    for (const auto& [backlog, page] : std::as_const(pages)) {
        if (backlog <= m_limits.pageBacklogBytes && total <= m_limits.totalBacklogBytes)
            break;
        total -= backlog;
        behind.append(page);
    }
    for (QWebSocket* page : std::as_const(behind))
        page->abort();
}
