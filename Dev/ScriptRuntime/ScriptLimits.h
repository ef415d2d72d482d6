#pragma once
// The bounds one bot's script runs within, read from the profile's section "Scripts" when the
// script is loaded. A script may read them but never write them: it could otherwise lift its
// own bounds at the next load.

#include <QtCore/QString>

#include <chrono>
#include <cstddef>
#include <functional>

struct ScriptLimits {
    // The key, its unit and its default, as the profile and the README name them.
    struct Key {
        const char* name;
        qint64 fallback;
        qint64 unit;
    };
    static constexpr Key TimeLimitKey = {"TimeLimit", 200, 1};           // milliseconds per call
    static constexpr Key HeapLimitKey = {"HeapLimit", 8, 1024 * 1024};   // megabytes of script heap
    static constexpr Key FileLimitKey = {"FileLimit", 1024, 1024};       // kilobytes of script file
    static constexpr Key TimerLimitKey = {"TimerLimit", 100, 1};         // timers waiting at once
    static constexpr Key LogLimitKey = {"LogLimit", 10, 1024 * 1024};    // megabytes before the log rotates

    std::chrono::milliseconds time{TimeLimitKey.fallback};
    std::size_t heapBytes = std::size_t(HeapLimitKey.fallback * HeapLimitKey.unit);
    qint64 fileBytes = FileLimitKey.fallback * FileLimitKey.unit;
    int timers = int(TimerLimitKey.fallback);
    qint64 logBytes = LogLimitKey.fallback * LogLimitKey.unit;

    // Each key a positive whole number in its unit, else its default; setting reads one key.
    static ScriptLimits Read(const std::function<QString(const QString&)>& setting);
    // True for a key that names one of the bounds, however the profile would spell it.
    static bool IsLimit(const QString& key);
};
