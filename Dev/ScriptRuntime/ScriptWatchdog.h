#pragma once
// One thread for every script engine of the process: it interrupts an engine whose call has run
// past its deadline, or during which the process has grown by more than the call may take. An
// engine is armed around each call into its script and disarmed when the call returns.

#include <QtCore/QHash>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

class QJSEngine;

class ScriptWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    // Why an engine was interrupted.
    enum class Stop { None, Time, Memory };
    // How often the process's size is looked at while a call runs; a call that ends sooner is
    // never looked at.
    static constexpr std::chrono::milliseconds PollInterval{10};

    ScriptWatchdog();
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // The process's watchdog while anyone holds it: a thread per bot would not scale.
    static std::shared_ptr<ScriptWatchdog> Shared();

    // From now until Disarm, the engine is interrupted once limit has passed, or once the
    // process's resident memory has grown by more than growth bytes from its size at the
    // call's first look.
    void Arm(QJSEngine* engine, std::chrono::milliseconds limit, std::size_t growth);
    // Why the engine was interrupted since Arm, None when it was not; after this call it no
    // longer will be.
    Stop Disarm(QJSEngine* engine);
    // Forgets the engine, which is about to be deleted.
    void Forget(QJSEngine* engine);

    // The process's resident memory in bytes, 0 when it cannot be read.
    static std::size_t ResidentBytes();

private:
    struct Watch {
        Clock::time_point deadline;
        Clock::time_point lookAt;
        std::size_t growth = 0;
        std::size_t baseline = 0;
        Stop stop = Stop::None;
    };

    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QHash<QJSEngine*, Watch> m_armed;
    Clock::time_point m_wakeAt = Clock::time_point::max();
    bool m_stopping = false;
    std::thread m_thread;
};
