#pragma once
// How often one script's faults are reported: a handler that fails on every chat line, or a
// timer that throws every millisecond, would otherwise fill the log and the status line. At
// most Burst reports in a Window go through; the rest are counted, and the next report that
// goes through says how many were left out.

#include <QtCore/QtGlobal>

#include <functional>

class ReportThrottle {
public:
    static constexpr int Burst = 5;
    static constexpr qint64 Window = 60000;
    // Milliseconds of a monotonic clock; tests give their own.
    using Clock = std::function<qint64()>;

    explicit ReportThrottle(Clock clock = {});

    // True when a report may go through now; else it is counted as left out.
    bool Allow();
    // The reports left out since the last one that went through; the count starts over.
    int TakeLeftOut();

private:
    Clock m_clock;
    qint64 m_windowStart = 0;
    int m_inWindow = 0;
    int m_leftOut = 0;
    bool m_started = false;
};
