// The channel's member list under a storm: 100,000 joins, then 100,000 leaves in the order
// they came (each leave finds the oldest member), through the bot's dispatch of chat events
// (cache file included) and on the member list alone; the slowest single event of each.

#include "BenchApplication.h"
#include "ChannelUsers.h"
#include "Eid.h"
#include "Sid.h"
#include "clsBot.h"
#include "clsPacketWriter.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <time.h>

#include <algorithm>

namespace {

constexpr int Members = 100000;

QByteArray Name(int i) { return "Member#" + QByteArray::number(i); }

QByteArray ChatEvent(qint32 id, const QByteArray& user, const QByteArray& text)
{
    clsPacketWriter w;
    w.InsertInt32(id).InsertInt32(0).InsertInt32(20).InsertInt32(0).InsertInt32(0).InsertInt32(0);
    w.InsertCString(user).InsertCString(text);
    return w.buffer;
}

qint64 ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Runs one event per member and reports the total and the slowest one under a prefix, by the
// wall clock and by the thread's CPU time (on a shared machine the wall clock also counts the
// time the thread was not running).
template <typename Event>
void Timed(benchmark::State& state, const char* prefix, Event&& event)
{
    qint64 longest = 0, longestCpu = 0;
    QElapsedTimer total, one;
    const qint64 cpuStart = ThreadCpuNs();
    total.start();
    for (int i = 0; i < Members; ++i) {
        const qint64 cpuBefore = ThreadCpuNs();
        one.start();
        event(i);
        longest = std::max(longest, one.nsecsElapsed());
        longestCpu = std::max(longestCpu, ThreadCpuNs() - cpuBefore);
    }
    const std::string name(prefix);
    state.counters[name + "_s"] = double(total.nsecsElapsed()) / 1e9;
    state.counters[name + "_cpu_s"] = double(ThreadCpuNs() - cpuStart) / 1e9;
    state.counters[name + "_longest_ms"] = double(longest) / 1e6;
    state.counters[name + "_longest_cpu_ms"] = double(longestCpu) / 1e6;
}

void MemberListJoinsThenLeaves(benchmark::State& state)
{
    for (auto _ : state) {
        ChannelUsers users;
        Timed(state, "joins", [&](int i) { users.Append({Name(i), 0, 20, "PX3W 0 0"}); });
        Timed(state, "leaves", [&](int i) { users.RemoveFirst(Name(i)); });
        benchmark::DoNotOptimize(users.size());
    }
}
BENCHMARK(MemberListJoinsThenLeaves)->Iterations(1)->Unit(benchmark::kMillisecond);

void BotJoinsThenLeaves(benchmark::State& state)
{
    EnsureApplication();
    for (auto _ : state) {
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("Cache"));
        clsBot bot;
        bot.setHome(home.path());
        bot.setProfile(QStringLiteral("storm"));
        bot.ReceivePacket(Sid::ChatEvent, ChatEvent(Eid::Channel, QByteArray(), "Storm"));
        Timed(state, "joins", [&](int i) { bot.ReceivePacket(Sid::ChatEvent, ChatEvent(Eid::Join, Name(i), "PX3W 0 0")); });
        Timed(state, "leaves", [&](int i) { bot.ReceivePacket(Sid::ChatEvent, ChatEvent(Eid::Leave, Name(i), QByteArray())); });
        state.counters["left_over"] = double(bot.Users().size());
    }
}
BENCHMARK(BotJoinsThenLeaves)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
