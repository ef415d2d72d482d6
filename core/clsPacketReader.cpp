#include "clsPacketReader.h"

#include "modDataHandling.h"

#include <algorithm>
#include <limits>

using namespace modDataHandling;

void clsPacketReader::Skip(qint32 bytes)
{
    // A hostile length must not overflow the position into undefined behaviour.
    const qint64 moved = qint64(m_offset) + bytes;
    m_offset = qint32(std::clamp<qint64>(moved, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

QByteArray clsPacketReader::peek(qint32 size) const
{
    const qint64 start = qint64(m_offset) - 1;
    if (size <= 0 || start < 0 || start >= m_buffer.size())
        return {};
    return m_buffer.mid(qsizetype(start), qsizetype(qMin<qint64>(size, m_buffer.size() - start)));
}

quint8 clsPacketReader::GetByte()
{
    const QByteArray b = peek(1);
    Skip(1);
    return b.isEmpty() ? 0 : quint8(b[0]);
}

qint16 clsPacketReader::GetInt16()
{
    const qint16 v = BytesToInt16(peek(2));
    Skip(2);
    return v;
}

qint32 clsPacketReader::GetInt32()
{
    const qint32 v = BytesToInt32(peek(4));
    Skip(4);
    return v;
}

qint64 clsPacketReader::GetInt64()
{
    const QByteArray b = peek(8);
    Skip(8);
    quint64 bits = 0;
    for (qsizetype i = 0; i < b.size(); ++i)
        bits |= quint64(quint8(b[i])) << (8 * i);
    return qint64(bits);
}

QByteArray clsPacketReader::GetFixedString(qint32 size)
{
    QByteArray s = peek(size);
    Skip(size);
    return s;
}

QByteArray clsPacketReader::GetCString()
{
    const qint64 start = qint64(m_offset) - 1;
    QByteArray s;
    if (start >= 0 && start < m_buffer.size()) {
        const qsizetype nul = m_buffer.indexOf('\0', qsizetype(start));
        s = m_buffer.mid(qsizetype(start), nul < 0 ? -1 : nul - qsizetype(start));
    }
    Skip(qint32(s.size()) + 1);
    return s;
}
