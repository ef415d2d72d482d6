#pragma once
// The millisecond tick count every bot reads: a monotonic count taken as a signed 32-bit
// number, so elapsed times are differences modulo 2^32. Tests put their own source in.

#include <QtCore/QtGlobal>

#include <functional>

class TickClock {
public:
    using Source = std::function<qint32()>;

    qint32 now() const { return m_source ? m_source() : SystemTick(); }
    void setSource(Source source) { m_source = std::move(source); }

    static qint32 SystemTick();
    // Milliseconds from 'since' to 'now', modulo 2^32.
    static quint32 Elapsed(qint32 since, qint32 now) { return quint32(now) - quint32(since); }
    // The clock of bots that were given none.
    static TickClock& System();

private:
    Source m_source;
};
