// The chat window under load, offscreen: 1,000,000 typical chat lines into one pane with its
// default scrollback (rate, the longest single AddChat, resident memory once the scrollback is
// full and at the end), single joins and leaves in a channel of 1,000 users, 100,000 joins then
// leaves, Tab completion in a channel of 1,000 users, and the paint of one long line without
// spaces.

#include "clsMurmex.h"
#include "frmMurmex.h"
#include "UserListModel.h"
#include "modFormat.h"

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace {

constexpr int Lines = 1000000;
constexpr int ChannelSize = 1000;
// Lines after which the scrollback is full and has been turned over once.
constexpr int Settled = 2 * ChatView::DefaultMaximumLines;

double ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE));
}

double CpuSeconds(double since)
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - since;
}

qint64 ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The slowest single event by the wall clock and by the thread's CPU time: on a shared
// machine the wall clock also counts the time the thread was not running.
struct Slowest {
    qint64 wall = 0;
    qint64 cpu = 0;
    template <typename Event>
    void time(Event&& event)
    {
        QElapsedTimer one;
        const qint64 cpuBefore = ThreadCpuNs();
        one.start();
        event();
        wall = std::max(wall, one.nsecsElapsed());
        cpu = std::max(cpu, ThreadCpuNs() - cpuBefore);
    }
    void report(benchmark::State& state, const std::string& prefix) const
    {
        state.counters[prefix + "longest_ms"] = double(wall) / 1e6;
        state.counters[prefix + "longest_cpu_ms"] = double(cpu) / 1e6;
    }
};

// Three pieces of 60 characters together, varied so no two lines are alike. Resident memory is
// read once the scrollback has been filled and turned over, then every 100,000 lines: it stays
// where it was, since the pane holds the newest lines alone.
void AppendLines(benchmark::State& state)
{
    for (auto _ : state) {
        frmMurmex window;
        window.show();
        QCoreApplication::processEvents();
        const QString stamp = modFormat::TimeStamp(QTime::currentTime());
        // The first line of a window meets its font and the locale for the first time: not timed.
        window.AddChat({{modFormat::White, stamp}});
        QCoreApplication::processEvents();
        const double before = ResidentBytes();
        double settled = 0, highest = 0;
        Slowest slowest;
        QElapsedTimer total;
        const double cpuBefore = CpuSeconds(0);
        total.start();
        for (int i = 0; i < Lines; ++i) {
            const QString user = QStringLiteral("<user%1> ").arg(i % 1000, 4, 10, QLatin1Char('0'));
            const QString message = QStringLiteral("message number %1 of the benchmark: text").arg(i, 7, 10, QLatin1Char('0'));
            const QString tail = QString(60 - user.size() - message.size(), QLatin1Char('.'));
            slowest.time([&] { window.AddChat({{modFormat::Yellow, user}, {modFormat::White, message}, {modFormat::Cyan, tail}}); });
            // The program's event loop runs between events: let the pane lay out and paint.
            if (i % 100 == 99)
                QCoreApplication::processEvents();
            if (i + 1 == Settled)
                settled = ResidentBytes();
            else if (i + 1 > Settled && (i + 1) % 100000 == 0)
                highest = std::max(highest, ResidentBytes());
        }
        QCoreApplication::processEvents();
        const double seconds = double(total.nsecsElapsed()) / 1e9;
        // CPU time beside wall time: on a shared machine the wall clock also counts the others.
        state.counters["lines_per_cpu_s"] = Lines / CpuSeconds(cpuBefore);
        state.counters["lines_per_s"] = Lines / seconds;
        slowest.report(state, "");
        state.counters["kept_lines"] = window.rtbChat->lineCount();
        state.counters["rss_full_MB"] = settled / 1e6;
        state.counters["rss_end_MB"] = ResidentBytes() / 1e6;
        state.counters["rss_growth_after_full_MB"] = (highest - settled) / 1e6;
        state.counters["rss_per_kept_line_B"] = (settled - before) / ChatView::DefaultMaximumLines;
    }
}
BENCHMARK(AppendLines)->Iterations(1)->Unit(benchmark::kMillisecond);

// One join and one leave of a user at the end of a channel of ChannelSize users; each
// iteration is one event, line and list row included.
void JoinLeaveStorm(benchmark::State& state)
{
    clsMurmex plugin;
    frmMurmex& window = plugin.Window();
    window.show();
    QByteArray channel = "Storm", stat = "PX3W 0 0";
    qint32 flags = 0, ping = 20;
    plugin.OnChannel(channel, flags);
    for (int i = 0; i < ChannelSize; ++i) {
        QByteArray name = "member" + QByteArray::number(i);
        plugin.OnUserPresent(name, ping, flags, stat);
    }
    Slowest slowest;
    int n = 0;
    for (auto _ : state) {
        // Each visitor joins and then leaves, so the channel stays at its size.
        QByteArray name = "visitor" + QByteArray::number(n / 2 % 50);
        const bool join = n++ % 2 == 0;
        slowest.time([&] {
            if (join)
                plugin.OnUserJoin(name, ping, flags, stat);
            else
                plugin.OnUserLeave(name, flags);
        });
        if (n % 100 == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    slowest.report(state, "");
    state.counters["rows"] = window.UserList->rowCount();
}
BENCHMARK(JoinLeaveStorm)->Unit(benchmark::kMicrosecond);

// 100,000 users join one by one, then leave in the order they came, each with its line; the
// event loop runs every 1,000 events as it would between arrivals.
void HundredThousandJoinsThenLeaves(benchmark::State& state)
{
    for (auto _ : state) {
        clsMurmex plugin;
        plugin.Window().show();
        QByteArray channel = "Storm", stat = "PX3W 0 0";
        qint32 flags = 0, ping = 20;
        plugin.OnChannel(channel, flags);
        for (const bool join : {true, false}) {
            Slowest slowest;
            QElapsedTimer total;
            total.start();
            for (int i = 0; i < 100000; ++i) {
                QByteArray name = "member" + QByteArray::number(i);
                slowest.time([&] {
                    if (join)
                        plugin.OnUserJoin(name, ping, flags, stat);
                    else
                        plugin.OnUserLeave(name, flags);
                });
                if (i % 1000 == 999)
                    QCoreApplication::processEvents();
            }
            const std::string what = join ? "joins_" : "leaves_";
            state.counters[what + "s"] = double(total.nsecsElapsed()) / 1e9;
            slowest.report(state, what);
        }
        state.counters["rows_left"] = plugin.Window().UserList->rowCount();
    }
}
BENCHMARK(HundredThousandJoinsThenLeaves)->Iterations(1)->Unit(benchmark::kMillisecond);

// Tab in the send box of a channel of ChannelSize users whose names all start alike: the first
// Tab gathers and orders every match, a second one takes the next of them.
void TabCompletion(benchmark::State& state)
{
    frmMurmex window;
    window.show();
    for (int i = 0; i < ChannelSize; ++i)
        window.UserList->AddUser(QStringLiteral("member%1").arg((i * 7919) % ChannelSize, 4, 10, QLatin1Char('0')), 20, 0);
    QCoreApplication::processEvents();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    Slowest slowest;
    const bool cycle = state.range(0) != 0;
    window.cboSend->setEditText(QStringLiteral("hello mem"));
    for (auto _ : state) {
        if (!cycle) {
            state.PauseTiming();
            window.cboSend->setEditText(QStringLiteral("hello mem"));
            state.ResumeTiming();
        }
        slowest.time([&] { QCoreApplication::sendEvent(window.cboSend, &tab); });
    }
    if (!window.cboSend->currentText().startsWith(QStringLiteral("hello member")))
        state.SkipWithError("Tab completed nothing");
    slowest.report(state, "");
}
BENCHMARK(TabCompletion)->ArgName("again")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One line of N characters without a space: the time to add it and show it (layout and first
// paint), a repaint, and a mouse drag across it.
void PaintLongLine(benchmark::State& state)
{
    for (auto _ : state) {
        frmMurmex window;
        window.show();
        QCoreApplication::processEvents();
        ChatView& pane = *window.rtbChat;
        QElapsedTimer timer;
        timer.start();
        window.AddChat({{modFormat::White, QString(qsizetype(state.range(0)), QLatin1Char('x'))}});
        QCoreApplication::processEvents();
        pane.verticalScrollBar()->setValue(0);
        pane.viewport()->repaint();
        state.counters["show_ms"] = double(timer.nsecsElapsed()) / 1e6;
        // The fastest of ten: the others may include time the machine gave someone else.
        qint64 repaint = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 10; ++i) {
            timer.start();
            pane.viewport()->repaint();
            repaint = std::min(repaint, timer.nsecsElapsed());
        }
        state.counters["repaint_ms"] = double(repaint) / 1e6;
        timer.start();
        const QPoint from(10, 10), to(pane.viewport()->width() / 2, pane.viewport()->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, from, pane.viewport()->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(pane.viewport(), &press);
        QMouseEvent move(QEvent::MouseMove, to, pane.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(pane.viewport(), &move);
        pane.viewport()->repaint();
        QMouseEvent release(QEvent::MouseButtonRelease, to, pane.viewport()->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(pane.viewport(), &release);
        state.counters["drag_ms"] = double(timer.nsecsElapsed()) / 1e6;
    }
}
BENCHMARK(PaintLongLine)->Arg(32 * 1024)->Arg(1024 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
