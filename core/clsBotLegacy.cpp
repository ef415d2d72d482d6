// The older account logon: the password travels as a hash keyed by the connection's tokens.
// The same packets create a missing account and change the account's password.

#include "clsBot.h"

#include "ClientFacts.h"
#include "Sid.h"
#include "clsPacketReader.h"
#include "clsPacketWriter.h"
#include "modBncsUtil.h"
#include "modDataHandling.h"

using namespace tavrix;

namespace {

QByteArray DoubleHash(const QByteArray& password, const clsHashInfo& hash)
{
    return modBncsUtil::DoubleHash(password, quint32(hash.ClientToken), quint32(hash.ServerToken));
}

} // namespace

void clsBot::Send0x3A()
{
    SendPacket(Sid::LogonResponse2, clsPacketWriter()
                         .InsertInt32(m_hash.ClientToken)
                         .InsertInt32(m_hash.ServerToken)
                         .InsertFixedString(DoubleHash(m_config.Password(), m_hash))
                         .InsertCString(m_config.Username())
                         .buffer);
    Status(ColorWhite, QStringLiteral("SID_LOGONRESPONSE2 Sent!"));
    if (m_options.Udp() && ClientOrDefault(m_config.Client()).udp) {
        Status(ColorWhite, QStringLiteral("SID_UDPPINGRESPONSE Sent!"));
        SendPacket(Sid::UdpPingResponse, QByteArrayLiteral("tenb"));
    }
}

void clsBot::Send0x31()
{
    SendPacket(Sid::ChangePassword, clsPacketWriter()
                         .InsertInt32(m_hash.ClientToken)
                         .InsertInt32(m_hash.ServerToken)
                         .InsertFixedString(DoubleHash(m_config.Password(), m_hash))
                         .InsertFixedString(modBncsUtil::SingleHash(m_config.NewPassword()))
                         .InsertCString(m_config.Username())
                         .buffer);
    Status(ColorWhite, QStringLiteral("SID_CHANGEPASSWORD Sent!"));
}

void clsBot::Send0x3D()
{
    Status(ColorWhite, QStringLiteral("SID_CREATEACCOUNT2 Sent!"));
    SendPacket(Sid::CreateAccount2, clsPacketWriter()
                         .InsertFixedString(modBncsUtil::SingleHash(m_config.Password().toLower()))
                         .InsertCString(m_config.Username())
                         .buffer);
}

void clsBot::Receive0x3A(clsPacketReader& reader)
{
    // Only the first byte of the status field counts.
    const quint8 status = reader.GetByte();
    reader.Skip(3);
    const QByteArray info = reader.buffer().size() > 4 ? reader.GetCString() : QByteArray();
    // The server's own words win over any status.
    if (!info.isEmpty()) {
        Status(ColorRed, modDataHandling::ServerText(info), true);
        return;
    }
    switch (status) {
    case 0:
        EnterChat();
        break;
    case 1:
        Send0x3D();
        break;
    case 2:
        Status(ColorRed, QStringLiteral("Password is incorrect!"), true);
        break;
    default:
        break;
    }
}

void clsBot::Receive0x3D(clsPacketReader& reader)
{
    const char* text = nullptr;
    switch (reader.GetInt32()) {
    case 0:
        // The account was made with the lower-cased password, so that is the password now.
        m_config.setPassword(m_config.Password().toLower());
        Send0x3A();
        return;
    case 2:
        text = "Account contained illegal characters!";
        break;
    case 3:
        text = "Account contained a banned word!";
        break;
    case 4:
        text = "Account already exists!";
        break;
    case 6:
        text = "Account length was too short!";
        break;
    default:
        text = "Unexpected 0x3D response!";
        break;
    }
    Status(ColorRed, QString::fromLatin1(text), true);
}

void clsBot::Receive0x31(clsPacketReader& reader)
{
    if (reader.GetByte() != 1) {
        Status(ColorRed, QStringLiteral("Password change failed!"), true);
        return;
    }
    m_config.setPassword(m_config.NewPassword());
    m_config.removeNewPassword();
    Send0x3A();
}
