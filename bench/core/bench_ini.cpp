// Reading one key of a profile the size the bots use, as every settings property does at
// each use: the cost of the file access beside the cost of finding the key.

#include "modIniHandling.h"

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

void ReadIniKey(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/bot.ini");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)
        || f.write("[Login]\r\nUsername=scale1\r\nPassword=secret\r\nServer=127.10.0.2\r\nClient=STAR\r\n"
                   "Channel=Scale\r\nCdkey=1234567890123\r\n[Options]\r\nUdp=0\r\nSendPing=0\r\n") < 0) {
        state.SkipWithError("cannot write the profile");
        return;
    }
    f.close();
    const QByteArray key = state.range(0) == 0 ? QByteArrayLiteral("Username") : QByteArrayLiteral("Cdkey");
    for (auto _ : state)
        benchmark::DoNotOptimize(modIniHandling::ReadIni(file, "Login", key));
}
// The first key of the section and the last one.
BENCHMARK(ReadIniKey)->Arg(0)->Arg(1);

} // namespace
