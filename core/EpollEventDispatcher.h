#pragma once
// An event dispatcher over Linux epoll for the headless runner: the cost of one socket event
// does not grow with the number of open sockets, where poll-based dispatchers hand the
// kernel, and walk, every socket on each pass of the loop. Timers sit in a queue ordered by
// deadline. Main thread only; Qt's sockets, timers and posted events work on it unchanged.

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QHash>

#include <atomic>
#include <map>
#include <utility>

class QSocketNotifier;
struct epoll_event;

class EpollEventDispatcher final : public QAbstractEventDispatcher {
    Q_OBJECT

public:
    explicit EpollEventDispatcher(QObject* parent = nullptr);
    ~EpollEventDispatcher() override;

    // False when the kernel refused the epoll set or the wake-up counter.
    bool isValid() const { return m_epoll >= 0 && m_wake >= 0; }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override;
    void interrupt() override;

private:
    struct Watched {
        QSocketNotifier* notifiers[3] = {};  // read, write, exception
        quint32 serial = 0;                  // tells a reused descriptor's events from its old ones
        bool inEpoll = false;
        bool alwaysReady = false;            // a regular file, which epoll refuses and poll calls ready
    };
    struct Timer {
        qint64 interval;
        Qt::TimerType type;
        QObject* object;
        qint64 deadline;  // milliseconds on the monotonic clock
    };
    using Queue = std::multimap<qint64, int>;  // deadline -> timer id

    void updateWatch(int fd, Watched& watched);
    bool activateTimers();
    bool activateSockets(const epoll_event* events, int count);
    bool activateAlwaysReady();
    int waitMilliseconds(bool mayWait) const;
    int wait(epoll_event* events, int capacity, QEventLoop::ProcessEventsFlags flags, bool mayWait);
    void drainWakeUps();

    int m_epoll = -1;
    int m_wake = -1;
    quint32 m_nextSerial = 0;
    int m_alwaysReady = 0;
    QHash<int, Watched> m_watched;
    QHash<int, std::pair<Timer, Queue::iterator>> m_timers;
    Queue m_queue;
    std::atomic<bool> m_woken = false;
    std::atomic<bool> m_interrupted = false;
};
