// The headless runner's event dispatcher at the edges the protocol tests do not reach:
// timer order and starvation, descriptors reused within one pass, regular files, and
// wake-ups from another thread.

#include "TestSupport.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTemporaryFile>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A connected non-blocking pair, closed at the end of the scope. A test that closes an end itself
// must set that entry to -1, or the destructor closes a number that may by then belong to another
// descriptor.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fd); }
    ~SocketPair()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
};

} // namespace

// If another dispatcher were installed, the tests below would exercise that one and say nothing
// about this one.
TEST(EpollEventDispatcher, IsTheDispatcherOfTheseTests)
{
    EXPECT_STREQ(QCoreApplication::eventDispatcher()->metaObject()->className(), "EpollEventDispatcher");
}

TEST(EpollEventDispatcher, TimersFireInDeadlineOrderAndAZeroTimerStarvesNothing)
{
    QStringList fired;
    // Started out of deadline order, so the expected 10, 20, 30 cannot come from the order of
    // starting.
    QTimer::singleShot(30, [&] { fired << "30"; });
    QTimer::singleShot(10, [&] { fired << "10"; });
    QTimer::singleShot(20, [&] { fired << "20"; });

    // A zero-interval timer runs once per pass: sockets and other timers still get their turn.
    int spins = 0;
    QTimer spinner;
    QObject::connect(&spinner, &QTimer::timeout, [&] { ++spins; });
    spinner.start(0);
    // Declared before the notifier and so destroyed after it: the notifier unregisters while its
    // descriptor is still open.
    SocketPair pair;
    QSocketNotifier reader(pair.fd[0], QSocketNotifier::Read);
    bool read = false;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        char c;
        // Each activation assigns the flag anew, so a further one with nothing left to read would
        // turn it back to false.
        read = ::read(pair.fd[0], &c, 1) == 1;
    });
    ASSERT_EQ(::write(pair.fd[1], "x", 1), 1);

    EXPECT_TRUE(runUntil([&] { return fired.size() == 3 && read; }));
    EXPECT_EQ(fired, QStringList({"10", "20", "30"}));
    EXPECT_GT(spins, 0);

    const int id = spinner.timerId();
    const auto timers = QCoreApplication::eventDispatcher()->registeredTimers(&spinner);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.front().timerId, id);
    EXPECT_EQ(timers.front().interval, 0);
    spinner.start(60000);
    // The id is asked for again because a restart may change it. The 1000 ms of slack covers the
    // time between start and question.
    EXPECT_GT(QCoreApplication::eventDispatcher()->remainingTime(spinner.timerId()), 59000);
    spinner.stop();
    EXPECT_EQ(QCoreApplication::eventDispatcher()->remainingTime(spinner.timerId()), -1);
    EXPECT_TRUE(QCoreApplication::eventDispatcher()->registeredTimers(&spinner).isEmpty());
}

TEST(EpollEventDispatcher, ATimerStoppedByAnotherDueInTheSamePassDoesNotFire)
{
    // Both are due in the same pass; whichever runs first stops the other.
    QTimer first, second;
    int fired = 0;
    QObject::connect(&first, &QTimer::timeout, [&] {
        ++fired;
        first.stop();
        second.stop();
    });
    QObject::connect(&second, &QTimer::timeout, [&] {
        ++fired;
        first.stop();
        second.stop();
    });
    first.start(5);
    second.start(5);
    ASSERT_TRUE(runUntil([&] { return !first.isActive() && !second.isActive(); }));
    bool later = false;
    // Waits well past the 5 ms deadlines, so that a shot wrongly left pending would have time to
    // raise the count to 2.
    QTimer::singleShot(20, [&] { later = true; });
    ASSERT_TRUE(runUntil([&] { return later; }));
    EXPECT_EQ(fired, 1);
}

TEST(EpollEventDispatcher, ADescriptorReusedWithinOnePassHearsNothingOfItsPredecessor)
{
    // Both sockets are readable when the pass begins. Whichever is served first closes the
    // other and opens a silent event counter, which the system gives the same number.
    SocketPair a, b;
    ASSERT_EQ(::write(a.fd[1], "x", 1), 1);
    ASSERT_EQ(::write(b.fd[1], "x", 1), 1);
    auto notifierA = std::make_unique<QSocketNotifier>(a.fd[0], QSocketNotifier::Read);
    auto notifierB = std::make_unique<QSocketNotifier>(b.fd[0], QSocketNotifier::Read);
    std::unique_ptr<QSocketNotifier> reused;
    int reusedFd = -1;
    int wrongActivations = 0;
    bool replaced = false;
    const auto replaceOther = [&](std::unique_ptr<QSocketNotifier>& other, int& otherFd) {
        // The byte in the surviving socket is never read, so its notifier keeps firing; the flag
        // limits the exchange to once.
        if (replaced)
            return;
        replaced = true;
        const int number = otherFd;
        // The notifier goes before the descriptor is closed, so that it unregisters while the
        // number still means the old socket.
        other.reset();
        ::close(otherFd);
        // Keeps SocketPair from closing the number, which the event counter is about to take over.
        otherFd = -1;
        reusedFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // A failed assertion leaves just this lambda; as the flag is already set, the wait outside
        // still ends.
        ASSERT_EQ(reusedFd, number) << "the system did not hand out the freed number";
        reused = std::make_unique<QSocketNotifier>(reusedFd, QSocketNotifier::Read);
        QObject::connect(reused.get(), &QSocketNotifier::activated, [&] { ++wrongActivations; });
    };
    QObject::connect(notifierA.get(), &QSocketNotifier::activated, [&] { replaceOther(notifierB, b.fd[0]); });
    QObject::connect(notifierB.get(), &QSocketNotifier::activated, [&] { replaceOther(notifierA, a.fd[0]); });

    ASSERT_TRUE(runUntil([&] { return replaced; }));
    // One more pass gives a leftover event for the old socket the chance to reach the new
    // notifier.
    QCoreApplication::processEvents();
    EXPECT_EQ(wrongActivations, 0);
    reused.reset();
    if (reusedFd >= 0)
        ::close(reusedFd);
}

TEST(EpollEventDispatcher, ARegularFileIsAlwaysReadableAsWithPoll)
{
    // epoll refuses regular files with EPERM, while poll reports them as readable, so the
    // dispatcher has to serve them in another way.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write("line\n"), 5);
    // The raw read() below starts at the descriptor's own offset; left at the end, it would get
    // nothing.
    ASSERT_TRUE(file.seek(0));
    QSocketNotifier notifier(file.handle(), QSocketNotifier::Read);
    QByteArray content;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char chunk[16];
        // The first activation reads 5 bytes; a later one gets 0 at the end of the file and
        // switches the notifier off, which ends the wait.
        const ssize_t n = ::read(file.handle(), chunk, sizeof chunk);
        if (n > 0)
            content.append(chunk, n);
        else
            notifier.setEnabled(false);
    });
    EXPECT_TRUE(runUntil([&] { return !notifier.isEnabled(); }));
    EXPECT_EQ(content, "line\n");
}

TEST(EpollEventDispatcher, AnotherThreadWakesABlockedLoop)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    // Without this guard a lost wake-up would hang the whole run instead of failing one test.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        loop.quit();
    });
    guard.start(5000);
    // Queued, the call is run by the loop's own thread. It may be posted before exec() starts and
    // still takes effect, whereas a direct quit() that early would be lost.
    std::thread poster([&] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
    loop.exec();
    poster.join();
    EXPECT_FALSE(timedOut);
}
