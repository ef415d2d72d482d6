#pragma once
// Builds the payload of one outgoing packet; SendPacket puts the header in front of it.

#include <QtCore/QByteArray>
#include <QtCore/QList>

class clsPacketWriter {
public:
    QByteArray buffer;

    void Clear() { buffer.clear(); }
    clsPacketWriter& InsertByte(quint8 value);
    clsPacketWriter& InsertByteArray(const QList<quint8>& value);
    clsPacketWriter& InsertInt16(qint16 value);
    clsPacketWriter& InsertInt16Array(const QList<qint16>& value);
    clsPacketWriter& InsertInt32(qint32 value);
    clsPacketWriter& InsertInt64(qint64 value);
    clsPacketWriter& InsertInt32Array(const QList<qint32>& value);
    clsPacketWriter& InsertFixedString(const QByteArray& value);
    clsPacketWriter& InsertCString(const QByteArray& value);
};
