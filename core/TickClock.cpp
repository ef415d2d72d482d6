#include "TickClock.h"

#include "ClockTimer.h"

#include <time.h>

qint32 TickClock::SystemTick()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const quint64 ms = quint64(ts.tv_sec) * 1000u + quint64(ts.tv_nsec) / 1000000u;
    return qint32(quint32(ms));
}

TickClock& TickClock::System()
{
    static TickClock clock;
    return clock;
}

void TickClock::fireDue()
{
    // A timer fired here may start, stop or delete others: each one is looked up again.
    const QList<ClockTimer*> started = m_timers;
    for (ClockTimer* timer : started)
        if (m_timers.contains(timer))
            timer->check();
}

void TickClock::watch(ClockTimer* timer)
{
    if (!m_timers.contains(timer))
        m_timers.append(timer);
}

void TickClock::unwatch(ClockTimer* timer)
{
    m_timers.removeOne(timer);
}
