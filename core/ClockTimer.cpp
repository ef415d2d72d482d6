#include "ClockTimer.h"

ClockTimer::ClockTimer(QObject* parent)
    : QObject(parent)
{
    m_wait.setSingleShot(true);
    // The send queue's pace is measured against the server's own window: no coarse slack.
    m_wait.setTimerType(Qt::PreciseTimer);
    connect(&m_wait, &QTimer::timeout, this, &ClockTimer::check);
}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::setClock(TickClock* clock)
{
    stop();
    m_clock = clock ? clock : &TickClock::System();
}

void ClockTimer::start(quint32 delay)
{
    m_start = m_clock->now();
    m_delay = delay;
    m_active = true;
    if (m_clock->manual())
        m_clock->watch(this);
    else
        waitFor(delay);
}

void ClockTimer::stop()
{
    m_active = false;
    m_wait.stop();
    m_clock->unwatch(this);
}

quint32 ClockTimer::remaining() const
{
    if (!m_active)
        return 0;
    const quint32 elapsed = TickClock::Elapsed(m_start, m_clock->now());
    return elapsed >= m_delay ? 0 : m_delay - elapsed;
}

void ClockTimer::check()
{
    if (!m_active)
        return;
    const quint32 left = remaining();
    if (left == 0) {
        stop();
        emit timeout();
        return;
    }
    if (!m_clock->manual())
        waitFor(left);
}

void ClockTimer::waitFor(quint32 clockMs)
{
    // Never from inside start: the owner is not ready for the timeout before start returns.
    const auto speed = quint32(m_clock->speed());
    m_wait.start(int((clockMs + speed - 1) / speed));
}
