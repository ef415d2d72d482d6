// Following Profiles/ beside many profiles: the CPU one changed profile costs the bot list
// beside 10 to 10,000 followed ones (the same at every count when a change costs nothing per
// profile), 10,000 profiles saved at once, then removed, taken up in one go, and the window's
// look at which of 10,000 profiles another process runs.

#include "BenchApplication.h"
#include "Bots.h"
#include "clsBot.h"

#include <QtCore/QEventLoop>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>

namespace {

void WriteProfile(const QString& home, int i)
{
    QFile file(QStringLiteral("%1/Profiles/bot%2.ini").arg(home).arg(i, 5, 10, QLatin1Char('0')));
    if (file.open(QIODevice::WriteOnly))
        file.write("[Login]\r\nUsername=Bot\r\n");
}

// Runs the event loop until done holds, blocked between looks ten milliseconds apart, so the
// wait itself costs next to no CPU; false after a minute without it.
bool RunUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    look.start(10);
    if (!done())
        loop.exec();
    return done();
}

double ProcessCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A home of state.range(0) profiles, loaded into bots.
bool LoadProfiles(benchmark::State& state, const QTemporaryDir& home, Bots& bots)
{
    EnsureApplication();
    QDir(home.path()).mkpath(QStringLiteral("Profiles"));
    for (int i = 0; i < state.range(0); ++i)
        WriteProfile(home.path(), i);
    return bots.Load(home.path());
}

void OneChangeBesideFollowedProfiles(benchmark::State& state)
{
    QTemporaryDir home;
    Bots bots;
    if (!LoadProfiles(state, home, bots) || !bots.FollowProfiles()) {
        state.SkipWithError("cannot follow the folder");
        return;
    }
    int changes = 0;
    QObject::connect(&bots, &Bots::profileChanged, [&] { ++changes; });
    double cpu = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        const int seen = changes;
        WriteProfile(home.path(), 0);
        if (!RunUntil([&] { return changes > seen; }))
            state.SkipWithError("the change never arrived");
        cpu += ProcessCpuSeconds() - before;
    }
    state.counters["cpu_us_per_change"] = cpu / double(state.iterations()) * 1e6;
}
BENCHMARK(OneChangeBesideFollowedProfiles)->Arg(10)->Arg(1000)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);

void ProfilesArriveThenGo(benchmark::State& state)
{
    EnsureApplication();
    const int count = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir home;
        Bots bots;
        if (!bots.Load(home.path()) || !bots.FollowProfiles()) {
            state.SkipWithError("cannot follow the folder");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        double cpu = ProcessCpuSeconds();
        for (int i = 0; i < count; ++i)
            WriteProfile(home.path(), i);
        if (!RunUntil([&] { return bots.count() == count; }))
            state.SkipWithError("not every profile was taken up");
        state.counters["arrive_ms"] = double(clock.restart());
        state.counters["arrive_cpu_ms"] = (ProcessCpuSeconds() - cpu) * 1e3;
        cpu = ProcessCpuSeconds();
        for (int i = 0; i < count; ++i)
            QFile::remove(QStringLiteral("%1/Profiles/bot%2.ini").arg(home.path()).arg(i, 5, 10, QLatin1Char('0')));
        if (!RunUntil([&] { return bots.count() == 0; }))
            state.SkipWithError("not every profile went");
        state.counters["go_ms"] = double(clock.elapsed());
        state.counters["go_cpu_ms"] = (ProcessCpuSeconds() - cpu) * 1e3;
    }
}
BENCHMARK(ProfilesArriveThenGo)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void ProbeWhichProfilesRunElsewhere(benchmark::State& state)
{
    QTemporaryDir home;
    Bots bots;
    if (!LoadProfiles(state, home, bots)) {
        state.SkipWithError("cannot load the profiles");
        return;
    }
    for (auto _ : state) {
        int elsewhere = 0;
        for (const clsBot* bot : bots.all())
            elsewhere += bot->HeldElsewhere();
        benchmark::DoNotOptimize(elsewhere);
    }
}
BENCHMARK(ProbeWhichProfilesRunElsewhere)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
