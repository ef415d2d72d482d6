#pragma once
// Takes the fields of one received payload apart, front to back. Reads past the end never
// touch memory outside the payload: they yield what is left (missing bytes count as 0) and
// still move offset by the field's full width, so handlers can compare offset with the size.

#include <tavrix/TavrixPlugin.h>

class clsPacketReader final : public tavrix::IPacketReader {
public:
    clsPacketReader() = default;
    explicit clsPacketReader(const QByteArray& data) : m_buffer(data) {}

    const QByteArray& buffer() const override { return m_buffer; }
    void setBuffer(const QByteArray& data) override { m_buffer = data; }
    qint32 offset() const override { return m_offset; }
    void setOffset(qint32 value) override { m_offset = value; }

    void Skip(qint32 bytes) override;
    quint8 GetByte() override;
    qint16 GetInt16() override;
    qint32 GetInt32() override;
    qint64 GetInt64() override;
    QByteArray GetFixedString(qint32 size) override;
    QByteArray GetCString() override;

private:
    // The bytes from offset on, at most size of them (none when offset lies outside).
    QByteArray peek(qint32 size) const;

    QByteArray m_buffer;
    qint32 m_offset = 1;
};
