#include "ScriptWatchdog.h"

#include <QtQml/QJSEngine>

ScriptWatchdog::ScriptWatchdog()
    : m_thread([this] { Run(); })
{
}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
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

void ScriptWatchdog::Arm(QJSEngine* engine, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    bool sooner = false;
    {
        const std::lock_guard lock(m_mutex);
        m_armed.insert(engine, Watch{deadline, false});
        sooner = deadline < m_wakeAt;
    }
    // The thread sleeps until its earliest deadline; it needs waking only for an earlier one.
    if (sooner)
        m_wake.notify_one();
}

bool ScriptWatchdog::Disarm(QJSEngine* engine)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_armed.constFind(engine);
    if (found == m_armed.cend())
        return false;
    const bool fired = found->fired;
    m_armed.erase(found);
    return fired;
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
        for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
            if (it->fired)
                continue;
            if (it->deadline <= now) {
                // Under the lock, so Disarm either sees the flag or the engine is never touched.
                it.key()->setInterrupted(true);
                it->fired = true;
            } else if (it->deadline < m_wakeAt) {
                m_wakeAt = it->deadline;
            }
        }
        if (m_wakeAt == Clock::time_point::max())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, m_wakeAt);
    }
}
