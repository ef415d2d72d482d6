#pragma once
// One thread for every script engine of the process: it interrupts an engine whose handler
// has run past its deadline. An engine is armed around each call into its script and
// disarmed when the call returns.

#include <QtCore/QHash>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class QJSEngine;

class ScriptWatchdog {
public:
    using Clock = std::chrono::steady_clock;

    ScriptWatchdog();
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // The process's watchdog while anyone holds it: a thread per bot would not scale.
    static std::shared_ptr<ScriptWatchdog> Shared();

    // From now until Disarm, the engine is interrupted once limit has passed.
    void Arm(QJSEngine* engine, std::chrono::milliseconds limit);
    // True when the engine was interrupted since Arm; after this call it no longer will be.
    bool Disarm(QJSEngine* engine);
    // Forgets the engine, which is about to be deleted.
    void Forget(QJSEngine* engine);

private:
    struct Watch {
        Clock::time_point deadline;
        bool fired = false;
    };

    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QHash<QJSEngine*, Watch> m_armed;
    Clock::time_point m_wakeAt = Clock::time_point::max();
    bool m_stopping = false;
    std::thread m_thread;
};
