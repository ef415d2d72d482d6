/*
 * Injects faults from the serving thread: every tick first handles the single restart, then draws
 * a number of faults and a random client for each. inject() either queues bytes in the client's
 * outgoing buffer and flushes them, closes the connection, or marks the client as unanswered,
 * which answer() then obeys. The random generator and the counts have no lock, so counts should be
 * read after finish().
 */
#include "FaultServer.h"

#include <sys/socket.h>

#include <vector>

namespace {

constexpr int TickMs = 100;
constexpr int BurstEvents = 200;

} // namespace

FaultServer::FaultServer(quint32 seed, double faultsPerMinute, std::chrono::milliseconds restartAfter,
                         std::chrono::milliseconds downtime)
    : m_random(seed)
    , m_faultsPerTick(faultsPerMinute * TickMs / 60000.0)
    , m_restartAt(Clock::now() + restartAfter)
    , m_downtime(downtime)
{
    // Must be set before listen() starts the thread, which reads it without a lock.
    setTickInterval(TickMs);
}

FaultServer::~FaultServer()
{
    stop();
}

// The order must follow the Fault enum, and FaultCount is not a valid argument.
const char* FaultServer::name(Fault fault)
{
    static const char* const names[] = {"drop", "reset", "garbage", "truncated packet", "chat burst", "flood", "stop answering", "restart"};
    return names[fault];
}

void FaultServer::answer(int fd, Client& client, quint8 id, const QByteArray& payload)
{
    if (client.answering)
        ScaleServer::answer(fd, client, id, payload);
}

void FaultServer::tick()
{
    const Clock::time_point now = Clock::now();
    // When the address cannot be bound, m_down stays true and the next tick tries again.
    if (m_down && now >= m_reopenAt)
        m_down = !reopenListener();
    else if (!m_down && now >= m_restartAt && m_counts[Restart] == 0)
        restart();
    // Whole faults per tick, plus one more with the fraction's probability.
    int faults = int(m_faultsPerTick);
    // At 60 faults a minute a tick is due 0.1 faults: none for certain, and one with a chance of 1
    // in 10.
    if (std::uniform_real_distribution<double>(0, 1)(m_random) < m_faultsPerTick - faults)
        ++faults;
    // Harmless-looking faults come more often than those that end a bot's connection for good.
    static const std::array<int, Restart> weights = {1, 1, 1, 1, 4, 4, 2};
    // The weights add up to 14, so a flood has a chance of 4 in 14. The array ends before Restart,
    // which is therefore never drawn.
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    for (; faults > 0 && !clients().empty(); --faults) {
        auto victim = clients().begin();
        // Drawn anew for each fault, since the previous one may have removed its client.
        std::advance(victim, std::uniform_int_distribution<size_t>(0, clients().size() - 1)(m_random));
        inject(Fault(pick(m_random)), victim->first, victim->second);
    }
}

void FaultServer::inject(Fault fault, int fd, Client& client)
{
    ++m_counts[fault];
    switch (fault) {
    case Drop:
        drop(fd);
        return;
    case Reset: {
        // A zero linger time makes the close a reset.
        const linger abortive = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        drop(fd);
        return;
    }
    case Garbage:
        for (int i = 0; i < 32; ++i)
            client.outgoing += char(m_random());
        break;
    case Truncated: {
        const QByteArray event = chatEvent(0x05, 0, "cut", "this packet never ends");
        // The header still announces the full length, so the receiver waits for bytes that never
        // come.
        client.outgoing += event.left(event.size() / 2);
        // A false result means flush() has already closed the descriptor; it must not be dropped
        // twice.
        if (flush(fd, client))
            drop(fd);
        return;
    }
    case ChatBurst:
        for (int i = 0; i < BurstEvents; ++i)
            client.outgoing += chatEvent(0x05, 0, "burst", "talk " + QByteArray::number(i));
        break;
    case Flood:
        client.outgoing += packet(0x13, {});
        break;
    case Silence:
        client.answering = false;
        return;
    case Restart:
    case FaultCount:
        return;
    }
    flush(fd, client);
}

void FaultServer::restart()
{
    // This count also keeps tick() from restarting a second time.
    ++m_counts[Restart];
    closeAll();
    m_down = true;
    m_reopenAt = Clock::now() + m_downtime;
}
