/*
 * Translates between Qt's network types and plain bytes, text and error numbers. A host name goes
 * through ResolveHost, whose callback hands on dotted text; AddressBytes turns such text into four
 * network-order bytes, and DottedAddress turns them back. ErrorNumber stands apart and searches a
 * constant table. No state is kept here, so a running lookup is known to the caller only by the id
 * ResolveHost returns.
 */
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

// Rows are tried from the top and the first match wins, so a row with a null description must come
// after rows of the same kind that have one.
struct ErrorRow {
    QAbstractSocket::SocketError error;
    // Qt's description when one kind covers several system errors; null matches any.
    const char* description;
    qint16 number;
};

// Qt's socket failures and the Windows Sockets numbers of the same conditions.
constexpr ErrorRow kErrorNumbers[] = {
    {QAbstractSocket::ConnectionRefusedError, nullptr, 10061}, // WSAECONNREFUSED
    {QAbstractSocket::RemoteHostClosedError, nullptr, 10054}, // WSAECONNRESET
    {QAbstractSocket::HostNotFoundError, nullptr, modWinsock::HostNotFound}, // WSAHOST_NOT_FOUND
    {QAbstractSocket::SocketAccessError, nullptr, 10013}, // WSAEACCES
    {QAbstractSocket::SocketResourceError, nullptr, 10024}, // WSAEMFILE: too many open sockets
    {QAbstractSocket::SocketTimeoutError, nullptr, 10060}, // WSAETIMEDOUT
    {QAbstractSocket::NetworkError, "Connection timed out", 10060}, // WSAETIMEDOUT
    {QAbstractSocket::NetworkError, "Host unreachable", 10065}, // WSAEHOSTUNREACH
    {QAbstractSocket::NetworkError, "Network unreachable", 10051}, // WSAENETUNREACH
    {QAbstractSocket::NetworkError, "The bound address is already in use", 10048}, // WSAEADDRINUSE
    {QAbstractSocket::AddressInUseError, nullptr, 10048}, // WSAEADDRINUSE
    {QAbstractSocket::SocketAddressNotAvailableError, nullptr, 10049}, // WSAEADDRNOTAVAIL
    {QAbstractSocket::UnsupportedSocketOperationError, nullptr, 10045}, // WSAEOPNOTSUPP
};

} // namespace

namespace modWinsock {

qint16 ErrorNumber(QAbstractSocket::SocketError error, const QString& description)
{
    for (const ErrorRow& row : kErrorNumbers) {
        if (row.error == error && (!row.description || description == QLatin1String(row.description)))
            return row.number;
    }
    // A NetworkError whose description is not in the table ends here as 7, Qt's own value.
    return qint16(error);
}

int ResolveHost(const QByteArray& host, QObject* context, std::function<void(const QByteArray&)> answer)
{
    return QHostInfo::lookupHost(QString::fromLatin1(host), context, [answer = std::move(answer)](const QHostInfo& info) {
        // A failed lookup has no addresses, and a name with only IPv6 ones has no match; both fall
        // through to the empty answer, so each finished lookup calls answer once.
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                answer(DottedAddress(Ipv4Bytes(address)));
                return;
            }
        }
        answer(QByteArray());
    });
}

void AbortResolve(int id)
{
    QHostInfo::abortHostLookup(id);
}

QByteArray DottedAddress(const QByteArray& fourBytes)
{
    if (fourBytes.size() != 4)
        return QByteArray();
    QByteArray text;
    for (char byte : fourBytes) {
        if (!text.isEmpty())
            text += '.';
        // char may be signed: without the cast the byte 0xC0 would print as -64 instead of 192.
        text += QByteArray::number(quint8(byte));
    }
    return text;
}

bool IsDottedQuad(const QByteArray& host)
{
    return host.count('.') == 3;
}

QByteArray AddressBytes(const QByteArray& dotted)
{
    return Ipv4Bytes(QHostAddress(QString::fromLatin1(dotted)));
}

} // namespace modWinsock
