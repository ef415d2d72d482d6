// The SOCKS4 and SOCKS5 exchange that asks a proxy to connect on to the Battle.net server.
// SocksHandshake judges the replies; this file raises the events and sends the requests.

#include "clsBot.h"

#include "modWinsock.h"

using namespace tavrix;

void clsBot::ProxyConnected()
{
    const qint32 socksVer = m_config.SocksVer();
    m_socks.emplace(socksVer);
    if (socksVer == 4) {
        SetStatus(ColorGreen, QStringLiteral("Proxy Connected!"));
        Raise("OnProxyConnect", [](IInterface& p) { p.OnProxyConnect(); });
        Raise("OnProxyAuth", [](IInterface& p) { p.OnProxyAuth(); });
        SendProxyRequest();
        return;
    }
    Raise("OnProxyConnect", [](IInterface& p) { p.OnProxyConnect(); });
    SetStatus(ColorGreen, QStringLiteral("Proxy Connected!"));
    if (m_socks)
        SendRaw(m_socks->Greeting());
}

void clsBot::SendProxyRequest()
{
    // A plug-in may have ended the handshake inside the event just raised.
    if (!m_socks)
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
    if (m_socks)
        SendRaw(m_socks->Request(address, BattleNetPort));
}

void clsBot::EndProxyHandshake()
{
    m_socks.reset();
    if (m_lookupId >= 0)
        modWinsock::AbortResolve(std::exchange(m_lookupId, -1));
}

bool clsBot::ProxyStep(QByteArray& data)
{
    while (m_socks) {
        const SocksHandshake::Answer answer = m_socks->Take(data);
        const quint32 attempt = m_connectAttempt;
        switch (answer.verdict) {
        case SocksHandshake::Verdict::NeedsMore:
            return true;
        case SocksHandshake::Verdict::Refused:
            ProxyReject(answer.code);
            return true;
        case SocksHandshake::Verdict::MethodAccepted:
            Raise("OnProxyAuth", [](IInterface& p) { p.OnProxyAuth(); });
            SendProxyRequest();
            break;
        case SocksHandshake::Verdict::Granted:
            ProxyGranted();
            break;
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
    SetStatus(ColorRed, QStringLiteral("Proxy Rejected!"), true, ++m_proxyRejects < 2 || !m_options.Reconnect());
}
