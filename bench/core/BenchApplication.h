#pragma once
// The application object the bot list and the bots need, made once by the first benchmark
// that asks for it.

#include <QtCore/QCoreApplication>

inline void EnsureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "bench_core";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}
