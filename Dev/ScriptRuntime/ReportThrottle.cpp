/*
 * Limits reports by counting them in a window that opens with the first call after the last one
 * ran out.
 */
#include "ReportThrottle.h"

#include <chrono>
#include <utility>

ReportThrottle::ReportThrottle(Clock clock)
    : m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] {
            using namespace std::chrono;
            return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
    }
}

bool ReportThrottle::Allow()
{
    const qint64 now = m_clock();
    // After a window opened at 0 ms, a sixth call at 59999 is refused; one at 60000 opens the
    // next.
    if (!m_started || now - m_windowStart >= Window) {
        m_started = true;
        m_windowStart = now;
        m_inWindow = 0;
    }
    if (m_inWindow < Burst) {
        ++m_inWindow;
        return true;
    }
    ++m_leftOut;
    return false;
}

int ReportThrottle::TakeLeftOut()
{
    return std::exchange(m_leftOut, 0);
}
