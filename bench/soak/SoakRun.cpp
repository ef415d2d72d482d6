// Soak run: N bots in one headless process against the fault-injecting server for a set
// time, with the bots' clock sped up. Reports crashes, resident memory and open descriptors
// every 10 s, the reconnects the bot rules schedule and make, and whether every profile file
// is byte for byte what it was. Exits with 1 when any of it is wrong.

#include "FaultServer.h"
#include "GameFiles.h"
#include "ProcStats.h"
#include "TempHome.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>

#include <cstdio>

namespace {

// Real milliseconds, unlike the two limits below, which are on the bots' clock.
constexpr qint64 SampleMs = 10000;
// Reconnects come on the first keep-alive tick more than 30 s after the failure, and ticks
// are 40 s apart: 30 to 70 s of the bots' clock. The upper end allows the timer's slack.
constexpr qint64 EarliestReconnect = 30000;
// At clock speed 10 these 73 s pass in 7.3 real seconds.
constexpr qint64 LatestReconnect = 70000 + 3000;

// One row of the printed table; the memory and descriptor checks later compare these rows.
struct Sample {
    qint64 atMs;
    qint64 rssKb;
    qint64 fds;
    int inChat;
};

// What one profile's status lines showed, for the reconnect rules.
struct BotRecord {
    // The two latest status texts, needed to recognise a peer close by a repeated "Offline".
    QString last;
    QString beforeLast;
    qint64 reconnectDueSince = -1; // real ms of the failure that scheduled a reconnect
    bool connectedOnce = false;
};

// Totals over all bots. Reconnects outside the window or without a cause fail the run; peer closes
// and violations are just reported.
struct Tally {
    int scheduled = 0;
    int made = 0;
    int outsideWindow = 0;
    int withoutCause = 0;
    int peerCloses = 0;
    int violations = 0;
    QStringList examples;
};

// Judges the bots by their printed status lines alone, without asking the server what it did.
// Times passed in are real milliseconds and are multiplied by the speed before they meet the
// limits.
class Soak {
public:
    explicit Soak(int speed) : m_speed(speed) {}

    // Takes one line without its newline. "bot0007: Connecting.. [x]" gives the profile bot0007
    // and the text "Connecting.."; a line without ": " is ignored.
    void line(const QByteArray& raw, qint64 nowMs)
    {
        const qsizetype colon = raw.indexOf(": ");
        if (colon < 0)
            return;
        const QString profile = QString::fromUtf8(raw.left(colon));
        QString text = QString::fromUtf8(raw.mid(colon + 2));
        // Cuts the bracketed tail at the last " [", so brackets inside the text itself survive.
        text = text.left(text.lastIndexOf(QStringLiteral(" [")));
        BotRecord& bot = m_bots[profile];
        if (text == QStringLiteral("Connecting..")) {
            connecting(profile, bot, nowMs);
        } else if (text.startsWith(QStringLiteral("Connection Error #")) || text == QStringLiteral("Disconnected for flooding!")) {
            ++m_tally.scheduled;
            // A second failure before the reconnect restarts the wait and counts as scheduled
            // again, so scheduled may exceed made.
            bot.reconnectDueSince = nowMs;
        } else if (text == QStringLiteral("Offline") && bot.last == QStringLiteral("Offline") && bot.beforeLast != QStringLiteral("Offline")) {
            ++m_tally.peerCloses; // a disconnect's own "Offline", then the peer close's
        } else if (text == QStringLiteral("Battle.Net Protocol Violation!")) {
            ++m_tally.violations;
        }
        // Shifted after the checks, which need the texts that came before this one.
        bot.beforeLast = bot.last;
        bot.last = text;
    }

    // Reconnects that were due but never came before the end.
    int missed(qint64 endMs) const
    {
        int n = 0;
        // A bot still within its window at the end is not missed: at speed 10, a failure 3 s
        // before the end has waited 30 s of the allowed 73 s.
        for (const BotRecord& bot : m_bots)
            if (bot.reconnectDueSince >= 0 && (endMs - bot.reconnectDueSince) * m_speed > LatestReconnect)
                ++n;
        return n;
    }
    int inChat() const
    {
        int n = 0;
        // Adds 1 for each bot whose latest status is the channel line; any later status takes it
        // out of the count.
        for (const BotRecord& bot : m_bots)
            n += bot.last.startsWith(QStringLiteral("#Scale "));
        return n;
    }
    const Tally& tally() const { return m_tally; }

private:
    void connecting(const QString& profile, BotRecord& bot, qint64 nowMs)
    {
        // The first connect of a profile is its start, not a reconnect, and needs no cause.
        if (!bot.connectedOnce) {
            bot.connectedOnce = true;
            return;
        }
        // No failure is pending, so the rules gave this bot no reason to connect.
        if (bot.reconnectDueSince < 0) {
            ++m_tally.withoutCause;
            example(QStringLiteral("%1 reconnected after \"%2\"").arg(profile, bot.last));
            return;
        }
        // Real time turned into the bots' time: 4,000 ms at speed 10 is 40,000 ms, within the
        // window.
        const qint64 waited = (nowMs - bot.reconnectDueSince) * m_speed;
        // Each failure pays for one reconnect; a further one without a new failure counts as
        // without cause.
        bot.reconnectDueSince = -1;
        ++m_tally.made;
        // The driver sees each line a little after the bot showed it: a little short is fine.
        if (waited < EarliestReconnect - 500 || waited > LatestReconnect) {
            ++m_tally.outsideWindow;
            example(QStringLiteral("%1 reconnected %2 s after its failure").arg(profile).arg(waited / 1000.0, 0, 'f', 1));
        }
    }
    void example(const QString& text)
    {
        // The counts go on after five examples; the limit just keeps the report short.
        if (m_tally.examples.size() < 5)
            m_tally.examples.append(text);
    }

    int m_speed;
    QHash<QString, BotRecord> m_bots;
    Tally m_tally;
};

// Maps each file name to its bytes. A file that cannot be opened is stored as empty, so one that
// had content before the run shows up as changed.
QHash<QString, QByteArray> readProfiles(const QString& home)
{
    QHash<QString, QByteArray> files;
    const QDir dir(home + QStringLiteral("/Profiles"));
    for (const QString& name : dir.entryList({QStringLiteral("*.ini")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        files.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return files;
}

} // namespace

// Sets up the server and the profiles, runs the bots until time is up or their process ends, then
// makes the checks. Each check folds its result into ok instead of returning, so a failed run
// still prints the whole report.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Soak run of many bots against a fault-injecting server."));
    parser.addHelpOption();
    const QCommandLineOption botsOption(QStringLiteral("bots"), QStringLiteral("How many bots."), QStringLiteral("N"), QStringLiteral("300"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("How long to run."), QStringLiteral("S"), QStringLiteral("600"));
    const QCommandLineOption speedOption(QStringLiteral("clock-speed"), QStringLiteral("How much faster the bots' clock runs."), QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption faultsOption(QStringLiteral("faults-per-minute"), QStringLiteral("Faults the server injects."), QStringLiteral("F"), QStringLiteral("60"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the faults (random when not given)."), QStringLiteral("SEED"));
    const QCommandLineOption headlessOption(QStringLiteral("headless"), QStringLiteral("The tavrix-headless program."), QStringLiteral("PATH"),
                                            QCoreApplication::applicationDirPath() + QStringLiteral("/tavrix-headless"));
    parser.addOptions({botsOption, secondsOption, speedOption, faultsOption, seedOption, headlessOption});
    parser.process(app);
    const int bots = parser.value(botsOption).toInt();
    const qint64 durationMs = parser.value(secondsOption).toLongLong() * 1000;
    // Text that is not a number reads as 0, and a speed of 0 would make every waiting time 0.
    const int speed = qMax(1, parser.value(speedOption).toInt());
    // Printed with the run's settings, so that the same seed can be given again.
    const quint32 seed = parser.isSet(seedOption) ? parser.value(seedOption).toUInt() : QRandomGenerator::global()->generate();
    // Memory must be flat after the warm-up: 2 minutes, or a third of a shorter run.
    const qint64 warmupMs = qMin<qint64>(120000, (durationMs / 3) / SampleMs * SampleMs);

    using std::chrono::milliseconds;
    // The restart comes at 70 % of the run, 420 s into the default 600 s, and lasts 5 real
    // seconds; the server's clock is not sped up.
    FaultServer server(seed, parser.value(faultsOption).toDouble(), milliseconds(durationMs * 7 / 10), milliseconds(5000));
    // Has to precede the profiles, which need the address that was found free.
    if (!server.listen()) {
        std::fprintf(stderr, "soak_run: no loopback address free for port 6112\n");
        return 1;
    }
    TempHome home;
    GameFiles::Install(home.path(), "STAR");
    for (int i = 0; i < bots; ++i) {
        TempHome::Settings login = {{"Username", QByteArray("soak") + QByteArray::number(i)}, {"Password", "secret"},
                                    {"Server", server.host().toLatin1()}, {"Client", "STAR"}, {"Channel", "Scale"}};
        login += GameFiles::KeySettings("STAR");
        // The number is padded to four digits, as in bot0007, and this name is what the status
        // lines start with.
        home.addProfile(QStringLiteral("bot%1").arg(i, 4, 10, QLatin1Char('0')), login, {{"Caching", "1"}});
    }
    // Taken after the last profile is written and before the bots start, so any difference later
    // arose during the run.
    const QHash<QString, QByteArray> profilesBefore = readProfiles(home.path());

    Soak soak(speed);
    QElapsedTimer clock;
    QProcess headless;
    QByteArray pending;
    QObject::connect(&headless, &QProcess::readyReadStandardOutput, [&] {
        pending += headless.readAllStandardOutput();
        qsizetype from = 0;
        // Output arrives in arbitrary pieces: complete lines are handed on, and an unfinished one
        // stays in pending until its newline comes.
        for (qsizetype nl; (nl = pending.indexOf('\n', from)) >= 0; from = nl + 1)
            soak.line(pending.mid(from, nl - from), clock.elapsed());
        pending.remove(0, from);
    });
    // Runs before the process does, because the output handler stamps each line with this clock.
    clock.start();
    headless.start(parser.value(headlessOption), {QStringLiteral("--home"), home.path(), QStringLiteral("--clock-speed"), QString::number(speed)});
    if (!headless.waitForStarted()) {
        std::fprintf(stderr, "soak_run: cannot start %s\n", qPrintable(parser.value(headlessOption)));
        return 1;
    }
    const qint64 pid = headless.processId();
    std::printf("soak: %d bots, %lld s, clock x%d, seed %u\n", bots, durationMs / 1000, speed, seed);
    std::printf("%8s %10s %6s %8s\n", "time s", "RSS KB", "fds", "in chat");
    QList<Sample> samples;
    QEventLoop loop;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // The process has ended by itself. The loop stops without a sample, as its memory and
        // descriptors can no longer be read.
        if (headless.state() != QProcess::Running) {
            loop.quit();
            return;
        }
        samples.append({clock.elapsed(), ProcStats::statusKb(pid, "VmRSS:"), ProcStats::openFds(pid), soak.inChat()});
        const Sample& s = samples.last();
        std::printf("%8lld %10lld %6lld %8d\n", s.atMs / 1000, s.rssKb, s.fds, s.inChat);
        std::fflush(stdout);
        // Checked after sampling, so the last row lies at or beyond the set duration; a run ends
        // on a sample, not in between.
        if (s.atMs >= durationMs)
            loop.quit();
    });
    sampler.start(int(SampleMs));
    loop.exec();
    // Read before terminate(), after which a stopped process would no longer mean a crash.
    const bool crashed = headless.state() != QProcess::Running;
    // Taken before the shutdown, whose length must not count as time spent waiting for a
    // reconnect.
    const qint64 endMs = clock.elapsed();
    headless.terminate();
    headless.waitForFinished(30000);
    // The server goes on serving while the bots shut down, and its counts can be read after this.
    server.finish();
    const bool cleanExit = !crashed && headless.exitStatus() == QProcess::NormalExit && headless.exitCode() == 0;

    bool ok = cleanExit;
    std::printf("crash: %s; exit on SIGTERM: %s\n", crashed ? "YES" : "none", cleanExit ? "clean" : "NOT clean");
    std::printf("faults:");
    for (int f = 0; f < FaultServer::FaultCount; ++f)
        std::printf(" %s %d%s", FaultServer::name(FaultServer::Fault(f)), server.count(FaultServer::Fault(f)), f + 1 < FaultServer::FaultCount ? "," : "\n");

    // The first sample at or after the given time, or the last one if the run ended earlier. With
    // a warm-up of 0, as in runs under 30 s, that is the first sample.
    const auto at = [&](qint64 ms) {
        for (const Sample& s : samples)
            if (s.atMs >= ms)
                return s;
        return samples.isEmpty() ? Sample{} : samples.last();
    };
    // Growth needs two samples. A run of 5 s ends at its first sample, at 10 s, and fails here.
    if (samples.size() >= 2) {
        const Sample warm = at(warmupMs);
        const Sample last = samples.last();
        // The peak up to the warm sample rather than its own value, since faults make the number
        // of open connections swing.
        qint64 fdsBeforeWarm = 0;
        for (const Sample& s : samples)
            if (s.atMs <= warm.atMs)
                fdsBeforeWarm = qMax(fdsBeforeWarm, s.fds);
        // From 50,000 KB to 54,000 KB is +8 % and passes. The limit holds both ways, so a fall of
        // more than 10 % fails too.
        const double growth = 100.0 * double(last.rssKb - warm.rssKb) / double(qMax<qint64>(warm.rssKb, 1));
        const bool flat = qAbs(growth) <= 10.0;
        const bool fdsFlat = last.fds <= fdsBeforeWarm;
        ok = ok && flat && fdsFlat;
        std::printf("memory: %lld KB at %lld s, %lld KB at the end (%+.1f %%): %s\n", warm.rssKb, warm.atMs / 1000, last.rssKb, growth, flat ? "flat" : "GROWS");
        std::printf("descriptors: at most %lld up to %lld s, %lld at the end: %s\n", fdsBeforeWarm, warm.atMs / 1000, last.fds, fdsFlat ? "no growth" : "GROW");
    } else {
        ok = false;
    }

    const Tally& t = soak.tally();
    const int missed = soak.missed(endMs);
    // Peer closes and protocol violations are left out: those bots are expected to stay offline.
    const bool rules = t.outsideWindow == 0 && t.withoutCause == 0 && missed == 0;
    ok = ok && rules;
    std::printf("reconnects: %d scheduled (socket errors, floods), %d made, %d outside 30-70 s, %d missed, %d without a cause; "
                "%d peer closes and %d protocol violations left offline: %s\n",
                t.scheduled, t.made, t.outsideWindow, missed, t.withoutCause, t.peerCloses, t.violations, rules ? "as the rules say" : "WRONG");
    for (const QString& e : t.examples)
        std::printf("  %s\n", qPrintable(e));

    const QHash<QString, QByteArray> profilesAfter = readProfiles(home.path());
    int changed = 0;
    // A file that is gone reads as empty here and so differs from its former content.
    for (auto it = profilesBefore.begin(); it != profilesBefore.end(); ++it)
        changed += profilesAfter.value(it.key()) != it.value();
    // Catches added files, which the loop does not visit. One deleted file counts twice, once
    // above and once here, so the number is a sign of change and not an exact count.
    changed += int(profilesAfter.size() != profilesBefore.size());
    ok = ok && changed == 0;
    std::printf("profiles: %lld files, %d changed: %s\n", static_cast<long long>(profilesBefore.size()), changed, changed == 0 ? "byte-identical" : "CHANGED");
    std::printf("soak: %s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
