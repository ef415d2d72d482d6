// Scale run: N bots in one headless process log on (legacy scheme, STAR) to a scripted
// loopback server of ours and enter a channel. Reports the time until all are in chat, the
// peak resident memory, the memory per bot beyond a process with one idle bot, and the CPU
// time used while every bot sits idle. With --restart the server then closes every connection
// at once and comes back 10 s later: it reports how many bots return to the chat and how their
// connects spread over the seconds (bots with --reconnect come back, others stay offline).
// With --http the runner serves its status page, and the CPU figures can be compared with a
// page open (--live: a reader of the page's update stream from the start; --browser: chromium
// showing the page, whose load time with every row is measured).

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
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtWebSockets/QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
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
    QList<qint64> connectingAt;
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
        process.start(program, QStringList{QStringLiteral("--home"), home} + extra);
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
                connectingAt.append(lastConnectingMs = clock.elapsed());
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

// Resident memory of a headless process with one bot, whose server refuses it: without any
// profile the runner ends at once.
qint64 baselineKb(const QString& program)
{
    TempHome home;
    GameFiles::Install(home.path(), "STAR");
    TempHome::Settings login = {{"Username", "idle"}, {"Password", "secret"}, {"Server", "127.255.255.254"}, {"Client", "STAR"}};
    login += GameFiles::KeySettings("STAR");
    home.addProfile(QStringLiteral("idle"), login);
    Headless h;
    if (!h.start(program, home.path()))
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

// The scale server that can restart: every connection closed at once, new ones refused for
// a while. The serving thread acts on the request at its next tick.
class RestartingServer final : public ScaleServer {
public:
    RestartingServer() { setTickInterval(10); }
    ~RestartingServer() override { stop(); }
    void restart(std::chrono::milliseconds downtime)
    {
        m_downtimeMs = downtime.count();
        m_requested = true;
    }

protected:
    void tick() override
    {
        using Clock = std::chrono::steady_clock;
        if (m_requested.exchange(false)) {
            closeAll();
            m_reopenAt = Clock::now() + std::chrono::milliseconds(m_downtimeMs.load());
            m_down = true;
        } else if (m_down && Clock::now() >= m_reopenAt) {
            m_down = !reopenListener();
        }
    }

private:
    std::atomic<bool> m_requested = false;
    std::atomic<qint64> m_downtimeMs = 0;
    bool m_down = false;
    std::chrono::steady_clock::time_point m_reopenAt;
};

// After the restart: how many bots came back, and how their connects spread over the bots' seconds.
bool reportRestart(Headless& h, RestartingServer& server, int bots, int speed, bool reconnect)
{
    constexpr qint64 downtimeMs = 10000;
    const int inChatBefore = h.inChat;
    const qsizetype connectsBefore = h.connectingAt.size();
    const qint64 restartAt = h.clock.elapsed();
    server.restart(std::chrono::milliseconds(downtimeMs / speed));
    // The first waits end by 80 s of the bots' clock; without the option 90 s show that none come.
    const int limitMs = int((reconnect ? 11 * 60000 : 90000) / speed);
    runUntil(h, [&] { return h.inChat - inChatBefore >= bots; }, limitMs);
    const int back = h.inChat - inChatBefore;
    QMap<qint64, int> perSecond;
    for (const qint64 at : h.connectingAt.mid(connectsBefore))
        ++perSecond[(at - restartAt) * speed / 1000];
    int busiest = 0;
    std::printf("restart: every connection closed, the server back after %lld s (clock speed %d)\n", downtimeMs / 1000, speed);
    std::printf("bots back in chat:       %d of %d (Reconnect=%d)\n", back, bots, reconnect ? 1 : 0);
    std::printf("connects per second after the close (second: bots):\n");
    for (auto it = perSecond.cbegin(); it != perSecond.cend(); ++it) {
        std::printf("  %4lld: %4d %s\n", it.key(), it.value(), QByteArray(it.value() * 60 / qMax(1, bots / 10), '#').constData());
        busiest = qMax(busiest, it.value());
    }
    std::printf("busiest second:          %d connects, %.1f %% of the bots\n", busiest, 100.0 * busiest / bots);
    return reconnect ? back == bots && busiest * 20 <= bots : back == 0 && perSecond.isEmpty();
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
    const QCommandLineOption restartOption(QStringLiteral("restart"), QStringLiteral("Once all are in chat, close every connection and come back 10 s later."));
    const QCommandLineOption reconnectOption(QStringLiteral("reconnect"), QStringLiteral("Profiles with Reconnect=1."));
    const QCommandLineOption speedOption(QStringLiteral("clock-speed"), QStringLiteral("The bots' clock runs N times faster."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption httpOption(QStringLiteral("http"), QStringLiteral("Run the status server on this loopback port."), QStringLiteral("PORT"));
    const QCommandLineOption liveOption(QStringLiteral("live"), QStringLiteral("Read the page's live updates from the start."));
    const QCommandLineOption browserOption(QStringLiteral("browser"), QStringLiteral("Show the page in headless chromium from the start."));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"), QStringLiteral("With --browser: a PNG of the page once all are in chat."), QStringLiteral("FILE"));
    parser.addOptions({botsOption, headlessOption, restartOption, reconnectOption, speedOption, httpOption, liveOption, browserOption, shotOption});
    parser.process(app);
    const int bots = parser.value(botsOption).toInt();
    const bool reconnect = parser.isSet(reconnectOption);
    const int speed = qMax(1, parser.value(speedOption).toInt());
    const QString program = parser.value(headlessOption);

    RestartingServer server;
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
        home.addProfile(QStringLiteral("bot%1").arg(i, 4, 10, QLatin1Char('0')), login, {{"Reconnect", reconnect ? "1" : "0"}});
    }

    const qint64 baseline = baselineKb(program);
    const qint64 ownCpuBefore = ownCpuMs();
    Headless h;
    const QString port = parser.value(httpOption);
    QStringList extra = {QStringLiteral("--clock-speed"), QString::number(speed)};
    if (!port.isEmpty())
        extra += {QStringLiteral("--http"), port};
    if (!h.start(program, home.path(), extra))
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
    const int firstInChat = h.inChat;
    const qint64 allConnectingMs = h.lastConnectingMs;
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
    const bool restartOk = !parser.isSet(restartOption) || reportRestart(h, server, bots, speed, reconnect);
    h.stop();

    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    std::printf("bots in chat:            %d of %d\n", firstInChat, bots);
    std::printf("time until all in chat:  %lld ms (%.0f logons/s)\n", allInChatMs, bots * 1000.0 / qMax<qint64>(allInChatMs, 1));
    std::printf("  until all connecting:  %lld ms (process start, profiles loaded, connections opened)\n", allConnectingMs);
    const qint64 headlessCpuMs = headlessCpuTicks * 1000 / ticksPerSecond;
    std::printf("  CPU until all in chat: headless %lld ms, this driver and its server %lld ms\n", headlessCpuMs, ownCpu);
    std::printf("headless CPU per bot:    %.3f ms\n", double(headlessCpuMs) / bots);
    std::printf("peak resident memory:    %lld KB\n", peak);
    std::printf("baseline (one idle bot): %lld KB\n", baseline);
    std::printf("memory per bot in chat:  %.1f KB\n", double(rss - baseline) / bots);
    std::printf("CPU while idle for 5 s:  %lld ticks of %ld per second\n", idleTicks, ticksPerSecond);
    std::printf("exit status on SIGTERM:  %d\n", h.process.exitCode());
    if (parser.isSet(liveOption))
        std::printf("live page updates:       %lld messages, %lld bytes\n", liveMessages, liveBytes);
    if (parser.isSet(browserOption))
        std::printf("page load with all rows: %lld ms\n", pageLoadMs);
    if (firstInChat < bots)
        printStoppedAt(lastStatus);
    return firstInChat == bots && restartOk ? 0 : 1;
}
