#pragma once
// The scale run's server with faults: at random moments it drops or resets a connection,
// sends garbage, a truncated packet, a burst of chat or a flood notice, stops answering a
// client, and once in the run restarts (every connection closed, new ones refused for a
// few seconds).

#include "ScaleServer.h"

#include <array>
#include <chrono>
#include <random>

class FaultServer final : public ScaleServer {
public:
    enum Fault { Drop, Reset, Garbage, Truncated, ChatBurst, Flood, Silence, Restart, FaultCount };

    // faultsPerMinute faults spread over the clients at random; the restart comes after
    // restartAfter and lasts downtime.
    FaultServer(quint32 seed, double faultsPerMinute, std::chrono::milliseconds restartAfter,
                std::chrono::milliseconds downtime);
    ~FaultServer() override;

    // Stops serving; the counts are final after it.
    void finish() { stop(); }
    int count(Fault fault) const { return m_counts[fault]; }
    static const char* name(Fault fault);

protected:
    void answer(int fd, Client& client, quint8 id, const QByteArray& payload) override;
    void tick() override;

private:
    using Clock = std::chrono::steady_clock;
    void inject(Fault fault, int fd, Client& client);
    void restart();

    std::mt19937 m_random;
    double m_faultsPerTick;
    Clock::time_point m_restartAt;
    Clock::time_point m_reopenAt;
    std::chrono::milliseconds m_downtime;
    bool m_down = false;
    std::array<int, FaultCount> m_counts = {};
};
