#pragma once
// Little-endian conversions between numbers and their bytes, as every payload field uses them.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace modDataHandling {

QByteArray Int16ToBytes(qint16 value);
QByteArray Int32ToBytes(qint32 value);
QByteArray Int64ToBytes(qint64 value);
// Fewer bytes than the width read as if the missing high bytes were 0.
qint16 BytesToInt16(const QByteArray& bytes);
qint32 BytesToInt32(const QByteArray& bytes);

// "0x" and eight upper-case hexadecimal digits, as status lines show 32-bit values.
QString Hex32(qint32 value);
// Server texts are bytes; show them as UTF-8 where they are valid UTF-8, else as Latin-1.
QString ServerText(const QByteArray& bytes);

} // namespace modDataHandling
