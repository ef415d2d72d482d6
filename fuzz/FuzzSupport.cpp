#include "FuzzSupport.h"

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tavrix-fuzz";
    static char* argv[] = {name, nullptr};
    // The library loader looks beside the executable, which is where the build puts it.
    new QCoreApplication(argc, argv);
}

void ProcessEvents()
{
    // The rigs use no sockets or system timers, so posted events are all there is to run;
    // asking the system for more would cost a call per run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Fail(const char* property, const QString& expected, const QString& actual)
{
    std::fprintf(stderr, "Property broken: %s\n  expected: %s\n  actual:   %s\n", property,
                 qPrintable(expected), qPrintable(actual));
    std::abort();
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace FuzzSupport
