// Decodes one CD-key and hashes it with the connection's tokens for SID_AUTH_CHECK.

#include "clsHashInfo.h"

#include "modBncsUtil.h"

quint8 clsHashInfo::VerifyCdkey(const QByteArray& Cdkey, const qint32& clientToken, const qint32& serverToken)
{
    Decoder = modBncsUtil::kd_create(Cdkey, int(Cdkey.size()));
    if (Decoder == -1)
        return 1;
    m_decoders.append(Decoder);
    m_hashLength = modBncsUtil::kd_calculateHash(Decoder, quint32(clientToken), quint32(serverToken));
    // A negative length is as useless as none; it must never size a buffer.
    if (m_hashLength <= 0)
        return 2;
    QByteArray hash;
    modBncsUtil::kd_getHash(Decoder, hash);
    // Exactly the reported length goes into the key block, whatever the library wrote.
    CdkeyHash = hash.leftJustified(m_hashLength, ' ', true);
    return 0;
}

void clsHashInfo::ReleaseDecoders()
{
    for (qint32 decoder : std::as_const(m_decoders))
        modBncsUtil::kd_free(decoder);
    m_decoders.clear();
}
