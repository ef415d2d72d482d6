#pragma once
// What the logon's hashing steps carry from one packet to the next on one connection.

#include <tavrix/TavrixPlugin.h>

class clsHashInfo final : public tavrix::IHashInfo {
public:
    quint8 VerifyCdkey(const QByteArray& Cdkey, const qint32& ClientToken, const qint32& ServerToken) override;
    qint32 HashLength() const { return m_hashLength; }

private:
    qint32 m_hashLength = 0;
};
