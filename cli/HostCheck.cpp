/*
 * Decides whether the Host header of a request names this server. allows() first reduces the
 * header to a bare lower-case name with Name(), then compares that name as text, and last as an IP
 * address. No name is resolved through DNS, so what a name points to plays no part.
 */
#include "HostCheck.h"

#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkInterface>

#include <algorithm>

HostCheck::HostCheck(const QHostAddress& listening, const QStringList& allowed)
    : m_listening(listening)
{
    for (const QString& name : allowed)
        m_allowed.append(name.toLower());
}

QString HostCheck::Name(QByteArrayView host)
{
    QString text = QString::fromLatin1(host).trimmed().toLower();
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        // For "[::1]:8080", close is 4, rest is ":8080" and the name becomes "::1".
        const QString rest = text.mid(close + 1);
        if (close < 0 || !(rest.isEmpty() || rest.startsWith(QLatin1Char(':'))))
            return {};
        text = text.mid(1, close - 1);
    } else if (const qsizetype colon = text.indexOf(QLatin1Char(':')); colon >= 0) {
        text.truncate(colon);
    }
    // "localhost." names the same host as "localhost".
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return IsName(text) ? text : QString();
}

bool HostCheck::IsName(const QString& name)
{
    // The longest name is 1 + 251 + 1 = 253 characters. IPv6 addresses fail the pattern for their
    // colons and pass as a QHostAddress.
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9_.-]{0,251}[A-Za-z0-9])?$"));
    return hostName.match(name).hasMatch() || !QHostAddress(name).isNull();
}

bool HostCheck::allows(QByteArrayView host) const
{
    const QString name = Name(host);
    if (name.isEmpty())
        return false;
    if (name == QLatin1String("localhost") || m_allowed.contains(name))
        return true;
    const QHostAddress address(name);
    if (address.isNull())
        return false;
    // Allowed entries are compared again as addresses because one address has several spellings,
    // such as "2001:db8::1" and "2001:db8:0::1".
    return address.isLoopback() || isOwnAddress(address) || std::any_of(m_allowed.cbegin(), m_allowed.cend(), [&](const QString& allowed) {
        return QHostAddress(allowed).isEqual(address);
    });
}

bool HostCheck::isOwnAddress(const QHostAddress& address) const
{
    if (m_listening.isEqual(address, QHostAddress::TolerantConversion))
        return true;
    if (m_listening != QHostAddress::AnyIPv4 && m_listening != QHostAddress::AnyIPv6 && m_listening != QHostAddress::Any)
        return false;
    // Listening on every address: the machine's addresses of the moment (a pod's IP, for probes).
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.cbegin(), own.cend(), [&](const QHostAddress& a) { return a.isEqual(address, QHostAddress::TolerantConversion); });
}
