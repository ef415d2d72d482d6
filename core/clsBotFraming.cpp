// The packet format on the wire: framing of what arrives, sending, and the dispatch of each
// received packet to its handler.

#include "clsBot.h"

#include "Sid.h"
#include "PacketFramer.h"
#include "clsPacketReader.h"
#include "modDataHandling.h"

#include <QtNetwork/QTcpSocket>

using namespace tavrix;
using namespace modDataHandling;

void clsBot::SendPacket(quint8& id, QByteArray& Data)
{
    SendPacket(id, std::as_const(Data));
}

bool clsBot::SendPacket(quint8 id, const QByteArray& Data)
{
    if (!SocketConnected())
        return false;
    const qint64 length = qint64(Data.size()) + 4;
    if (length > MaxPacketLength) {
        ShowStatusLine(ColorRed, QStringLiteral("Packet 0x%1 of %2 bytes is too long to send!").arg(id, 2, 16, QLatin1Char('0')).arg(length));
        return false;
    }
    if (SendBufferRefuses())
        return false;
    QByteArray packet;
    packet.reserve(qsizetype(length));
    packet.append('\xFF').append(char(id)).append(Int16ToBytes(qint16(length))).append(Data);
    m_socket->write(packet);
    quint8 hookId = id;
    QByteArray hookData = Data;
    Raise("OnPacketSent", [&](IInterface& p) { p.OnPacketSent(hookId, hookData); });
    return true;
}

void clsBot::FrameArrival(const QByteArray& data)
{
    // Behind a header that never completes nothing is ever framed again on this connection,
    // so what arrives after it is not kept either: a server cannot grow the buffer without end.
    if (PacketFramer::Stalled(m_incoming, m_incomingPos))
        return;
    m_incoming.append(data);
    const quint32 attempt = m_connectAttempt;
    const PacketFramer::Stop stop = PacketFramer::Frame(m_incoming, m_incomingPos, [&](quint8 id, const QByteArray& payload) {
        ReceivePacket(id, payload);
        // A handler that ended (or restarted) the connection ends this arrival too: what the
        // server packed after a refusal must not replace the line the user needs to see.
        if (attempt != m_connectAttempt || !SocketConnected()) {
            m_incoming.clear();
            m_incomingPos = 0;
        }
    });
    if (stop == PacketFramer::Stop::Violation)
        SetStatus(ColorRed, QStringLiteral("Battle.Net Protocol Violation!"), true);
    else if (stop == PacketFramer::Stop::Stalled)
        m_incoming.truncate(m_incomingPos + 4);
    IncomingData();
}

void clsBot::ReceivePacket(quint8 id, QByteArray Data)
{
    clsPacketReader reader(Data);
    if (id != Sid::ChatEvent)
        Raise("OnPacketReceive", [&](IInterface& p) { p.OnPacketReceive(id, Data); });

    auto announce = [this](const char* text) { SetStatus(ColorWhite, QString::fromLatin1(text)); };
    switch (id) {
    case Sid::Null:
        SendPacket(Sid::Null, QByteArray());
        break;
    case Sid::EnterChat:
        announce("SID_ENTERCHAT Response!");
        Receive0x0A(reader);
        break;
    case Sid::ChatEvent:
        Receive0x0F(reader, true);
        break;
    case Sid::FloodDetected:
    case Sid::MessageBox:
        SetStatus(ColorWhite, QStringLiteral("Disconnected for flooding!"), true, true);
        break;
    case Sid::Ping:
        if (m_options.ReplyPing())
            SendPacket(Sid::Ping, Int32ToBytes(reader.GetInt32()));
        break;
    case Sid::ChangePassword:
        announce("SID_CHANGEPASSWORD Response!");
        Receive0x31(reader);
        break;
    case Sid::LogonResponse2:
        announce("SID_LOGONRESPONSE2 Response!");
        Receive0x3A(reader);
        break;
    case Sid::CreateAccount2:
        announce("SID_CREATEACCOUNT2 Response!");
        Receive0x3D(reader);
        break;
    case Sid::AuthInfo:
        announce("SID_AUTH_INFO Response!");
        Receive0x50(reader);
        break;
    case Sid::AuthCheck:
        announce("SID_AUTH_CHECK Response!");
        Receive0x51(reader);
        break;
    case Sid::AuthAccountCreate:
        announce("SID_AUTH_ACCOUNTCREATE Response!");
        Receive0x52(reader);
        break;
    case Sid::AuthAccountLogon:
        announce("SID_AUTH_ACCOUNTLOGON Response!");
        Receive0x53(reader);
        break;
    case Sid::AuthAccountLogonProof:
        announce("SID_AUTH_ACCOUNTLOGONPROOF Response!");
        Receive0x54(reader);
        break;
    case Sid::AuthAccountChange:
        announce("SID_AUTH_ACCOUNTCHANGE Response!");
        Receive0x55(reader);
        break;
    case Sid::AuthAccountChangeProof:
        announce("SID_AUTH_ACCOUNTCHANGEPROOF Response!");
        Receive0x56(reader);
        break;
    case Sid::AuthAccountUpgrade:
        announce("SID_AUTH_ACCOUNTUPGRADE Response!");
        Receive0x57(reader);
        break;
    case Sid::SetEmail:
        SendSetEmail();
        break;
    default:
        break;
    }
}

void clsBot::SendSetEmail()
{
    const QByteArray email = m_config.Email();
    if (email.isEmpty())
        return;
    SetStatus(ColorWhite, QStringLiteral("SID_SETEMAIL Sent!"));
    SendPacket(Sid::SetEmail, email + '\0');
}
