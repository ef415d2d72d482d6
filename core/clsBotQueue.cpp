// Staying online for days, both opt-in per profile: chat lines leave through a queue paced by
// the server's flood rule, and a server's close or a failed connect is followed by reconnects
// whose waits grow and are spread at random. Also what bounds the sending, queue or not: the
// send buffer of a server that reads nothing, and the server's flood warning. A plug-in's own
// connects are paced always, so that none can flood the server with connections.

#include "clsBot.h"

#include "ConnectPace.h"
#include "ReconnectBackoff.h"
#include "Sid.h"
#include "clsPacketWriter.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QScopedValueRollback>
#include <QtNetwork/QTcpSocket>

#include <utility>

using namespace tavrix;

SendQueue::Rule clsBot::QueueRule() const
{
    return {m_options.QueueLines(), m_options.QueueSeconds() * 1000};
}

bool clsBot::QueueText(const QByteArray& text)
{
    if (!m_queue.Add(text, QueueRule())) {
        // One line for a whole burst: a plug-in that keeps sending must not flood the status line.
        if (!std::exchange(m_queueRefusing, true))
            ShowPassingAlert(QueueFullText());
        return false;
    }
    PumpQueue();
    return true;
}

QString clsBot::QueueFullText()
{
    return QStringLiteral("Send queue full (%1 lines): lines are refused until it has drained!").arg(SendQueue::Capacity);
}

void clsBot::SendChatLine(const QByteArray& text)
{
    if (SendPacket(Sid::ChatCommand, clsPacketWriter().InsertCString(text).buffer))
        emit chatLine(true);
}

void clsBot::PumpQueue()
{
    const SendQueue::Rule rule = QueueRule();
    // One line at a time: text a plug-in sends while hearing of a line queues behind the rest.
    // Lines wait while the server reads nothing: the send buffer's drain pumps again.
    while (!SendBufferRefuses()) {
        const std::optional<QByteArray> line = m_queue.TakeDue(m_clock->now(), rule);
        if (!line)
            break;
        SendChatLine(*line);
    }
    if (m_queue.isEmpty() || m_sendRefusing)
        m_queueTimer.stop();
    else
        m_queueTimer.start(qMax<quint32>(1, m_queue.Wait(m_clock->now(), rule)));
    ShowQueueLength();
    if (m_queue.isEmpty() && std::exchange(m_queueRefusing, false))
        EndPassingAlert(QueueFullText());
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
    m_queueRefusing = false;
    m_sendRefusing = false;
    m_passingAlert.clear();
    const qsizetype dropped = m_queue.Clear();
    if (dropped == 0)
        return;
    m_queueShown = 0;
    SetStatusNote(dropped == 1 ? QStringLiteral("1 line not sent") : QStringLiteral("%1 lines not sent").arg(dropped));
}

void clsBot::HeedFloodWarning()
{
    emit floodWarning();
    // A plug-in that heard the warning first may have ended the connection.
    if (!m_options.Queue() || !SocketConnected())
        return;
    // The server dropped a line it counted: which one is unknown, so nothing is sent again.
    const SendQueue::Rule rule = QueueRule();
    m_queue.Hold(m_clock->now(), rule);
    ShowStatusLine(ColorRed, QStringLiteral("Flood warning from the server: a line may not have arrived; the queue waits %1 s")
                                 .arg(SendQueue::Span(rule) / 1000));
    PumpQueue();
}

bool clsBot::SendBufferRefuses()
{
    if (m_sendRefusing)
        return true;
    if (m_socket->bytesToWrite() < SendBufferLimit)
        return false;
    m_sendRefusing = true;
    ShowPassingAlert(SendBufferFullText());
    return true;
}

QString clsBot::SendBufferFullText()
{
    return QStringLiteral("The server reads nothing (%1 KB waiting to go): nothing is sent until it reads again!").arg(SendBufferLimit / 1024);
}

void clsBot::SendBufferWritten()
{
    // Refusing ends once everything waiting has gone, so a server that reads slowly does not
    // turn a flood of refusals into a flood of status lines.
    if (!m_sendRefusing || m_socket->bytesToWrite() > 0)
        return;
    m_sendRefusing = false;
    EndPassingAlert(SendBufferFullText());
    if (!m_queue.isEmpty())
        PumpQueue();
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
