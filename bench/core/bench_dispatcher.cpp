// Cost of one event on the main thread's event dispatcher beside N idle sockets: one byte
// arrives on one socket and its notifier runs. A dispatcher whose cost per event does not
// grow with N shows the same time at every N. Runs on the headless runner's dispatcher; with
// --window on the windows' one, with --glib on Qt's default, for comparison.

#include "ProcessSetup.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

void BM_OneEventBesideIdleSockets(benchmark::State& state)
{
    const auto idleCount = size_t(state.range(0));
    // Idle descriptors: event counters nobody signals, one fd each.
    std::vector<int> idleFds;
    std::vector<std::unique_ptr<QSocketNotifier>> idle;
    for (size_t i = 0; i < idleCount; ++i) {
        const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("out of descriptors");
            break;
        }
        idleFds.push_back(fd);
        idle.push_back(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read));
    }
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair);
    QSocketNotifier active(pair[0], QSocketNotifier::Read);
    int received = 0;
    QObject::connect(&active, &QSocketNotifier::activated, [&] {
        char byte;
        received += int(::read(pair[0], &byte, 1) == 1);
    });
    for (auto _ : state) {
        const int before = received;
        [[maybe_unused]] const auto n = ::write(pair[1], "x", 1);
        while (received == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetLabel(QCoreApplication::eventDispatcher()->metaObject()->className());
    idle.clear();
    for (int fd : idleFds)
        ::close(fd);
    ::close(pair[0]);
    ::close(pair[1]);
}
BENCHMARK(BM_OneEventBesideIdleSockets)->Arg(10)->Arg(1000)->Arg(10000);

} // namespace

int main(int argc, char** argv)
{
    const auto given = [&](const char* option) {
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], option) == 0)
                return true;
        return false;
    };
    if (given("--glib"))
        ProcessSetup::RaiseOpenFileLimit();
    else if (given("--window"))
        ProcessSetup::PrepareWindow();
    else
        ProcessSetup::PrepareHeadless();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
