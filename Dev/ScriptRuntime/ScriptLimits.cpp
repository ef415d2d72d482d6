/*
 * Turns the profile's text settings into numeric bounds and recognises their key names. Read
 * passes each key through Value, which takes the default or clamps, so each bound is positive and
 * fits an int. IsLimit goes by the Keys table alone, so a new bound needs an entry there as well
 * as a line in Read.
 */
#include "ScriptLimits.h"

#include <algorithm>
#include <limits>

namespace {

constexpr ScriptLimits::Key Keys[] = {ScriptLimits::TimeLimitKey, ScriptLimits::HeapLimitKey, ScriptLimits::FileLimitKey,
                                      ScriptLimits::TimerLimitKey, ScriptLimits::LogLimitKey};

// The value in bytes (or its own unit), clamped so that no product overflows.
qint64 Value(const ScriptLimits::Key& key, const std::function<QString(const QString&)>& setting)
{
    bool ok = false;
    const qint64 value = setting(QLatin1String(key.name)).trimmed().toLongLong(&ok);
    // For HeapLimit the unit is 1048576, so most is 2047, and a setting of 5000 gives 2047
    // megabytes.
    const qint64 most = std::numeric_limits<int>::max() / key.unit;
    return ok && value > 0 ? std::min(value, most) * key.unit : key.fallback * key.unit;
}

} // namespace

ScriptLimits ScriptLimits::Read(const std::function<QString(const QString&)>& setting)
{
    ScriptLimits limits;
    limits.time = std::chrono::milliseconds(Value(TimeLimitKey, setting));
    limits.heapBytes = std::size_t(Value(HeapLimitKey, setting));
    limits.fileBytes = Value(FileLimitKey, setting);
    limits.timers = int(Value(TimerLimitKey, setting));
    limits.logBytes = Value(LogLimitKey, setting);
    return limits;
}

bool ScriptLimits::IsLimit(const QString& key)
{
    // The profile trims blanks around a key and ignores its case.
    const QString name = key.trimmed();
    return std::any_of(std::begin(Keys), std::end(Keys),
                       [&](const Key& limit) { return name.compare(QLatin1String(limit.name), Qt::CaseInsensitive) == 0; });
}
