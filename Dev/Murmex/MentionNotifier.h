#pragma once
// Desktop notifications through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications). Nothing waits for the service and nothing happens where
// no bus or no service is: a call that fails is dropped. Each notification replaces the last
// one this object showed, so a burst of mentions leaves one on the desktop: one call is out at
// a time, and what comes meanwhile waits for its answer, the newest in place of the older.

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

#include <optional>

class MentionNotifier final : public QObject {
    Q_OBJECT

public:
    explicit MentionNotifier(QObject* parent = nullptr);

    // The bus to use instead of the session bus (tests).
    void setBus(const QDBusConnection& bus) { m_bus = bus; }
    // Shows summary and body, both plain text.
    void Notify(const QString& summary, const QString& body);

private:
    enum class Markup { Unknown, Asking, Plain, Read };

    QDBusConnection Bus();
    // Asks the service whether it reads markup in a body, which then needs escaping.
    void AskCapabilities();
    void Send();

    std::optional<QDBusConnection> m_bus;
    Markup m_markup = Markup::Unknown;
    uint m_shown = 0;
    // The newest notification not yet sent, while the service's capabilities are asked or a
    // call is out.
    QString m_summary;
    QString m_body;
    bool m_waiting = false;
    bool m_sending = false;
};
