#include "clsPacketWriter.h"

#include "modDataHandling.h"

using namespace modDataHandling;

clsPacketWriter& clsPacketWriter::InsertByte(quint8 value)
{
    buffer.append(char(value));
    return *this;
}

clsPacketWriter& clsPacketWriter::InsertByteArray(const QList<quint8>& value)
{
    for (quint8 v : value)
        InsertByte(v);
    return *this;
}

clsPacketWriter& clsPacketWriter::InsertInt16(qint16 value)
{
    buffer.append(Int16ToBytes(value));
    return *this;
}

clsPacketWriter& clsPacketWriter::InsertInt16Array(const QList<qint16>& value)
{
    for (qint16 v : value)
        InsertInt16(v);
    return *this;
}

clsPacketWriter& clsPacketWriter::InsertInt32(qint32 value)
{
    buffer.append(Int32ToBytes(value));
    return *this;
}

clsPacketWriter& clsPacketWriter::InsertInt64(qint64 value)
{
    buffer.append(Int64ToBytes(value));
    return *this;
}

clsPacketWriter& clsPacketWriter::InsertInt32Array(const QList<qint32>& value)
{
    for (qint32 v : value)
        InsertInt32(v);
    return *this;
}

clsPacketWriter& clsPacketWriter::InsertFixedString(const QByteArray& value)
{
    buffer.append(value);
    return *this;
}

clsPacketWriter& clsPacketWriter::InsertCString(const QByteArray& value)
{
    buffer.append(value);
    buffer.append('\0');
    return *this;
}
