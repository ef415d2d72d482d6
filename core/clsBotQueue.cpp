// Staying online for days, both opt-in per profile: chat lines leave through a queue paced by
// the server's flood rule, and a server's close or a failed connect is followed by reconnects
// whose waits grow and are spread at random. A plug-in's own connects are paced always, so
// that none can flood the server with connections.

#include "clsBot.h"

#include "ConnectPace.h"
#include "ReconnectBackoff.h"
#include "Sid.h"
#include "clsPacketWriter.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QScopedValueRollback>
#include <QtNetwork/QTcpSocket>

using namespace tavrix;

SendQueue::Rule clsBot::QueueRule() const
{
    return {m_options.QueueLines(), m_options.QueueSeconds() * 1000};
}

bool clsBot::QueueText(const QByteArray& text)
{
    if (!m_queue.Add(text, QueueRule())) {
        ShowStatusLine(ColorRed, QStringLiteral("Send queue full (%1 lines): line not sent!").arg(SendQueue::Capacity));
        return false;
    }
    PumpQueue();
    return true;
}

void clsBot::SendChatLine(const QByteArray& text)
{
    SendPacket(Sid::ChatCommand, clsPacketWriter().InsertCString(text).buffer);
    emit chatLine(true);
}

void clsBot::PumpQueue()
{
    const SendQueue::Rule rule = QueueRule();
    // One line at a time: text a plug-in sends while hearing of a line queues behind the rest.
    while (const std::optional<QByteArray> line = m_queue.TakeDue(m_clock->now(), rule))
        SendChatLine(*line);
    if (m_queue.isEmpty())
        m_queueTimer.stop();
    else
        m_queueTimer.start(qMax<quint32>(1, m_queue.Wait(m_clock->now(), rule)));
    ShowQueueLength();
}

void clsBot::ShowQueueLength()
{
    const qsizetype length = m_queue.size();
    if (length == m_queueShown)
        return;
    m_queueShown = length;
    SetStatusNote(length == 0 ? QString() : length == 1 ? QStringLiteral("1 line queued") : QStringLiteral("%1 lines queued").arg(length));
}

void clsBot::DropQueue()
{
    m_queueTimer.stop();
    const qsizetype dropped = m_queue.Clear();
    if (dropped == 0)
        return;
    m_queueShown = 0;
    SetStatusNote(dropped == 1 ? QStringLiteral("1 line not sent") : QStringLiteral("%1 lines not sent").arg(dropped));
}

void clsBot::ScheduleReconnect()
{
    const quint32 delay = ReconnectBackoff::Delay(m_backoffStep++, QRandomGenerator::global()->generateDouble());
    m_reconnectTimer.start(delay);
    ShowStatusLine(ColorWhite, QStringLiteral("Reconnecting in %1 s").arg((delay + 999) / 1000));
}

void clsBot::ReconnectNow()
{
    const QScopedValueRollback reconnecting(m_reconnecting, true);
    Connect();
}

void clsBot::PluginConnect()
{
    if (m_paceTimer.isActive())
        return;
    const quint32 gap = ConnectPace::Gap(m_paceStep);
    const quint32 since = m_connectedBefore ? TickClock::Elapsed(m_lastConnect, m_clock->now()) : gap;
    if (since >= gap) {
        PacedConnectNow();
        return;
    }
    m_paceTimer.start(gap - since);
    ShowStatusLine(ColorWhite, QStringLiteral("Connecting in %1 s").arg((gap - since + 999) / 1000));
}

void clsBot::PluginDisconnect()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        DropConnection();
}

void clsBot::PacedConnectNow()
{
    const bool repeat = m_connectedBefore && TickClock::Elapsed(m_lastConnect, m_clock->now()) < ConnectPace::Quiet;
    m_paceStep = repeat ? m_paceStep + 1 : 0;
    const QScopedValueRollback paced(m_pacedConnect, true);
    Connect();
}
