#pragma once
// The NLS exchange of one connection: the hashing library's password states and the server's
// salt and key they are used with. The library does the arithmetic; this keeps what one packet
// hands on to the next. Every connection starts from an empty one.

#include "modBncsUtil.h"

#include <QtCore/QByteArray>

class NlsState final {
public:
    static constexpr qint32 KeySize = 32;
    static constexpr qint32 ProofSize = 20;

    // Makes the library's state for the account unless there is one; false when the library
    // cannot.
    bool Begin(const QByteArray& username, const QByteArray& password);
    // The client key A of the current state.
    QByteArray ClientKey() const;
    // The salt and server key B of a SID_AUTH_ACCOUNTLOGON or SID_AUTH_ACCOUNTCHANGE reply.
    void SetServerKeys(const QByteArray& salt, const QByteArray& serverKey);
    // The client proof M1 for the server's keys.
    QByteArray ClientProof() const;
    // Whether the server's proof M2 fits the exchange of the current state.
    bool CheckServerProof(const QByteArray& proof) const;
    // The account-creation payload for a user name of this length; empty when the library
    // cannot make one.
    QByteArray AccountCreate(qsizetype usernameLength) const;
    // Starts a password change: the change proof for the new password, whose state takes over;
    // the old one stays to check the server's proof. Empty when the library cannot.
    QByteArray ChangeProof(const QByteArray& newPassword);
    // Whether the server's proof of a password change fits the old password's exchange; the
    // old state is dropped once it does.
    bool CheckChangeProof(const QByteArray& proof);

private:
    modBncsUtil::NlsOwner m_state;
    // The old password's state while a password change is under way.
    modBncsUtil::NlsOwner m_oldState;
    QByteArray m_salt;
    QByteArray m_serverKey;
};
