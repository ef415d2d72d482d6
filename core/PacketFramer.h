#pragma once
// Cuts a received byte stream into packets: FF, identifier, 16-bit little-endian length
// (header included), payload. Consumed packets are only counted off through pos, so a long
// arrival is framed in one pass without re-copying the buffer per packet.

#include <QtCore/QByteArray>

#include <cstring>
#include <utility>

namespace PacketFramer {

enum class Stop {
    Incomplete, // wait for the next arrival (or the buffer is used up)
    Violation,  // the front of the buffer is no packet header
    Stalled,    // the front header announces a negative length: it never completes
};

inline qint16 LengthAt(const QByteArray& buffer, qsizetype pos)
{
    const char* head = buffer.constData() + pos;
    return qint16(quint16(quint8(head[2])) | quint16(quint8(head[3])) << 8);
}

// True when the buffer waits for good on a header whose length has its top bit set.
inline bool Stalled(const QByteArray& buffer, qsizetype pos)
{
    return buffer.size() - pos >= 4 && LengthAt(buffer, pos) < 0;
}

// Hands each whole packet from buffer[pos] on to deliver(id, payload) and moves pos past it.
// deliver may change buffer and pos (a reconnect empties the buffer), so both are read afresh
// for every packet. The payload array is reused from packet to packet: a receiver that keeps
// a copy keeps its own bytes, since the next write into a shared array detaches it first.
template <typename Deliver>
Stop Frame(const QByteArray& buffer, qsizetype& pos, Deliver&& deliver)
{
    QByteArray payload;
    while (buffer.size() - pos >= 4) {
        const char* head = buffer.constData() + pos;
        const qint16 length = LengthAt(buffer, pos);
        // The length is judged before the marker: a short buffer waits even when its first
        // byte is wrong.
        if (length < 0)
            return Stop::Stalled;
        if (length > buffer.size() - pos)
            return Stop::Incomplete;
        // A header announcing less than itself would never move the stream on.
        if (quint8(head[0]) != 0xFF || length < 4)
            return Stop::Violation;
        const quint8 id = quint8(head[1]);
        payload.resize(length - 4);
        std::memcpy(payload.data(), head + 4, size_t(length - 4));
        pos += length;
        deliver(id, std::as_const(payload));
    }
    return Stop::Incomplete;
}

} // namespace PacketFramer
