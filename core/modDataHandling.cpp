/*
 * Shifts on the unsigned twin of each type put the low byte first whatever the host's byte order;
 * the two text helpers stand apart from these conversions.
 */
#include "modDataHandling.h"

#include <QtCore/QStringDecoder>

namespace modDataHandling {
namespace {

template <typename T>
QByteArray toBytes(T value)
{
    using U = std::make_unsigned_t<T>;
    // Keeps the bit pattern: qint16 -2 becomes 0xFFFE, stored as FE FF.
    const U bits = static_cast<U>(value);
    QByteArray out(sizeof(T), Qt::Uninitialized);
    for (size_t i = 0; i < sizeof(T); ++i)
        out[qsizetype(i)] = char(quint8(bits >> (8 * i)));
    return out;
}

template <typename T>
T fromBytes(const QByteArray& bytes)
{
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    // Bytes past the width are ignored: six bytes read as qint32 use the first four.
    const qsizetype n = qMin<qsizetype>(bytes.size(), sizeof(T));
    for (qsizetype i = 0; i < n; ++i)
        bits |= U(quint8(bytes[i])) << (8 * i);
    return static_cast<T>(bits);
}

} // namespace

QByteArray Int16ToBytes(qint16 value) { return toBytes(value); }
QByteArray Int32ToBytes(qint32 value) { return toBytes(value); }
QByteArray Int64ToBytes(qint64 value) { return toBytes(value); }
qint16 BytesToInt16(const QByteArray& bytes) { return fromBytes<qint16>(bytes); }
qint32 BytesToInt32(const QByteArray& bytes) { return fromBytes<qint32>(bytes); }

QString Hex32(qint32 value)
{
    // Unsigned, so -1 gives 0xFFFFFFFF, not a minus sign; the prefix stays outside toUpper to keep
    // its small x.
    return QLatin1String("0x") + QString::number(quint32(value), 16).rightJustified(8, QLatin1Char('0')).toUpper();
}

QString ServerText(const QByteArray& bytes)
{
    // Stateless, so a sequence cut off at the end counts as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace modDataHandling
