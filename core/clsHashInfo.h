#pragma once
// What the logon's hashing steps carry from one packet to the next on one connection.

#include <tavrix/TavrixPlugin.h>

class clsHashInfo final : public tavrix::IHashInfo {
public:
    quint8 VerifyCdkey(const QByteArray& Cdkey, const qint32& clientToken, const qint32& serverToken) override;
    qint32 HashLength() const { return m_hashLength; }
    // Frees every decoder this record made; the bot calls it before it empties the record,
    // so reconnects do not pile up decoded keys in the library.
    void ReleaseDecoders();

private:
    qint32 m_hashLength = 0;
    QList<qint32> m_decoders;
};
