#pragma once
// One bot of a temporary home with a realistic profile, on an in-memory connection whose
// other end the fuzz target plays: the Battle.net server, or the SOCKS proxy in front of it.
// The bot's own socket code, framing, proxy step and handlers all run; only the network is
// left out, so a run costs microseconds. The home and its game files are made once; each run
// writes the profile afresh, empties the chat cache and makes a new bot, so no run inherits
// another's state. Each client and route has a profile of its own, written again only when a
// run changed it, so the bot's many setting reads are served from the parsed copy as in a
// long-running program.

#include "MemorySocket.h"
#include "RigPlugin.h"
#include "TempHome.h"
#include "FileStamp.h"
#include "clsBot.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <memory>

class BotRig {
public:
    enum class Route { Direct, Socks4, Socks5 };

    BotRig();
    ~BotRig();

    // A fresh bot for the profile: client picks one of the seven clients, route how it connects.
    clsBot& start(uint8_t client, Route route = Route::Direct);
    // Connects the bot to the peer, which must get its first bytes (protocol byte or proxy
    // request).
    void connect();
    // The peer writes these bytes as one arrival; queued events run before the next one.
    void deliver(const QByteArray& bytes);
    // The peer closes the connection.
    void close();
    // Drops the bot.
    void finish();

    clsBot& bot() { return *m_bot; }
    QString home() const { return m_home.path(); }
    QString cacheFile() const { return m_cacheFile; }
    // Plug-in events and status lines, in order.
    QStringList observed() const { return m_plugin.events; }

private:
    QString profileFile(const QString& name) const;
    // The profile's name; its file is written unless it is as the rig last left it.
    QString writeProfile(const QByteArray& client, Route route);

    TempHome m_home;
    // What each profile file was when the rig wrote it.
    QHash<QString, FileStamp> m_written;
    QString m_cacheFile;
    // Owned by the bot.
    MemorySocket* m_socket = nullptr;
    std::unique_ptr<clsBot> m_bot;
    TickClock m_clock;
    RigPlugin m_plugin;
};
