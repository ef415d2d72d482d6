#include "EventPrinter.h"

EventPrinter::EventPrinter(QString profile, Sink sink)
    : m_profile(std::move(profile))
    , m_sink(std::move(sink))
{
}

void EventPrinter::record(const char* event, const QStringList& args)
{
    QString line = m_profile + QStringLiteral(": ") + QLatin1String(event);
    if (!args.isEmpty())
        line += QLatin1Char(' ') + args.join(QLatin1Char(' '));
    m_sink(line);
}

QStringList EventPrinter::packet(quint8 id, const QByteArray& data, bool sent) const
{
    const QString identifier = QStringLiteral("0x%1").arg(id, 2, 16, QLatin1Char('0'));
    // What the bot sends carries password and CD-key hashes, so only its size is shown.
    if (sent)
        return {identifier, QStringLiteral("(%1 bytes)").arg(data.size())};
    return {identifier, QString::fromLatin1(data.toHex(' '))};
}
