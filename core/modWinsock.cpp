#include "modWinsock.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QHostInfo>

#include <QtCore/QtEndian>

namespace {

// Network-order bytes of an IPv4 address; 0.0.0.0 for an invalid or IPv6 one.
QByteArray Ipv4Bytes(const QHostAddress& address)
{
    QByteArray bytes(4, '\0');
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        qToBigEndian(address.toIPv4Address(), bytes.data());
    return bytes;
}

} // namespace

namespace modWinsock {

QByteArray ResolveHost(const QByteArray& host)
{
    const QHostInfo info = QHostInfo::fromName(QString::fromLatin1(host));
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return DottedAddress(Ipv4Bytes(address));
    }
    return QByteArray();
}

QByteArray DottedAddress(const QByteArray& fourBytes)
{
    if (fourBytes.size() != 4)
        return QByteArray();
    QByteArray text;
    for (char byte : fourBytes) {
        if (!text.isEmpty())
            text += '.';
        text += QByteArray::number(quint8(byte));
    }
    return text;
}

bool IsDottedQuad(const QByteArray& host)
{
    return host.count('.') == 3;
}

QByteArray AddressBytes(const QByteArray& host)
{
    const QByteArray text = IsDottedQuad(host) ? host : ResolveHost(host);
    return Ipv4Bytes(QHostAddress(QString::fromLatin1(text)));
}

} // namespace modWinsock
