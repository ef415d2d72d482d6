#pragma once
// The millisecond tick count every bot reads: a monotonic count taken as a signed 32-bit
// number, so elapsed times are differences modulo 2^32. Tests put their own source in.

#include <QtCore/QList>
#include <QtCore/QtGlobal>

#include <functional>

class ClockTimer;

class TickClock {
public:
    using Source = std::function<qint32()>;

    qint32 now() const { return m_source ? m_source() : qint32(quint32(SystemTick()) * quint32(m_speed)); }
    // A source of the test's own: the clock then moves only when the test moves it, and its
    // timers fire only through fireDue.
    void setSource(Source source) { m_source = std::move(source); }
    bool manual() const { return bool(m_source); }
    // The system's count, run this many times faster (a developer switch for soak runs).
    void setSpeed(int speed) { m_speed = qMax(1, speed); }
    int speed() const { return m_speed; }
    // Fires the timers of a manual clock whose time has come, in the order they were started.
    void fireDue();

    static qint32 SystemTick();
    // Milliseconds from 'since' to 'now', modulo 2^32.
    static quint32 Elapsed(qint32 since, qint32 now) { return quint32(now) - quint32(since); }
    // The clock of bots that were given none.
    static TickClock& System();

private:
    friend class ClockTimer;
    void watch(ClockTimer* timer);
    void unwatch(ClockTimer* timer);

    Source m_source;
    int m_speed = 1;
    QList<ClockTimer*> m_timers;
};
