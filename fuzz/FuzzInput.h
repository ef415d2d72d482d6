#pragma once
// Reads a fuzz input front to back: small numbers that steer the run, then runs of bytes.
// Reading past the end gives zeros and empty runs, so every input is a valid one.

#include <QtCore/QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_pos >= m_size; }
    size_t remaining() const { return m_size - m_pos; }
    uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }
    uint16_t word()
    {
        const uint16_t low = byte();
        return uint16_t(low | byte() << 8);
    }
    uint32_t dword()
    {
        const uint32_t low = word();
        return low | uint32_t(word()) << 16;
    }
    QByteArray take(size_t count)
    {
        count = std::min(count, remaining());
        QByteArray out(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(count));
        m_pos += count;
        return out;
    }
    // A run whose length is the next byte.
    QByteArray shortRun() { return take(byte()); }
    QByteArray rest() { return take(remaining()); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
