// The older account logon: the password travels as a hash keyed by the connection's tokens.
// The same packets create a missing account and change the account's password.

#include "clsBot.h"

#include "AccountRefusal.h"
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

// SID_LOGONRESPONSE2 statuses; only the first byte of the field counts.
namespace LogonResponse2 {
enum : quint8 { Success = 0x00, AccountDoesNotExist = 0x01, InvalidPassword = 0x02 };
}

// Any other status is neither reported nor acted on.
constexpr AccountRefusal kLogonResponse2Refusals[] = {
    {LogonResponse2::InvalidPassword, "Password is incorrect!"},
};

// SID_CREATEACCOUNT2 statuses.
namespace CreateAccount2 {
enum : qint32 {
    AccountCreated = 0x00,
    InvalidCharacters = 0x02,
    BannedWord = 0x03,
    AccountExists = 0x04,
    TooFewAlphanumeric = 0x06,
};
}

// The documents call 6 too few alphanumeric characters; the bot has always reported it as a short name.
constexpr AccountRefusal kCreateAccount2Refusals[] = {
    {CreateAccount2::InvalidCharacters, "Account contained illegal characters!"},
    {CreateAccount2::BannedWord, "Account contained a banned word!"},
    {CreateAccount2::AccountExists, "Account already exists!"},
    {CreateAccount2::TooFewAlphanumeric, "Account length was too short!"},
};

// SID_CHANGEPASSWORD's result byte: a Boolean.
namespace ChangePassword {
enum : quint8 { Success = 0x01 };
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
    SetStatus(ColorWhite, QStringLiteral("SID_LOGONRESPONSE2 Sent!"));
    if (m_options.Udp() && ClientOrDefault(m_config.Client()).udp) {
        SetStatus(ColorWhite, QStringLiteral("SID_UDPPINGRESPONSE Sent!"));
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
    SetStatus(ColorWhite, QStringLiteral("SID_CHANGEPASSWORD Sent!"));
}

void clsBot::Send0x3D()
{
    SetStatus(ColorWhite, QStringLiteral("SID_CREATEACCOUNT2 Sent!"));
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
        SetStatus(ColorRed, modDataHandling::ServerText(info), true);
        return;
    }
    if (status == LogonResponse2::Success)
        EnterChat();
    else if (status == LogonResponse2::AccountDoesNotExist)
        Send0x3D();
    else if (const QString text = RefusalText(kLogonResponse2Refusals, status); !text.isEmpty())
        SetStatus(ColorRed, text, true);
}

void clsBot::Receive0x3D(clsPacketReader& reader)
{
    const qint32 status = reader.GetInt32();
    if (status == CreateAccount2::AccountCreated) {
        // The account was made with the lower-cased password, so that is the password now.
        m_config.setPassword(m_config.Password().toLower());
        Send0x3A();
        return;
    }
    SetStatus(ColorRed, RefusalText(kCreateAccount2Refusals, status, "Unexpected 0x3D response!"), true);
}

void clsBot::Receive0x31(clsPacketReader& reader)
{
    if (reader.GetByte() != ChangePassword::Success) {
        SetStatus(ColorRed, QStringLiteral("Password change failed!"), true);
        return;
    }
    m_config.adoptNewPassword();
    Send0x3A();
}
