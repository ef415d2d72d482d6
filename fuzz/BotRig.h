#pragma once
// One bot of a temporary home with a realistic profile, connected over loopback to a peer
// the fuzz target speaks for: the Battle.net server, or the SOCKS proxy in front of it. The
// home, its game files and the listening socket are made once; each run writes the profile
// afresh, empties the chat cache and makes a new bot, so no run inherits another's state.

#include "RecordingPlugin.h"
#include "TempHome.h"
#include "clsBot.h"

#include <QtCore/QStringList>
#include <QtNetwork/QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;

class BotRig {
public:
    enum class Route { Direct, Socks4, Socks5 };

    BotRig();
    ~BotRig();

    // A fresh bot for the profile: client picks one of the seven clients, route how it connects.
    clsBot& start(uint8_t client, Route route = Route::Direct);
    // Connects the bot to the peer and waits for its first bytes (protocol byte or proxy request).
    bool connect();
    // The peer writes these bytes as one arrival and waits until the bot has read them.
    void deliver(const QByteArray& bytes);
    // Drops the bot and the peer's socket.
    void finish();

    clsBot& bot() { return *m_bot; }
    QString home() const { return m_home.path(); }
    QString cacheFile() const;
    // Plug-in events (without the bot's own sends, which carry random tokens) and status
    // lines, in order.
    QStringList observed() const;

private:
    bool waitFor(const std::function<bool()>& done);

    TempHome m_home;
    // The Battle.net port and the proxy's, on one loopback address.
    QTcpServer m_server;
    QTcpServer m_proxy;
    QTcpServer* m_listener = nullptr;
    QString m_profileFile;
    QTcpSocket* m_peer = nullptr;
    QTcpSocket* m_botSocket = nullptr;
    quint64 m_reads = 0;
    std::unique_ptr<clsBot> m_bot;
    TickClock m_clock;
    RecordingPlugin m_plugin;
};
