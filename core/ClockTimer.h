#pragma once
// A single-shot timer measured on a TickClock: it fires once the clock has moved on by the
// delay, so a sped-up clock shortens it and a test's clock fires it when the test says so.

#include "TickClock.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

class ClockTimer final : public QObject {
    Q_OBJECT

public:
    explicit ClockTimer(QObject* parent = nullptr);
    ~ClockTimer() override;

    void setClock(TickClock* clock);
    // Fires once, delay milliseconds of the clock from now; a running timer starts over.
    void start(quint32 delay);
    void stop();
    bool isActive() const { return m_active; }
    // Milliseconds of the clock left until it fires; 0 when it is not running.
    quint32 remaining() const;

signals:
    void timeout();

private:
    friend class TickClock;
    // Fires when the time has come, or waits on the system's timer for the rest.
    void check();
    void waitFor(quint32 clockMs);

    TickClock* m_clock = &TickClock::System();
    QTimer m_wait;
    qint32 m_start = 0;
    quint32 m_delay = 0;
    bool m_active = false;
};
