/*
 * Bounds the run time and memory growth of calls into script engines from one background thread.
 * Arm enters an engine in m_armed with its deadline and first look, Run sleeps until the earliest
 * such moment and interrupts an engine over its limit, and Disarm takes the entry out and tells
 * the caller why. The mutex guards m_armed, m_wakeAt and m_stopping, which the thread shares with
 * its callers.
 */
#include "ScriptWatchdog.h"

#include <QtQml/QJSEngine>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

// The thread may enter Run at once, so m_thread must stay the last member declared: the mutex, the
// condition and the table are built before it.
ScriptWatchdog::ScriptWatchdog()
    : m_thread([this] { Run(); })
{
}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so Run cannot miss it between testing the flag and going to sleep.
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

std::shared_ptr<ScriptWatchdog> ScriptWatchdog::Shared()
{
    // Only the event-loop thread makes plug-in objects, so no lock guards this.
    static std::weak_ptr<ScriptWatchdog> shared;
    std::shared_ptr<ScriptWatchdog> watchdog = shared.lock();
    if (!watchdog) {
        watchdog = std::make_shared<ScriptWatchdog>();
        shared = watchdog;
    }
    return watchdog;
}

std::size_t ScriptWatchdog::ResidentBytes()
{
    // The second field of statm: resident pages.
    const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[128] = {};
    const ssize_t read = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (read <= 0)
        return 0;
    char* end = nullptr;
    // Skips the first field: from "1200 300" this leaves end after 1200, and the next call reads
    // 300 pages, 1228800 bytes at 4096 a page.
    std::strtoull(text, &end, 10);
    const unsigned long long pages = std::strtoull(end, nullptr, 10);
    return std::size_t(pages) * std::size_t(::sysconf(_SC_PAGESIZE));
}

void ScriptWatchdog::Arm(QJSEngine* engine, std::chrono::milliseconds limit, std::size_t growth)
{
    const Clock::time_point now = Clock::now();
    const Clock::time_point deadline = now + limit;
    bool sooner = false;
    {
        const std::lock_guard lock(m_mutex);
        m_armed.insert(engine, Watch{deadline, now + PollInterval, growth, 0, Stop::None});
        sooner = std::min(deadline, now + PollInterval) < m_wakeAt;
    }
    // The thread sleeps until its earliest moment; it needs waking only for an earlier one.
    if (sooner)
        m_wake.notify_one();
}

ScriptWatchdog::Stop ScriptWatchdog::Disarm(QJSEngine* engine)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_armed.constFind(engine);
    if (found == m_armed.cend())
        return Stop::None;
    const Stop stop = found->stop;
    m_armed.erase(found);
    return stop;
}

void ScriptWatchdog::Forget(QJSEngine* engine)
{
    const std::lock_guard lock(m_mutex);
    m_armed.remove(engine);
}

void ScriptWatchdog::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const Clock::time_point now = Clock::now();
        m_wakeAt = Clock::time_point::max();
        std::size_t resident = 0;
        for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
            // Keeps the first reason until Disarm collects it, and asks for no further wake-up.
            if (it->stop != Stop::None)
                continue;
            if (it->deadline <= now) {
                it->stop = Stop::Time;
            } else if (it->lookAt <= now) {
                // Read once per pass, and only for a call that has run a while.
                if (resident == 0)
                    resident = ResidentBytes();
                // With a growth of 50 MB, a first look at 200 MB sets the baseline and a later one
                // above 250 MB stops the call. A failed read gives 0, which sets no baseline and
                // stops nothing.
                if (it->baseline == 0)
                    it->baseline = resident;
                else if (resident > it->baseline + it->growth)
                    it->stop = Stop::Memory;
                it->lookAt = now + PollInterval;
            }
            if (it->stop != Stop::None) {
                // Under the lock, so Disarm either sees the stop or the engine is never touched.
                it.key()->setInterrupted(true);
                continue;
            }
            m_wakeAt = std::min({m_wakeAt, it->deadline, it->lookAt});
        }
        if (m_wakeAt == Clock::time_point::max())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, m_wakeAt);
    }
}
