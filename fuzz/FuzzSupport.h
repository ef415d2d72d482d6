#pragma once
// What several fuzz targets share: the one application object, and a failed property that
// stops the run with both sides printed, so libFuzzer keeps the input as a crash.

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

namespace FuzzSupport {

// Creates the QCoreApplication the sockets, timers and library loader need.
void EnsureApplication();

// Lets posted events (zero-length timers, queued calls, deferred deletes) run.
void ProcessEvents();

[[noreturn]] void Fail(const char* property, const QString& expected, const QString& actual);
inline void Check(bool ok, const char* property, const QString& expected = {}, const QString& actual = {})
{
    if (!ok)
        Fail(property, expected, actual);
}

QString Hex(const QByteArray& bytes);

} // namespace FuzzSupport
