#include "TickClock.h"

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
