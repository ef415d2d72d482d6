/*
 * Take is fed each arrival and reports what the proxy's reply amounts to, while the caller sends
 * the requests. SOCKS5 runs Greeting, Take until MethodAccepted, Request, then Take until Granted;
 * SOCKS4 starts at Request. m_held carries an unfinished reply between calls, and m_methodAccepted
 * tells Take which SOCKS5 reply comes next.
 */
#include "SocksHandshake.h"

#include <QtCore/QtEndian>

#include <utility>

namespace {

constexpr char Socks4Version = '\x04';
constexpr char Socks4ReplyVersion = '\x00';
constexpr char Socks5Version = '\x05';
constexpr quint8 Socks4Granted = 90;
constexpr quint8 Socks5Succeeded = 0;
constexpr qsizetype Socks4ReplyLength = 8;
constexpr qsizetype Socks5MethodReplyLength = 2;

// The length of a SOCKS5 connect reply, told by its address type.
qsizetype Socks5ConnectReplyLength(const QByteArray& reply)
{
    constexpr qsizetype Head = 4;
    constexpr qsizetype Port = 2;
    if (reply.size() < Head)
        return 0;
    // An IPv4 reply is 10 bytes and an IPv6 one 22; a name follows its own length byte, so an
    // 11-byte name makes 18.
    switch (reply.at(3)) {
    case '\x01':
        return Head + 4 + Port;
    case '\x04':
        return Head + 16 + Port;
    case '\x03':
        return reply.size() < Head + 1 ? 0 : Head + 1 + quint8(reply.at(Head)) + Port;
    default:
        return -1;
    }
}

QByteArray PortBytes(quint16 port)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(port, bytes.data());
    return bytes;
}

} // namespace

SocksHandshake::SocksHandshake(qint32 socksVer)
    : m_socks4(socksVer == 4)
{
}

QByteArray SocksHandshake::Greeting() const
{
    return m_socks4 ? QByteArray() : QByteArrayLiteral("\x05\x01\x00");
}

QByteArray SocksHandshake::Request(const QByteArray& address, quint16 port) const
{
    // SOCKS4 puts the port before the address and ends the user name with a zero byte.
    if (m_socks4)
        return QByteArray(1, Socks4Version) + '\x01' + PortBytes(port) + address + QByteArrayLiteral("anonymous\0");
    return QByteArrayLiteral("\x05\x01\x00\x01") + address + PortBytes(port);
}

qsizetype SocksHandshake::ReplyLength(const QByteArray& data) const
{
    if (m_socks4)
        return Socks4ReplyLength;
    return m_methodAccepted ? Socks5ConnectReplyLength(data) : Socks5MethodReplyLength;
}

SocksHandshake::Answer SocksHandshake::Take(QByteArray& arrival)
{
    // m_held is emptied here, so a path that still waits must store the bytes again.
    QByteArray data = std::exchange(m_held, QByteArray()) + arrival;
    arrival.clear();
    // The version and code bytes decide; a lone first byte waits for its code.
    if (data.size() < 2) {
        m_held = data;
        return {};
    }
    const quint8 code = quint8(data.at(1));
    const qsizetype length = ReplyLength(data);
    // Tested before the reply is known to be whole, so a refusal is reported from its first two
    // bytes.
    if (data.front() != (m_socks4 ? Socks4ReplyVersion : Socks5Version) || code != (m_socks4 ? Socks4Granted : Socks5Succeeded) || length < 0)
        return {Verdict::Refused, code};
    if (length == 0 || data.size() < length) {
        m_held = data;
        return {};
    }
    // Only the reply belongs to the proxy: what follows it is the server's.
    arrival = data.mid(length);
    if (m_socks4 || m_methodAccepted)
        return {Verdict::Granted, code};
    m_methodAccepted = true;
    return {Verdict::MethodAccepted, code};
}
