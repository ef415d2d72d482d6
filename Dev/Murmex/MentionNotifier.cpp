/*
 * Shows desktop notifications through asynchronous D-Bus calls whose answers drive the next step.
 * Notify stores the text; the first one asks for the service's capabilities, and that answer calls
 * Send. m_waiting marks stored text not yet sent and m_sending a Notify call still unanswered, so
 * at most one such call is out.
 */
#include "MentionNotifier.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// The service's interface has the same name as the service, so the constant is passed for both.
QDBusMessage Call(const QString& method) { return QDBusMessage::createMethodCall(Service, Path, Service, method); }

} // namespace

MentionNotifier::MentionNotifier(QObject* parent)
    : QObject(parent)
{
}

QDBusConnection MentionNotifier::Bus()
{
    // The session bus is opened on first use, so a bus given through setBus before that is used
    // instead.
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

void MentionNotifier::Notify(const QString& summary, const QString& body)
{
    if (!Bus().isConnected())
        return;
    // Overwrites what was waiting: if A is out when B and C arrive, C follows A and B is not
    // shown.
    m_summary = summary;
    m_body = body;
    m_waiting = true;
    if (m_markup == Markup::Unknown)
        AskCapabilities();
    else if (m_markup != Markup::Asking && !m_sending)
        Send();
}

void MentionNotifier::AskCapabilities()
{
    m_markup = Markup::Asking;
    // The watcher is a child of this object, so destroying the notifier drops the pending answer
    // with it.
    auto* watcher = new QDBusPendingCallWatcher(Bus().asyncCall(Call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        // No service: asked again with the next notification, which may find one started.
        if (reply.isError()) {
            m_markup = Markup::Unknown;
            m_waiting = false;
            return;
        }
        m_markup = reply.value().contains(QStringLiteral("body-markup")) ? Markup::Read : Markup::Plain;
        Send();
    });
}

void MentionNotifier::Send()
{
    m_waiting = false;
    m_sending = true;
    // A server's text in a service that reads markup stays text: no tag or link of its own.
    const QString body = m_markup == Markup::Read ? m_body.toHtmlEscaped() : m_body;
    QDBusMessage notify = Call(QStringLiteral("Notify"));
    // m_shown names the notification to replace, 0 meaning a new one; -1 leaves the display time
    // to the service.
    notify << QStringLiteral("Murmex") << m_shown << QString() << m_summary << body << QStringList() << QVariantMap() << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(Bus().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (!reply.isError())
            m_shown = reply.value();
        // Cleared after an error too, since Notify sends nothing while this is set.
        m_sending = false;
        if (m_waiting)
            Send();
    });
}
