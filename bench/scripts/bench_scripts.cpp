// The scripts plug-in under load, headless as the runner has it: OnUserTalk through a handler
// that matches a command and answers on one bot; loading a script (a new engine and the
// commands example); the resident memory the plug-in costs per bot with 1,000 bots, each
// with an engine of its own; and the memory per bot when every script fills its heap limit.

#include "Bots.h"
#include "clsBot.h"
#include "clsScripts.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

const QByteArray CommandScript = R"JS(
var commands = {
    "!ping": function (username) { bot.send(username + ": pong"); },
    "!time": function (username) { bot.send(username + ": the time is " + new Date().toTimeString()); }
};
function OnUserTalk(username, ping, flags, message) {
    var command = commands[message.split(" ")[0]];
    if (command)
        command(username);
}
)JS";

double ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE));
}

// A home folder with count profiles b1..bN and the script as default.js.
struct Home {
    QTemporaryDir dir;
    // settings: more lines for each profile, after its [Login] section.
    Home(int count, const QByteArray& script, const QByteArray& settings = {})
    {
        QDir(dir.path()).mkpath(QStringLiteral("Profiles"));
        QDir(dir.path()).mkpath(QStringLiteral("Scripts"));
        write(QStringLiteral("Scripts/default.js"), script);
        for (int i = 1; i <= count; ++i)
            write(QStringLiteral("Profiles/b%1.ini").arg(i), "[Login]\r\nUsername=b" + QByteArray::number(i) + "\r\n" + settings);
    }
    void write(const QString& name, const QByteArray& text)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
};

// Every event answers: the answer goes through SendText, which writes nothing without a
// connection, so the figure is the plug-in's and the script's alone.
void OnUserTalkCommand(benchmark::State& state)
{
    Home home(1, CommandScript);
    Bots bots;
    if (!bots.Load(home.dir.path()))
        qFatal("no bots");
    clsBot& bot = *bots.bot(1);
    bot.Info().Online = true;
    clsScripts plugin;
    bot.AttachInterface(&plugin, QStringLiteral("Scripts"));
    if (plugin.ScriptName().isEmpty())
        qFatal("the script did not load: %s", qPrintable(bot.StatusText()));
    for (auto _ : state) {
        QByteArray user = "someone";
        QByteArray message = "!ping please";
        qint32 ping = 20;
        qint32 flags = 0;
        plugin.OnUserTalk(user, ping, flags, message);
    }
    state.SetItemsProcessed(state.iterations());
    bot.Cleanup();
}
BENCHMARK(OnUserTalkCommand)->Unit(benchmark::kMicrosecond);

// Attaching to a bot: a new engine, the prelude and the commands example evaluated.
void ScriptLoad(benchmark::State& state)
{
    QFile example(QStringLiteral(TAVRIX_SCRIPTS_EXAMPLES "/commands.js"));
    if (!example.open(QIODevice::ReadOnly))
        qFatal("no example");
    Home home(1, example.readAll());
    Bots bots;
    if (!bots.Load(home.dir.path()))
        qFatal("no bots");
    clsBot& bot = *bots.bot(1);
    for (auto _ : state) {
        clsScripts plugin;
        bot.AttachInterface(&plugin, QStringLiteral("Scripts"));
        state.PauseTiming();
        if (plugin.ScriptName().isEmpty())
            qFatal("the script did not load: %s", qPrintable(bot.StatusText()));
        bot.Cleanup();
        state.ResumeTiming();
    }
}
BENCHMARK(ScriptLoad)->Unit(benchmark::kMillisecond);

// Resident memory per bot of the plug-in attached to 1,000 bots, beyond the bots themselves.
void ThousandBots(benchmark::State& state)
{
    constexpr int Count = 1000;
    for (auto _ : state) {
        Home home(Count, CommandScript);
        Bots bots;
        if (!bots.Load(home.dir.path()))
            qFatal("no bots");
        std::vector<std::unique_ptr<clsScripts>> plugins;
        const double before = ResidentBytes();
        QElapsedTimer timer;
        timer.start();
        for (int i = 1; i <= Count; ++i) {
            plugins.push_back(std::make_unique<clsScripts>());
            bots.bot(qint16(i))->AttachInterface(plugins.back().get(), QStringLiteral("Scripts"));
        }
        state.counters["attach_ms_per_bot"] = double(timer.elapsed()) / Count;
        state.counters["resident_MB_per_bot"] = (ResidentBytes() - before) / Count / (1024.0 * 1024.0);
        for (int i = 1; i <= Count; ++i)
            bots.bot(qint16(i))->Cleanup();
    }
}
BENCHMARK(ThousandBots)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident memory per bot when every script holds just under the default heap limit (8 MB of
// arrays): what the default costs at worst, to size it for 1,000 bots on one machine.
void BotsAtTheHeapLimit(benchmark::State& state)
{
    constexpr int Count = 50;
    const QByteArray script = "var kept = [];\nfor (var i = 0; i < 60; ++i) kept.push(new Array(16000).fill(i));\n";
    for (auto _ : state) {
        // Filling the heap takes longer than the default time limit on a busy machine.
        Home home(Count, script, "[Scripts]\r\nTimeLimit=10000\r\n");
        Bots bots;
        if (!bots.Load(home.dir.path()))
            qFatal("no bots");
        std::vector<std::unique_ptr<clsScripts>> plugins;
        const double before = ResidentBytes();
        for (int i = 1; i <= Count; ++i) {
            plugins.push_back(std::make_unique<clsScripts>());
            bots.bot(qint16(i))->AttachInterface(plugins.back().get(), QStringLiteral("Scripts"));
            if (plugins.back()->ScriptName().isEmpty())
                qFatal("the script did not load: %s", qPrintable(bots.bot(qint16(i))->StatusText()));
        }
        state.counters["resident_MB_per_bot"] = (ResidentBytes() - before) / Count / (1024.0 * 1024.0);
        for (int i = 1; i <= Count; ++i)
            bots.bot(qint16(i))->Cleanup();
    }
}
BENCHMARK(BotsAtTheHeapLimit)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
