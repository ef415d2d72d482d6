// The account logon of the NLS scheme: the password proof in which the password itself never
// travels, with account creation, upgrade and password change on the way. NlsState keeps the
// exchange; this file builds and reads the packets and decides the next step from each reply.

#include "clsBot.h"

#include "AccountRefusal.h"
#include "Sid.h"
#include "clsPacketReader.h"
#include "clsPacketWriter.h"
#include "modDataHandling.h"

using namespace tavrix;

namespace {

// The library reads every salt, key and proof at its full width; a short reply is padded with
// zeros so that nothing the server sends can make it read past the bytes we own.
QByteArray ReadNlsValue(clsPacketReader& reader, qint32 size)
{
    QByteArray value = reader.GetFixedString(size);
    value.append(size - value.size(), '\0');
    return value;
}

// SID_AUTH_ACCOUNTLOGON statuses; Accepted asks for the proof.
namespace AccountLogon {
enum : qint32 { Accepted = 0x00, AccountDoesNotExist = 0x01, UpgradeRequired = 0x05 };
}

// SID_AUTH_ACCOUNTLOGONPROOF statuses; any other goes on to the proof check like Success. With
// CustomError the server's own words follow the proof.
namespace AccountLogonProof {
enum : qint32 { Success = 0x00, IncorrectPassword = 0x02, EmailRequired = 0x0E, CustomError = 0x0F };
}

constexpr AccountRefusal kAccountLogonProofRefusals[] = {
    {AccountLogonProof::IncorrectPassword, "Password is incorrect!"},
};

// SID_AUTH_ACCOUNTCREATE statuses.
namespace AccountCreate {
enum : qint32 {
    Created = 0x00,
    NameExists = 0x04,
    NameTooShort = 0x07,
    IllegalCharacter = 0x08,
    IllegalWord = 0x09,
    TooFewAlphanumeric = 0x0A,
    AdjacentPunctuation = 0x0B,
};
}

constexpr AccountRefusal kAccountCreateRefusals[] = {
    {AccountCreate::NameExists, "Account already exists!"},
    {AccountCreate::NameTooShort, "Account length is too short!"},
    {AccountCreate::IllegalCharacter, "Account contains an illegal character!"},
    {AccountCreate::IllegalWord, "Account contains an illegal word!"},
    {AccountCreate::TooFewAlphanumeric, "Account contains too few alphanumeric characters!"},
    {AccountCreate::AdjacentPunctuation, "Account contains adjacent punctuation characters!"},
};

// SID_AUTH_ACCOUNTCHANGE statuses; Accepted asks for the proof. The upgrade is asked for with
// 2 here, not with the 5 of SID_AUTH_ACCOUNTLOGON.
namespace AccountChange {
enum : qint32 { Accepted = 0x00, AccountDoesNotExist = 0x01, UpgradeRequired = 0x02 };
}

// SID_AUTH_ACCOUNTCHANGEPROOF statuses.
namespace AccountChangeProof {
enum : qint32 { PasswordChanged = 0x00, IncorrectOldPassword = 0x02 };
}

constexpr AccountRefusal kAccountChangeProofRefusals[] = {
    {AccountChangeProof::IncorrectOldPassword, "Cannot change, incorrect password!"},
};

// SID_AUTH_ACCOUNTUPGRADE statuses.
namespace AccountUpgrade {
enum : qint32 { Allowed = 0x00 };
}

} // namespace

bool clsBot::EnsureNlsState()
{
    if (m_nls.Begin(m_config.Username(), m_config.Password()))
        return true;
    LogonProblem(FailNLS, QByteArray(), QStringLiteral("Cannot initialize NLS!"));
    return false;
}

void clsBot::SendClientKey(quint8 id)
{
    SendPacket(id, clsPacketWriter().InsertFixedString(m_nls.ClientKey()).InsertCString(m_config.Username()).buffer);
}

void clsBot::Send0x53()
{
    if (!EnsureNlsState())
        return;
    SendClientKey(Sid::AuthAccountLogon);
    SetStatus(ColorWhite, QStringLiteral("SID_AUTH_ACCOUNTLOGON Sent!"));
}

void clsBot::Send0x55()
{
    SetStatus(ColorWhite, QStringLiteral("SID_AUTH_ACCOUNTCHANGE Sent!"));
    if (!EnsureNlsState())
        return;
    SendClientKey(Sid::AuthAccountChange);
}

void clsBot::Send0x52()
{
    const QByteArray buffer = m_nls.AccountCreate(m_config.Username().size());
    if (buffer.isEmpty()) {
        LogonProblem(FailNLS, QByteArray(), QStringLiteral("Cannot initialize NLS!"));
        return;
    }
    SendPacket(Sid::AuthAccountCreate, buffer);
    SetStatus(ColorWhite, QStringLiteral("SID_AUTH_ACCOUNTCREATE Sent!"));
}

void clsBot::ReadServerKeys(clsPacketReader& reader)
{
    const QByteArray salt = ReadNlsValue(reader, NlsState::KeySize);
    m_nls.SetServerKeys(salt, ReadNlsValue(reader, NlsState::KeySize));
}

void clsBot::Receive0x53(clsPacketReader& reader)
{
    switch (reader.GetInt32()) {
    case AccountLogon::Accepted:
        ReadServerKeys(reader);
        SendPacket(Sid::AuthAccountLogonProof, m_nls.ClientProof());
        SetStatus(ColorWhite, QStringLiteral("SID_AUTH_ACCOUNTLOGONPROOF Sent!"));
        break;
    case AccountLogon::AccountDoesNotExist:
        Send0x52();
        break;
    case AccountLogon::UpgradeRequired:
        SendPacket(Sid::AuthAccountUpgrade, QByteArray());
        break;
    default:
        SetStatus(ColorRed, QStringLiteral("Unexpected 0x53 response!"), true);
        break;
    }
}

void clsBot::Receive0x54(clsPacketReader& reader)
{
    const qint32 status = reader.GetInt32();
    const QByteArray serverProof = ReadNlsValue(reader, NlsState::ProofSize);
    const QByteArray info = reader.buffer().size() > 24 ? reader.GetCString() : QByteArray();
    if (const QString text = RefusalText(kAccountLogonProofRefusals, status); !text.isEmpty()) {
        SetStatus(ColorRed, text, true);
        return;
    }
    if (status == AccountLogonProof::CustomError) {
        SetStatus(ColorRed, modDataHandling::ServerText(info), true);
        return;
    }
    if (status == AccountLogonProof::EmailRequired)
        SendSetEmail();
    if (m_nls.CheckServerProof(serverProof)) {
        EnterChat();
        return;
    }
    LogonProblem(FailProof, QByteArrayLiteral("M2"), QStringLiteral("Password rejected by Battle.Net!"));
    if (!info.isEmpty())
        SetStatus(ColorRed, modDataHandling::ServerText(info));
}

void clsBot::Receive0x52(IPacketReader& r)
{
    const qint32 status = r.GetInt32();
    if (status == AccountCreate::Created) {
        // The library upper-cases the password itself, so the lower-cased one logs on alike.
        m_config.setPassword(m_config.Password().toLower());
        Send0x53();
        return;
    }
    SetStatus(ColorRed, RefusalText(kAccountCreateRefusals, status, "Unexpected 0x52 response!"), true);
}

void clsBot::Receive0x55(clsPacketReader& reader)
{
    switch (reader.GetInt32()) {
    case AccountChange::Accepted: {
        ReadServerKeys(reader);
        const QByteArray proof = m_nls.ChangeProof(m_config.NewPassword());
        if (proof.isEmpty()) {
            LogonProblem(FailNLS, QByteArray(), QStringLiteral("Cannot initialize NLS!"));
            return;
        }
        SendPacket(Sid::AuthAccountChangeProof, proof);
        break;
    }
    case AccountChange::AccountDoesNotExist:
        Send0x52();
        break;
    case AccountChange::UpgradeRequired:
        SendPacket(Sid::AuthAccountUpgrade, QByteArray());
        break;
    default:
        SetStatus(ColorRed, QStringLiteral("Unexpected 0x55 response!"), true);
        break;
    }
}

void clsBot::Receive0x56(clsPacketReader& reader)
{
    switch (const qint32 status = reader.GetInt32()) {
    case AccountChangeProof::PasswordChanged:
        if (!m_nls.CheckChangeProof(ReadNlsValue(reader, NlsState::ProofSize))) {
            LogonProblem(FailProof, QByteArrayLiteral("Password"), QStringLiteral("Change password proof rejected!"));
            return;
        }
        m_config.adoptNewPassword();
        SendClientKey(Sid::AuthAccountLogon);
        break;
    default:
        SetStatus(ColorRed, RefusalText(kAccountChangeProofRefusals, status, "Unexpected 0x56 response!"), true);
        break;
    }
}

void clsBot::Receive0x57(clsPacketReader& reader)
{
    if (reader.GetInt32() != AccountUpgrade::Allowed) {
        SetStatus(ColorRed, QStringLiteral("Upgrade request was rejected!"), true);
        return;
    }
    m_hash.ServerToken = reader.GetInt32();
    Send0x53();
}
