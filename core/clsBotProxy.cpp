// The SOCKS4 and SOCKS5 exchange that asks a proxy to connect on to the Battle.net server.
// Only an anonymous SOCKS4 user and the SOCKS5 method without authentication are offered.

#include "clsBot.h"

#include "modWinsock.h"

#include <QtCore/QtEndian>

using namespace tavrix;

namespace {

constexpr char Socks4ReplyVersion = '\x00';
constexpr char Socks5Version = '\x05';
constexpr quint8 Socks4Granted = 90;
constexpr quint8 Socks5Succeeded = 0;
constexpr qsizetype Socks4ReplyLength = 8;
constexpr qsizetype Socks5MethodReplyLength = 2;
// The SOCKS5 stage kept in the socket's tag: empty before the method reply, this after it.
const QByteArray Socks5Connecting = QByteArrayLiteral("5");

// The length of a SOCKS5 connect reply, told by its address type: 0 while too little has
// arrived to tell, -1 for an address type of no known length.
qsizetype Socks5ConnectReplyLength(const QByteArray& reply)
{
    constexpr qsizetype Head = 4;
    constexpr qsizetype Port = 2;
    if (reply.size() < Head)
        return 0;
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

// The Battle.net port in network order.
QByteArray PortBytes()
{
    QByteArray port(2, '\0');
    qToBigEndian(clsBot::BattleNetPort, port.data());
    return port;
}

} // namespace

void clsBot::SendProxyRequest()
{
    // A plug-in may have ended the handshake inside the event just raised.
    if (!m_proxyHandshake)
        return;
    const QByteArray server = m_config.Server();
    if (modWinsock::IsDottedQuad(server)) {
        SendProxyRequest(modWinsock::AddressBytes(server));
        return;
    }
    // A name waits for the resolver's answer; a disconnect meanwhile drops the lookup, and a
    // late answer meant for an earlier connection is not sent on this one.
    m_lookupId = modWinsock::ResolveHost(server, this, [this, attempt = m_connectAttempt](const QByteArray& dotted) {
        if (attempt != m_connectAttempt)
            return;
        m_lookupId = -1;
        SendProxyRequest(modWinsock::AddressBytes(dotted));
    });
}

void clsBot::SendProxyRequest(const QByteArray& address)
{
    if (!m_proxyHandshake)
        return;
    if (m_config.SocksVer() == 4)
        SendRaw(QByteArrayLiteral("\x04\x01") + PortBytes() + address + QByteArrayLiteral("anonymous\0"));
    else
        SendRaw(QByteArrayLiteral("\x05\x01\x00\x01") + address + PortBytes());
}

void clsBot::EndProxyHandshake()
{
    m_proxyHeld.clear();
    m_proxyHandshake = false;
    if (m_lookupId >= 0)
        modWinsock::AbortResolve(std::exchange(m_lookupId, -1));
}

void clsBot::ProxyConnected()
{
    m_proxyHandshake = true;
    if (m_config.SocksVer() == 4) {
        Status(ColorGreen, QStringLiteral("Proxy Connected!"));
        Raise("OnProxyConnect", [](IInterface& p) { p.OnProxyConnect(); });
        Raise("OnProxyAuth", [](IInterface& p) { p.OnProxyAuth(); });
        SendProxyRequest();
        return;
    }
    Raise("OnProxyConnect", [](IInterface& p) { p.OnProxyConnect(); });
    Status(ColorGreen, QStringLiteral("Proxy Connected!"));
    SendRaw(QByteArrayLiteral("\x05\x01\x00"));
    m_socketTag.clear();
}

bool clsBot::ProxyStep(QByteArray& data)
{
    data.prepend(std::exchange(m_proxyHeld, QByteArray()));
    const bool socks4 = m_config.SocksVer() == 4;
    while (m_proxyHandshake) {
        // The version and code bytes decide; a lone first byte waits for its code.
        if (data.size() < 2) {
            m_proxyHeld = data;
            return true;
        }
        const quint8 code = quint8(data.at(1));
        const bool methodReply = !socks4 && m_socketTag.isEmpty();
        const qsizetype length = socks4 ? Socks4ReplyLength : methodReply ? Socks5MethodReplyLength : Socks5ConnectReplyLength(data);
        // Anything but a grant ends the handshake: a refusal, and equally bytes that are no
        // reply at all, which would otherwise leave the next arrival to be taken for one.
        if (data.front() != (socks4 ? Socks4ReplyVersion : Socks5Version) || code != (socks4 ? Socks4Granted : Socks5Succeeded) || length < 0) {
            ProxyReject(code);
            return true;
        }
        if (length == 0 || data.size() < length) {
            m_proxyHeld = data;
            return true;
        }
        // Only the reply belongs to the proxy: what follows it is the server's.
        data.remove(0, length);
        const quint32 attempt = m_connectAttempt;
        if (methodReply) {
            Raise("OnProxyAuth", [](IInterface& p) { p.OnProxyAuth(); });
            m_socketTag = Socks5Connecting;
            SendProxyRequest();
        } else {
            ProxyGranted();
        }
        // A plug-in may have ended or restarted the connection meanwhile.
        if (attempt != m_connectAttempt || !SocketConnected())
            return true;
    }
    return data.isEmpty();
}

void clsBot::ProxyGranted()
{
    EndProxyHandshake();
    Raise("OnProxyGranted", [](IInterface& p) { p.OnProxyGranted(); });
    BeginLogon();
}

void clsBot::ProxyReject(quint8 code)
{
    Raise("OnProxyRejected", [&](IInterface& p) { p.OnProxyRejected(code); });
    // The proxy may think better of it later: try again. With the back-off on, one retry is
    // all; a second refusal in a row waits for the user.
    Status(ColorRed, QStringLiteral("Proxy Rejected!"), true, ++m_proxyRejects < 2 || !m_options.Reconnect());
}
