#include "NlsState.h"

#include <utility>

namespace {

constexpr qint32 ChangeProofSize = 84;
// The creation payload holds the user name and 65 bytes of salt and verifier.
constexpr qsizetype AccountCreateExtra = 65;

} // namespace

bool NlsState::Begin(const QByteArray& username, const QByteArray& password)
{
    if (!m_state)
        m_state.reset(modBncsUtil::nls_init(username, password));
    return bool(m_state);
}

QByteArray NlsState::ClientKey() const
{
    QByteArray key(KeySize, '\0');
    modBncsUtil::nls_get_A(m_state.get(), key);
    return key;
}

void NlsState::SetServerKeys(const QByteArray& salt, const QByteArray& serverKey)
{
    m_salt = salt;
    m_serverKey = serverKey;
}

QByteArray NlsState::ClientProof() const
{
    QByteArray proof(ProofSize, '\0');
    modBncsUtil::nls_get_M1(m_state.get(), proof, m_serverKey, m_salt);
    return proof;
}

bool NlsState::CheckServerProof(const QByteArray& proof) const
{
    return modBncsUtil::nls_check_M2(m_state.get(), proof, m_serverKey, m_salt);
}

QByteArray NlsState::AccountCreate(qsizetype usernameLength) const
{
    QByteArray buffer(usernameLength + AccountCreateExtra, '\0');
    if (modBncsUtil::nls_account_create(m_state.get(), buffer) == 0)
        return QByteArray();
    return buffer;
}

QByteArray NlsState::ChangeProof(const QByteArray& newPassword)
{
    QByteArray proof(ChangeProofSize, '\0');
    modBncsUtil::NlsOwner changed(modBncsUtil::nls_account_change_proof(m_state.get(), proof, newPassword, m_serverKey, m_salt));
    if (!changed)
        return QByteArray();
    // One a repeated reply set aside is freed here.
    m_oldState = std::exchange(m_state, std::move(changed));
    return proof;
}

bool NlsState::CheckChangeProof(const QByteArray& proof)
{
    // The server proves the exchange made with the old password, so only the old state can
    // check it; the new one has not taken part in any exchange yet.
    if (!modBncsUtil::nls_check_M2(m_oldState.get(), proof, m_serverKey, m_salt))
        return false;
    m_oldState.reset();
    return true;
}
