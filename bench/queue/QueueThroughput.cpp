// Send-queue throughput: one bot sends 100 chat lines of 40 bytes at once to the scripted
// server, which holds chat to the server's stock flood rule (a line refused once the units of
// its 5 seconds reach 5, a disconnect at 10, counted in whole seconds of its clock). With
// Queue=1 every line must arrive, in order, without a warning, and the time from the first to
// the last is set against the fastest the rule allows; with Queue=0 the bot must be
// disconnected for flooding.

#include "Bots.h"
#include "FloodRule.h"
#include "ServerScripts.h"
#include "Sid.h"
#include "TempHome.h"
#include "TestServer.h"
#include "clsBot.h"
#include "clsPacketReader.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

struct Run {
    bool queue;
    int lines;
    int speed;
};

QByteArray line(int i)
{
    const QByteArray head = "line " + QByteArray::number(i).rightJustified(4, '0') + ' ';
    return head + QByteArray(40 - head.size(), 'x');
}

bool measure(const Run& run)
{
    TestServer server;
    QElapsedTimer elapsed;
    elapsed.start();
    auto rule = std::make_shared<FloodRule>([&] { return elapsed.elapsed() * run.speed; });
    ServerScripts::EnforceFloodRule(server, rule);
    TempHome home;
    home.addProfile(QStringLiteral("bench"), {{"Server", server.host().toLatin1()}, {"Client", "STAR"}, {"Username", "Bench"}},
                    {{"Queue", run.queue ? "1" : "0"}});
    Bots bots;
    bots.clock().setSpeed(run.speed);
    if (!bots.Load(home.path()) || bots.count() != 1)
        return false;
    clsBot& bot = *bots.bot(1);
    bot.Connect();
    if (!server.waitForPacket(Sid::AuthInfo))
        return false;
    server.sendPacket(Sid::EnterChat, QByteArray("Bench\0RATS\0Bench\0", 17));
    if (!TestServer::waitFor([&] { return bot.Info().Online; }))
        return false;

    for (int i = 0; i < run.lines; ++i) {
        QByteArray text = line(i);
        bot.SendText(text);
    }
    // The queue lets 4 lines go in each 6 s; a generous bound for a slow machine.
    const int limitMs = (run.lines / 4 + 2) * 6000 * 3 / 2 / run.speed;
    TestServer::waitFor([&] { return int(rule->arrivals().size()) >= run.lines || !bot.SocketConnected(); }, limitMs);

    QList<QByteArray> arrived;
    for (const TestPacket& p : server.packets())
        if (p.id == Sid::ChatCommand)
            arrived.append(clsPacketReader(p.payload).GetCString());
    bool inOrder = true;
    for (qsizetype i = 0; i < arrived.size(); ++i)
        inOrder = inOrder && arrived[i] == line(int(i));
    const std::vector<qint64>& at = rule->arrivals();
    const qint64 spanMs = at.empty() ? 0 : at.back() - at.front();
    const qint64 fastestMs = FloodRule::FastestMs(run.lines);

    std::printf("== Queue=%d, %d lines of %lld bytes, clock speed %d\n", run.queue ? 1 : 0, run.lines, qint64(line(0).size()), run.speed);
    std::printf("lines arrived:            %lld of %d, %s\n", qint64(arrived.size()), run.lines, inOrder ? "in order" : "OUT OF ORDER");
    std::printf("lines the server passed:  %lld\n", qint64(rule->passed().size()));
    std::printf("flood warnings, kicks:    %d, %d\n", rule->warnings(), rule->disconnects());
    std::printf("bot still connected:      %s (last status: %s)\n", bot.SocketConnected() ? "yes" : "no", qPrintable(bot.StatusText()));
    if (run.queue) {
        std::printf("first to last line:       %lld ms of the server's clock\n", spanMs);
        std::printf("fastest the rule allows:  %lld ms\n", fastestMs);
        std::printf("over the fastest:         %.2f %%\n", fastestMs ? 100.0 * double(spanMs - fastestMs) / double(fastestMs) : 0.0);
        // The queue keeps a window a second longer than the rule's: 6 s against 5.
        return arrived.size() == run.lines && inOrder && rule->passed().size() == run.lines && rule->warnings() == 0
            && bot.SocketConnected() && spanMs <= fastestMs * 6 / 5 + 1000;
    }
    return rule->disconnects() == 1 && !bot.SocketConnected();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption linesOption(QStringLiteral("lines"), QStringLiteral("How many lines."), QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption speedOption(QStringLiteral("clock-speed"), QStringLiteral("The bot's and the server's clock run N times faster."),
                                         QStringLiteral("N"), QStringLiteral("1"));
    parser.addOption(linesOption);
    parser.addOption(speedOption);
    parser.process(app);
    const int lines = qMax(1, parser.value(linesOption).toInt());
    const int speed = qMax(1, parser.value(speedOption).toInt());
    const bool queued = measure({true, lines, speed});
    const bool unqueued = measure({false, lines, speed});
    std::printf("result: %s\n", queued && unqueued ? "pass" : "FAIL");
    return queued && unqueued ? 0 : 1;
}
