#include "EpollEventDispatcher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEventBatch = 256;
constexpr quint32 kMasks[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};
// What each notifier hears: errors and hang-ups wake readers and writers, as with poll.
constexpr quint32 kHeard[3] = {EPOLLIN | EPOLLHUP | EPOLLERR, EPOLLOUT | EPOLLERR | EPOLLHUP, EPOLLPRI};

qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr qint64 msToNs(qint64 ms)
{
    return ms * 1000000;
}

// Milliseconds until a deadline, rounded up so that a wait never ends before it.
int msUntil(qint64 deadline, qint64 now)
{
    return deadline <= now ? 0 : int(qMin<qint64>((deadline - now + 999999) / 1000000, INT_MAX));
}

void activate(QSocketNotifier* notifier)
{
    QEvent event(QEvent::SockAct);
    QCoreApplication::sendEvent(notifier, &event);
}

} // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent)
    , m_epoll(epoll_create1(EPOLL_CLOEXEC))
    , m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = quint64(-1);
    if (m_epoll >= 0 && m_wake >= 0 && epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event) != 0) {
        ::close(m_wake);
        m_wake = -1;
    }
}

EpollEventDispatcher::~EpollEventDispatcher()
{
    for (int fd : {m_epoll, m_wake})
        if (fd >= 0)
            ::close(fd);
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    m_interrupted = false;
    emit awake();
    QCoreApplication::sendPostedEvents();

    const bool mayWait = (flags & QEventLoop::WaitForMoreEvents) && !m_interrupted;
    if (mayWait)
        emit aboutToBlock();
    epoll_event events[kEventBatch];
    const int ready = wait(events, kEventBatch, flags, mayWait);

    bool handled = false;
    if (!(flags & QEventLoop::X11ExcludeTimers))
        handled = activateTimers() || handled;
    if (!(flags & QEventLoop::ExcludeSocketNotifiers)) {
        handled = activateSockets(events, ready) || handled;
        handled = activateAlwaysReady() || handled;
    }
    return handled;
}

int EpollEventDispatcher::wait(epoll_event* events, int capacity, QEventLoop::ProcessEventsFlags flags, bool mayWait)
{
    const int timeout = waitMilliseconds(mayWait);
    if (flags & QEventLoop::ExcludeSocketNotifiers) {
        // Ready sockets would end every wait at once: only wake-ups and timers count now.
        pollfd wake{m_wake, POLLIN, 0};
        if (::poll(&wake, 1, timeout) > 0)
            drainWakeUps();
        return 0;
    }
    const int ready = epoll_wait(m_epoll, events, capacity, timeout);
    return ready < 0 ? 0 : ready;
}

int EpollEventDispatcher::waitMilliseconds(bool mayWait) const
{
    if (!mayWait || m_alwaysReady > 0)
        return 0;
    if (m_queue.empty())
        return -1;
    return msUntil(m_queue.begin()->first, nowNs());
}

void EpollEventDispatcher::drainWakeUps()
{
    eventfd_t count;
    [[maybe_unused]] const int n = eventfd_read(m_wake, &count);
    // Cleared after reading: a wake-up between the two finds its event sent at the next pass.
    m_woken = false;
}

bool EpollEventDispatcher::activateSockets(const epoll_event* events, int count)
{
    bool handled = false;
    for (int i = 0; i < count; ++i) {
        const quint64 data = events[i].data.u64;
        if (data == quint64(-1)) {
            drainWakeUps();
            continue;
        }
        const int fd = int(quint32(data));
        // Each notifier is looked up afresh: an earlier one may have removed or replaced it.
        for (int type = 0; type < 3; ++type) {
            const auto it = m_watched.constFind(fd);
            if (it == m_watched.constEnd() || it->serial != quint32(data >> 32))
                break;
            if ((events[i].events & kHeard[type]) && it->notifiers[type]) {
                activate(it->notifiers[type]);
                handled = true;
            }
        }
    }
    return handled;
}

bool EpollEventDispatcher::activateAlwaysReady()
{
    if (m_alwaysReady == 0)
        return false;
    std::vector<QSocketNotifier*> ready;
    for (const Watched& watched : std::as_const(m_watched))
        if (watched.alwaysReady)
            for (QSocketNotifier* notifier : watched.notifiers)
                if (notifier)
                    ready.push_back(notifier);
    for (QSocketNotifier* notifier : ready) {
        const auto it = m_watched.constFind(int(notifier->socket()));
        if (it != m_watched.constEnd() && it->notifiers[int(notifier->type())] == notifier)
            activate(notifier);
    }
    return !ready.empty();
}

bool EpollEventDispatcher::activateTimers()
{
    const qint64 now = nowNs();
    // Every due timer fires once per pass, even one whose next deadline has passed already,
    // so that a zero-interval timer cannot keep the loop from everything else.
    std::vector<int> due;
    for (auto it = m_queue.begin(); it != m_queue.end() && it->first <= now; ++it)
        due.push_back(it->second);
    for (int timerId : due) {
        const auto found = m_timers.find(timerId);
        if (found == m_timers.end() || found->first.deadline > now)
            continue;
        Timer& timer = found->first;
        m_queue.erase(found->second);
        timer.deadline += msToNs(timer.interval);
        if (timer.deadline < now)
            timer.deadline = now + msToNs(timer.interval);
        found->second = m_queue.emplace(timer.deadline, timerId);
        QTimerEvent event(timerId);
        QCoreApplication::sendEvent(timer.object, &event);
    }
    return !due.empty();
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    Watched& watched = m_watched[fd];
    watched.notifiers[int(notifier->type())] = notifier;
    updateWatch(fd, watched);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    const auto it = m_watched.find(fd);
    if (it == m_watched.end() || it->notifiers[int(notifier->type())] != notifier)
        return;
    it->notifiers[int(notifier->type())] = nullptr;
    updateWatch(fd, *it);
}

void EpollEventDispatcher::updateWatch(int fd, Watched& watched)
{
    quint32 mask = 0;
    for (int type = 0; type < 3; ++type)
        if (watched.notifiers[type])
            mask |= kMasks[type];
    if (mask == 0) {
        if (watched.inEpoll)
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        m_alwaysReady -= watched.alwaysReady ? 1 : 0;
        m_watched.remove(fd);
        return;
    }
    if (watched.alwaysReady)
        return;
    if (!watched.inEpoll)
        watched.serial = ++m_nextSerial;
    epoll_event event{};
    event.events = mask;
    event.data.u64 = quint64(watched.serial) << 32 | quint32(fd);
    int result = epoll_ctl(m_epoll, watched.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event);
    // A descriptor closed while watched leaves the set by itself; its number may come back.
    if (result != 0 && watched.inEpoll && errno == ENOENT)
        result = epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    if (result == 0) {
        watched.inEpoll = true;
    } else if (errno == EPERM) {
        watched.alwaysReady = true;
        ++m_alwaysReady;
    } else {
        qWarning("EpollEventDispatcher: cannot watch descriptor %d: %s", fd, strerror(errno));
    }
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object)
{
    const Timer timer{interval, timerType, object, nowNs() + msToNs(interval)};
    m_timers.insert(timerId, {timer, m_queue.emplace(timer.deadline, timerId)});
}

bool EpollEventDispatcher::unregisterTimer(int timerId)
{
    const auto found = m_timers.find(timerId);
    if (found == m_timers.end())
        return false;
    m_queue.erase(found->second);
    m_timers.erase(found);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object)
{
    bool any = false;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->first.object == object) {
            m_queue.erase(it->second);
            it = m_timers.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject* object) const
{
    QList<TimerInfo> timers;
    for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it)
        if (it->first.object == object)
            timers.append(TimerInfo(it.key(), int(it->first.interval), it->first.type));
    return timers;
}

int EpollEventDispatcher::remainingTime(int timerId)
{
    const auto found = m_timers.constFind(timerId);
    return found == m_timers.constEnd() ? -1 : msUntil(found->first.deadline, nowNs());
}

void EpollEventDispatcher::wakeUp()
{
    if (!m_woken.exchange(true))
        eventfd_write(m_wake, 1);
}

void EpollEventDispatcher::interrupt()
{
    m_interrupted = true;
    wakeUp();
}
