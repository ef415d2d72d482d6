// The account logon of the NLS scheme: the password proof in which the password itself never
// travels, with account creation, upgrade and password change on the way. The arithmetic is
// the hashing library's; this file keeps its states and decides the next step from each reply.

#include "clsBot.h"

#include "Sid.h"
#include "clsPacketReader.h"
#include "clsPacketWriter.h"
#include "modBncsUtil.h"
#include "modDataHandling.h"

#include <utility>

using namespace tavrix;

namespace {

constexpr qint32 KeySize = 32;
constexpr qint32 ProofSize = 20;
constexpr qint32 ChangeProofSize = 84;

// The library reads every salt, key and proof at its full width; a short reply is padded with
// zeros so that nothing the server sends can make it read past the bytes we own.
QByteArray ReadNlsValue(clsPacketReader& reader, qint32 size)
{
    QByteArray value = reader.GetFixedString(size);
    value.append(size - value.size(), '\0');
    return value;
}

} // namespace

bool clsBot::EnsureNlsState()
{
    if (!NlsState)
        NlsState.reset(modBncsUtil::nls_init(m_config.Username(), m_config.Password()));
    if (NlsState)
        return true;
    LogonProblem(FailNLS, QByteArray(), QStringLiteral("Cannot initialize NLS!"));
    return false;
}

void clsBot::SendClientKey(quint8 id)
{
    ClientKey.fill('\0', KeySize);
    modBncsUtil::nls_get_A(NlsState.get(), ClientKey);
    SendPacket(id, clsPacketWriter().InsertFixedString(ClientKey).InsertCString(m_config.Username()).buffer);
}

void clsBot::Send0x53()
{
    if (!EnsureNlsState())
        return;
    SendClientKey(0x53);
    Status(ColorWhite, QStringLiteral("SID_AUTH_ACCOUNTLOGON Sent!"));
}

void clsBot::Send0x55()
{
    Status(ColorWhite, QStringLiteral("SID_AUTH_ACCOUNTCHANGE Sent!"));
    if (!EnsureNlsState())
        return;
    SendClientKey(0x55);
}

void clsBot::Send0x52()
{
    QByteArray buffer(m_config.Username().size() + 65, '\0');
    if (modBncsUtil::nls_account_create(NlsState.get(), buffer) == 0) {
        LogonProblem(FailNLS, QByteArray(), QStringLiteral("Cannot initialize NLS!"));
        return;
    }
    SendPacket(Sid::AuthAccountCreate, buffer);
    Status(ColorWhite, QStringLiteral("SID_AUTH_ACCOUNTCREATE Sent!"));
}

void clsBot::ReadServerKeys(clsPacketReader& reader)
{
    Salt = ReadNlsValue(reader, KeySize);
    ServerKey = ReadNlsValue(reader, KeySize);
}

void clsBot::Receive0x53(clsPacketReader& reader)
{
    switch (reader.GetInt32()) {
    case 0:
        ReadServerKeys(reader);
        ClientProof.fill('\0', ProofSize);
        modBncsUtil::nls_get_M1(NlsState.get(), ClientProof, ServerKey, Salt);
        SendPacket(Sid::AuthAccountLogonProof, ClientProof);
        Status(ColorWhite, QStringLiteral("SID_AUTH_ACCOUNTLOGONPROOF Sent!"));
        break;
    case 1:
        Send0x52();
        break;
    case 5:
        SendPacket(Sid::AuthAccountUpgrade, QByteArray());
        break;
    default:
        Status(ColorRed, QStringLiteral("Unexpected 0x53 response!"), true);
        break;
    }
}

void clsBot::Receive0x54(clsPacketReader& reader)
{
    const qint32 status = reader.GetInt32();
    ServerProof = ReadNlsValue(reader, ProofSize);
    const QByteArray info = reader.buffer().size() > 24 ? reader.GetCString() : QByteArray();
    if (status == 2) {
        Status(ColorRed, QStringLiteral("Password is incorrect!"), true);
        return;
    }
    if (status == 15) {
        Status(ColorRed, modDataHandling::ServerText(info), true);
        return;
    }
    if (status == 14)
        SendSetEmail();
    if (modBncsUtil::nls_check_M2(NlsState.get(), ServerProof, ServerKey, Salt)) {
        EnterChat();
        return;
    }
    LogonProblem(FailProof, QByteArrayLiteral("M2"), QStringLiteral("Password rejected by Battle.Net!"));
    if (!info.isEmpty())
        Status(ColorRed, modDataHandling::ServerText(info));
}

void clsBot::Receive0x52(IPacketReader& r)
{
    const char* text = nullptr;
    switch (r.GetInt32()) {
    case 0:
        // The library upper-cases the password itself, so the lower-cased one logs on alike.
        m_config.setPassword(m_config.Password().toLower());
        Send0x53();
        return;
    case 4:
        text = "Account already exists!";
        break;
    case 7:
        text = "Account length is too short!";
        break;
    case 8:
        text = "Account contains an illegal character!";
        break;
    case 9:
        text = "Account contains an illegal word!";
        break;
    case 10:
        text = "Account contains too few alphanumeric characters!";
        break;
    case 11:
        text = "Account contains adjacent punctuation characters!";
        break;
    default:
        text = "Unexpected 0x52 response!";
        break;
    }
    Status(ColorRed, QString::fromLatin1(text), true);
}

void clsBot::Receive0x55(clsPacketReader& reader)
{
    switch (reader.GetInt32()) {
    case 0: {
        ReadServerKeys(reader);
        ChangeProof.fill('\0', ChangeProofSize);
        modBncsUtil::NlsOwner changed(modBncsUtil::nls_account_change_proof(
            NlsState.get(), ChangeProof, m_config.NewPassword(), ServerKey, Salt));
        if (!changed) {
            LogonProblem(FailNLS, QByteArray(), QStringLiteral("Cannot initialize NLS!"));
            return;
        }
        // The old state checks the server's proof; one a repeated reply set aside is freed here.
        OldNlsState = std::exchange(NlsState, std::move(changed));
        SendPacket(Sid::AuthAccountChangeProof, ChangeProof);
        break;
    }
    case 1:
        Send0x52();
        break;
    case 2:
        SendPacket(Sid::AuthAccountUpgrade, QByteArray());
        break;
    default:
        Status(ColorRed, QStringLiteral("Unexpected 0x55 response!"), true);
        break;
    }
}

void clsBot::Receive0x56(clsPacketReader& reader)
{
    switch (reader.GetInt32()) {
    case 0:
        ServerProof = ReadNlsValue(reader, ProofSize);
        // The server proves the exchange made with the old password, so only the old state
        // can check it; the new one has not taken part in any exchange yet.
        if (!modBncsUtil::nls_check_M2(OldNlsState.get(), ServerProof, ServerKey, Salt)) {
            LogonProblem(FailProof, QByteArrayLiteral("Password"), QStringLiteral("Change password proof rejected!"));
            return;
        }
        OldNlsState.reset();
        m_config.setPassword(m_config.NewPassword());
        m_config.removeNewPassword();
        SendClientKey(0x53);
        break;
    case 2:
        Status(ColorRed, QStringLiteral("Cannot change, incorrect password!"), true);
        break;
    default:
        Status(ColorRed, QStringLiteral("Unexpected 0x56 response!"), true);
        break;
    }
}

void clsBot::Receive0x57(clsPacketReader& reader)
{
    if (reader.GetInt32() != 0) {
        Status(ColorRed, QStringLiteral("Upgrade request was rejected!"), true);
        return;
    }
    m_hash.ServerToken = reader.GetInt32();
    Send0x53();
}
