// Scale run: N bots in one headless process log on (legacy scheme, STAR) to a scripted
// loopback server of ours and enter a channel. Reports the time until all are in chat, the
// peak resident memory, the memory per bot beyond an empty process, and the CPU time used
// while every bot sits idle. With --http the runner serves its status page, and the CPU figures
// can be compared with a page open (--live: a reader of the page's update stream from the
// start; --browser: chromium showing the page, whose load time with every row is measured).

#include "Chromium.h"
#include "GameFiles.h"
#include "ProcStats.h"
#include "ScaleServer.h"
#include "TempHome.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtWebSockets/QWebSocket>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The headless process, its output counted line by line as it arrives.
struct Headless {
    QProcess process;
    QElapsedTimer clock;
    qint64 lastConnectingMs = -1;
    int inChat = 0;
    QByteArray pending;
    std::function<void()> progress;
    // The latest status text of every bot, to say where the bots stopped when not all arrive.
    QHash<QByteArray, QByteArray> lastStatus;

    bool start(const QString& program, const QString& home, const QStringList& extra = {})
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
        QObject::connect(&process, &QProcess::finished, [this] { notify(); });
        clock.start();
        process.start(program, QStringList {QStringLiteral("--home"), home} + extra);
        return process.waitForStarted();
    }
    void stop()
    {
        process.terminate();
        process.waitForFinished(10000);
    }
    bool running() const { return process.state() == QProcess::Running; }

private:
    void readOutput()
    {
        pending += process.readAllStandardOutput();
        qsizetype from = 0;
        qsizetype nl;
        while ((nl = pending.indexOf('\n', from)) >= 0) {
            const QByteArrayView line = QByteArrayView(pending).sliced(from, nl - from);
            const qsizetype colon = line.indexOf(": ");
            if (colon > 0)
                lastStatus.insert(line.first(colon).toByteArray(), line.sliced(colon + 2).toByteArray());
            if (line.contains(": #Scale (0x00000000)"))
                ++inChat;
            else if (line.contains(": Connecting.."))
                lastConnectingMs = clock.elapsed();
            from = nl + 1;
        }
        pending.remove(0, from);
        notify();
    }
    void notify()
    {
        if (progress)
            progress();
    }
};

// Runs the event loop until done() holds, the process ends or the time is up. The loop
// sleeps between events: polling would take a core from the bots and the server.
void runUntil(Headless& h, const std::function<bool()>& done, int milliseconds)
{
    QEventLoop loop;
    h.progress = [&] {
        if (done() || !h.running())
            loop.quit();
    };
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    if (!done() && h.running())
        loop.exec();
    h.progress = nullptr;
}

void pause(Headless& h, int milliseconds)
{
    runUntil(h, [] { return false; }, milliseconds);
}

// Resident memory of a headless process with no profiles at all.
qint64 baselineKb(const QString& program)
{
    TempHome empty;
    Headless h;
    if (!h.start(program, empty.path()))
        return -1;
    pause(h, 1000);
    const qint64 kb = ProcStats::statusKb(h.process.processId(), "VmRSS:");
    h.stop();
    return kb;
}

qint64 ownCpuMs()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// The most common last status texts of the bots, with how many bots stopped there.
void printStoppedAt(const QHash<QByteArray, QByteArray>& lastStatus)
{
    QHash<QByteArray, int> counts;
    for (const QByteArray& text : lastStatus)
        ++counts[text];
    QList<std::pair<int, QByteArray>> sorted;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    std::printf("last status lines:\n");
    for (const auto& [count, text] : sorted.first(qMin<qsizetype>(sorted.size(), 5)))
        std::printf("  %6d  %s\n", count, text.constData());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption botsOption(QStringLiteral("bots"), QStringLiteral("How many bots."), QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption headlessOption(QStringLiteral("headless"), QStringLiteral("The tavrix-headless program."), QStringLiteral("PATH"),
                                            QCoreApplication::applicationDirPath() + QStringLiteral("/tavrix-headless"));
    const QCommandLineOption httpOption(QStringLiteral("http"), QStringLiteral("Run the status server on this loopback port."), QStringLiteral("PORT"));
    const QCommandLineOption liveOption(QStringLiteral("live"), QStringLiteral("Read the page's live updates from the start."));
    const QCommandLineOption browserOption(QStringLiteral("browser"), QStringLiteral("Show the page in headless chromium from the start."));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"), QStringLiteral("With --browser: a PNG of the page once all are in chat."), QStringLiteral("FILE"));
    parser.addOption(botsOption);
    parser.addOption(headlessOption);
    parser.addOption(httpOption);
    parser.addOption(liveOption);
    parser.addOption(browserOption);
    parser.addOption(shotOption);
    parser.process(app);
    const int bots = parser.value(botsOption).toInt();
    const QString program = parser.value(headlessOption);

    ScaleServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "scale_run: no loopback address free for port 6112\n");
        return 1;
    }
    TempHome home;
    GameFiles::Install(home.path(), "STAR");
    for (int i = 0; i < bots; ++i) {
        TempHome::Settings login = {{"Username", QByteArray("scale") + QByteArray::number(i)}, {"Password", "secret"},
                                    {"Server", server.host().toLatin1()}, {"Client", "STAR"}, {"Channel", "Scale"}};
        login += GameFiles::KeySettings("STAR");
        home.addProfile(QStringLiteral("bot%1").arg(i, 4, 10, QLatin1Char('0')), login);
    }

    const qint64 baseline = baselineKb(program);
    const qint64 ownCpuBefore = ownCpuMs();
    Headless h;
    const QString port = parser.value(httpOption);
    if (!h.start(program, home.path(), port.isEmpty() ? QStringList() : QStringList {QStringLiteral("--http"), port}))
        return 1;
    const qint64 pid = h.process.processId();
    const QUrl page(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    // The page's reader, from the first status line on.
    QWebSocket live;
    qint64 liveMessages = 0;
    qint64 liveBytes = 0;
    QObject::connect(&live, &QWebSocket::binaryMessageReceived, [&](const QByteArray& text) {
        ++liveMessages;
        liveBytes += text.size();
    });
    Chromium browser;
    if (!port.isEmpty()) {
        // The runner listens once it has started every bot's connection: ask until it answers.
        const QUrl liveUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(port));
        QObject::connect(&live, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&] { QTimer::singleShot(100, [&] { live.open(liveUrl); }); });
        live.open(liveUrl);
        runUntil(h, [&] { return live.state() == QAbstractSocket::ConnectedState; }, 120000);
        std::printf("status server answers:   %lld ms after start\n", h.clock.elapsed());
        if (!parser.isSet(liveOption))
            live.close();
        if (parser.isSet(browserOption) && (!browser.start() || !browser.open(page)))
            return 1;
    }
    runUntil(h, [&] { return h.inChat >= bots; }, 300000);
    const qint64 allInChatMs = h.clock.elapsed();
    // Taken now: the shutdown at the end turns every line into "Offline".
    const QHash<QByteArray, QByteArray> lastStatus = h.lastStatus;
    const qint64 headlessCpuTicks = ProcStats::cpuTicks(pid);
    const qint64 ownCpu = ownCpuMs() - ownCpuBefore;
    pause(h, 500);
    const qint64 rss = ProcStats::statusKb(pid, "VmRSS:");
    const qint64 peak = ProcStats::statusKb(pid, "VmHWM:");
    const qint64 cpuBefore = ProcStats::cpuTicks(pid);
    pause(h, 5000);
    const qint64 idleTicks = ProcStats::cpuTicks(pid) - cpuBefore;
    qint64 pageLoadMs = -1;
    if (parser.isSet(browserOption)) {
        QElapsedTimer load;
        load.start();
        const QString allShown = QStringLiteral("document.getElementById('shown').textContent === '%1 bots' && document.querySelector('#counts [data-state=\"chat\"] b').textContent === '%1'")
                                     .arg(QLocale(QLocale::English).toString(bots));
        if (browser.open(page) && browser.waitFor(allShown, 60000))
            pageLoadMs = load.elapsed();
        if (parser.isSet(shotOption))
            browser.screenshot(parser.value(shotOption));
    }
    h.stop();

    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    std::printf("bots in chat:            %d of %d\n", h.inChat, bots);
    std::printf("time until all in chat:  %lld ms (%.0f logons/s)\n", allInChatMs, bots * 1000.0 / qMax<qint64>(allInChatMs, 1));
    std::printf("  until all connecting:  %lld ms (process start, profiles loaded, connections opened)\n", h.lastConnectingMs);
    const qint64 headlessCpuMs = headlessCpuTicks * 1000 / ticksPerSecond;
    std::printf("  CPU until all in chat: headless %lld ms, this driver and its server %lld ms\n", headlessCpuMs, ownCpu);
    std::printf("headless CPU per bot:    %.3f ms\n", double(headlessCpuMs) / bots);
    std::printf("peak resident memory:    %lld KB\n", peak);
    std::printf("baseline (no profiles):  %lld KB\n", baseline);
    std::printf("memory per bot in chat:  %.1f KB\n", double(rss - baseline) / bots);
    std::printf("CPU while idle for 5 s:  %lld ticks of %ld per second\n", idleTicks, ticksPerSecond);
    std::printf("exit status on SIGTERM:  %d\n", h.process.exitCode());
    if (parser.isSet(liveOption))
        std::printf("live page updates:       %lld messages, %lld bytes\n", liveMessages, liveBytes);
    if (parser.isSet(browserOption))
        std::printf("page load with all rows: %lld ms\n", pageLoadMs);
    if (h.inChat < bots)
        printStoppedAt(lastStatus);
    return h.inChat == bots ? 0 : 1;
}
