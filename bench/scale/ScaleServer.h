#pragma once
// Answers every client through a legacy logon into the channel "Scale". It serves on its own
// thread over epoll, so its cost follows the traffic rather than the number of connections,
// and it never waits for the driver's event loop. A subclass may change the answers and act
// on a periodic tick of the serving thread (the soak's fault-injecting server does).

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <thread>
#include <unordered_map>

class ScaleServer {
public:
    ScaleServer();
    virtual ~ScaleServer();
    ScaleServer(const ScaleServer&) = delete;
    ScaleServer& operator=(const ScaleServer&) = delete;

    // Listens on the first free 127.10.0.x port 6112 and starts serving.
    bool listen();
    QString host() const { return m_host; }

    static QByteArray packet(quint8 id, const QByteArray& payload);
    static QByteArray chatEvent(qint32 event, qint32 flags, const QByteArray& user, const QByteArray& text);

protected:
    struct Client {
        QByteArray incoming;
        QByteArray outgoing;
        QByteArray name;
        bool waitingToWrite = false;
        // Cleared by a subclass that has stopped answering this client.
        bool answering = true;
    };

    // Queues the answer to one packet of a client; it must not drop the client.
    virtual void answer(int fd, Client& client, quint8 id, const QByteArray& payload);
    // Runs on the serving thread about every tickInterval milliseconds, when that is set.
    virtual void tick() {}
    void setTickInterval(int milliseconds) { m_tickMs = milliseconds; }
    // Ends serving; a subclass calls it first in its destructor, before its own parts go.
    void stop();

    std::unordered_map<int, Client>& clients() { return m_clients; }
    // Sends what is queued; false when the client was dropped meanwhile.
    bool flush(int fd, Client& client);
    void drop(int fd);
    // Stops accepting (new connections are refused) and starts again on the same address.
    void closeListener();
    bool reopenListener();
    // A restart's first half: the listener and every connection closed at once.
    void closeAll();

private:
    void run();
    void accept();
    void serve(int fd, Client& client);
    bool bindTo(quint32 host);

    const QByteArray m_authInfo;
    QString m_host;
    quint32 m_hostAddress = 0;
    int m_listener = -1;
    int m_epoll = -1;
    int m_stop = -1;
    int m_tickMs = -1;
    std::thread m_thread;
    std::unordered_map<int, Client> m_clients;
};
