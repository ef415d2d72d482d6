// Hostile scripts against the runner, one table: each case runs in a runner of its own beside a
// second bot whose script behaves. Each ends in a clear report (or, for a flood, in a bounded
// output), the process goes on with the other bot still answering in chat, and SIGTERM ends it
// within 10 s. The time each case takes to be stopped and the runner's memory are printed.

#include "Eid.h"
#include "GameFiles.h"
#include "HeadlessProcess.h"
#include "ServerScripts.h"
#include "Sid.h"
#include "TempHome.h"
#include "TestServer.h"
#include "TestSupport.h"
#include "modIniHandling.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace {

// One runner with the bots "victim" and "other", each on a server of its own.
struct HostileRun {
    TestServer victimServer;
    TestServer otherServer;
    TempHome home;
    HeadlessProcess runner;

    QString log(const char* suffix = "") const { return home.path() + "/Logs/victim-scripts.log" + suffix; }
    // Kilobytes of the runner's memory as /proc shows them: "VmRSS" now, "VmHWM" at its peak.
    qint64 memory(const char* field) const
    {
        const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(runner.process.processId()));
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("%1:\\s+(\\d+) kB").arg(field)).match(QString::fromLatin1(status));
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }
    // The other bot still hears the channel and its script still answers.
    bool otherAnswers()
    {
        // A case may end before the other bot has reached the channel.
        const QRegularExpression inChat(QStringLiteral("^other: #Tavrix "));
        if (!TestServer::waitFor([&] { return !runner.lines.filter(inChat).isEmpty(); }, 20000))
            return false;
        otherServer.clearReceived();
        otherServer.sendPacket(Sid::ChatEvent, ServerScripts::ChatEvent(Eid::Talk, 0, 47, "Alice", "!ping"));
        return TestServer::waitFor([&] {
            for (const TestPacket& packet : otherServer.packets())
                if (packet.id == Sid::ChatCommand && packet.payload == cstring("pong"))
                    return true;
            return false;
        }, 10000);
    }
};

struct HostileCase {
    const char* name;
    QByteArray script;
    // The victim's [Scripts] settings.
    TempHome::Settings settings;
    // The runner's line that ends the case.
    QString line;
    // What else must hold once it has.
    std::function<void(HostileRun&)> check;
};

const QByteArray Behaved = "function OnUserTalk(user, ping, flags, message) { if (message === \"!ping\") bot.send(\"pong\"); }\n";

QString red(const QString& text)
{
    return QStringLiteral("^victim: Scripts: Scripts/victim\\.js%1 \\[red\\]$").arg(text);
}

} // namespace

TEST(ScriptsHostile, EachCaseIsStoppedAndReportedWhileTheOtherBotStaysInChat)
{
    const QString heapLimit = QStringLiteral(": the script holds more than 8 MB \\(HeapLimit\\); it is stopped until its file changes");
    const QList<HostileCase> cases = {
        {"an endless loop in a promise job, again and again",
         "function OnChannel() {\n setInterval(function () { Promise.resolve().then(function () { for (;;) {} }); }, 50);\n}\n", {},
         red(": a promise job ran longer than 200 ms and was stopped"), {}},
        {"an error thrown in a promise job",
         "function OnChannel() {\n Promise.resolve().then(function () {\n throw new Error(\"late\"); });\n}\n", {},
         red(":3: unhandled rejection: Error: late"), {}},
        {"a thrown value whose text never ends",
         "function OnChannel() { throw { toString: function () { for (;;) {} } }; }\n", {},
         red(":1: OnChannel ran longer than 200 ms and was stopped"), {}},
        {"an array nested 100,000 deep turned to text",
         "function OnChannel() {\n var a = [];\n for (var i = 0; i < 100000; ++i) a = [a];\n log(String(a));\n}\n",
         {{"TimeLimit", "20000"}},
         red(":4: RangeError: Maximum call stack size exceeded."), {}},
        {"a chain of 100,000 proxies",
         "var p = {};\nfunction OnChannel() {\n var grow = setInterval(function () {\n for (var i = 0; i < 2000; ++i) p = new Proxy(p, {});\n"
         " if (++rounds === 50) { clearInterval(grow); log(p.x); }\n }, 1);\n}\nvar rounds = 0;\n",
         {{"HeapLimit", "64"}, {"TimeLimit", "20000"}}, red(":5: RangeError: Maximum call stack size exceeded."), {}},
        {"a promise chain that reschedules itself forever",
         "function loop() { return Promise.resolve().then(loop); }\nfunction OnChannel() { loop(); }\n", {}, red(heapLimit), {}},
        {"allocations in a timer",
         "var kept = [];\nfunction OnChannel() { setInterval(function () { kept.push(new Array(20000).fill(kept.length)); }, 1); }\n", {},
         red(heapLimit), {}},
        {"allocations in one endless call",
         "function OnChannel() {\n var kept = [];\n for (;;) kept.push(new Array(100000).fill(kept.length));\n}\n",
         {{"TimeLimit", "20000"}}, red(":1: OnChannel took more than 32 MB of memory; the script is stopped until its file changes"), {}},
        {"timers without end",
         "function OnChannel() {\n for (;;) setTimeout(function () {}, 1e9);\n}\n", {},
         red(":2: RangeError: more than 100 timers at once \\(TimerLimit\\)"), {}},
        {"a huge string repeat",
         "function OnChannel() {\n var s = \"x\".repeat(1 << 29);\n}\n", {},
         red(":2: RangeError: String.prototype.repeat would pass the script's heap limit of 8 MB \\(HeapLimit\\)"), {}},
        {"a 50 MB script", "// " + QByteArray((50 << 20) - 4, 'x') + "\n", {},
         QStringLiteral("^victim: Scripts: Scripts/victim\\.js is 51200 KB, more than FileLimit \\(1024 KB\\): not loaded \\[red\\]$"), {}},
        {"log() in a loop",
         "function OnChannel() { setInterval(function () { for (var i = 0; i < 1000; ++i) log(\"x\".repeat(100000)); }, 1); }\n",
         {{"LogLimit", "1"}}, QStringLiteral("^other: #Tavrix .*"),
         [](HostileRun& run) {
             ASSERT_TRUE(TestServer::waitFor([&] { return QFileInfo::exists(run.log(".1")); }, 20000));
             // One line is cut to its limit; the log and its one old file stay within theirs.
             EXPECT_LE(QFileInfo(run.log()).size(), 1 << 20);
             EXPECT_LE(QFileInfo(run.log(".1")).size(), 1 << 20);
             // No third file; the log itself may be missing for the moment it moves aside.
             for (const QString& name : QDir(run.home.path() + "/Logs").entryList({"victim-*"}, QDir::Files))
                 EXPECT_TRUE(name == "victim-scripts.log" || name == "victim-scripts.log.1") << name.toStdString();
         }},
        {"a thrown 100 KB string, every millisecond",
         "function OnChannel() { setInterval(function () { throw \"x\".repeat(100000); }, 1); }\n", {},
         red(":1: uncaught x+\u2026"),
         [](HostileRun& run) {
             TestServer::waitFor([] { return false; }, 3000);
             // Five reports a minute, each a status line of at most 500 characters.
             const QStringList reports = run.runner.of(QStringLiteral("victim: Scripts: "));
             EXPECT_LE(reports.size(), 5);
             for (const QString& report : reports)
                 EXPECT_LE(report.size(), 520);
         }},
        {"a connect loop",
         "function OnChannel() { setInterval(function () { bot.disconnect(); bot.connect(); }, 1); }\n", {},
         QStringLiteral("^victim: Connecting in 5 s \\[white\\]$"),
         [](HostileRun& run) {
             TestServer::waitFor([] { return false; }, 6000);
             // The first connect, and the script's first one 5 s after it.
             EXPECT_LE(run.victimServer.connections(), 2);
         }},
        {"a script that lifts its own time limit",
         "function OnChannel() { bot.setSetting(\"TimeLimit\", \"100000\"); }\n", {},
         red(":1: TypeError: TimeLimit bounds the script and cannot be set by it"),
         [](HostileRun& run) { EXPECT_EQ(modIniHandling::ReadIni(run.home.path() + "/Profiles/victim.ini", "Scripts", "TimeLimit"), ""); }},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostileRun run;
        ServerScripts::AcceptLogon(run.victimServer, 0);
        ServerScripts::AcceptChat(run.victimServer, "Alice", {});
        ServerScripts::AcceptLogon(run.otherServer, 0);
        ServerScripts::AcceptChat(run.otherServer, "Alice", {});
        const QString victim = GameFiles::InstallRunnerProfile(run.home, run.victimServer.host(), QStringLiteral("victim"));
        ASSERT_FALSE(victim.isEmpty());
        ASSERT_FALSE(GameFiles::InstallRunnerProfile(run.home, run.otherServer.host(), QStringLiteral("other")).isEmpty());
        for (const auto& setting : c.settings)
            ASSERT_TRUE(modIniHandling::WriteIni(victim, "Scripts", setting.first, setting.second));
        ASSERT_TRUE(QDir(run.home.path()).mkpath("Scripts"));
        writeFile(run.home.path() + "/Scripts/victim.js", c.script);
        writeFile(run.home.path() + "/Scripts/other.js", Behaved);

        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(run.runner.start({"--home", run.home.path(), "--interface", "Scripts"}));
        // Timed from the victim's arrival in the channel, where most cases start.
        const QRegularExpression expected(c.line);
        const QRegularExpression inChat(QStringLiteral("^victim: #Tavrix "));
        const auto seen = [&](const QRegularExpression& line) { return !run.runner.lines.filter(line).isEmpty(); };
        ASSERT_TRUE(TestServer::waitFor([&] { return seen(inChat) || seen(expected); }, 20000)) << run.runner.lines.join('\n').toStdString();
        clock.restart();
        ASSERT_TRUE(TestServer::waitFor([&] { return seen(expected); }, 60000)) << run.runner.lines.join('\n').toStdString();
        const qint64 stoppedAfter = clock.elapsed();
        if (c.check)
            c.check(run);
        EXPECT_TRUE(run.otherAnswers()) << run.runner.lines.join('\n').toStdString();
        EXPECT_EQ(run.runner.process.state(), QProcess::Running);
        const qint64 peak = run.memory("VmHWM");
        clock.restart();
        run.runner.process.terminate();
        EXPECT_TRUE(run.runner.process.waitForFinished(10000));
        EXPECT_EQ(run.runner.process.exitStatus(), QProcess::NormalExit);
        std::cout << "[ figures  ] " << c.name << ": stopped " << stoppedAfter << " ms after it began, peak "
                  << peak / 1024 << " MB resident, SIGTERM took " << clock.elapsed() << " ms" << std::endl;
    }
}
