#pragma once
// Answers every client through a legacy logon into the channel "Scale". It serves on its own
// thread over epoll, so its cost follows the traffic rather than the number of connections,
// and it never waits for the driver's event loop.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <thread>
#include <unordered_map>

class ScaleServer {
public:
    ScaleServer();
    ~ScaleServer();
    ScaleServer(const ScaleServer&) = delete;
    ScaleServer& operator=(const ScaleServer&) = delete;

    // Listens on the first free 127.10.0.x port 6112 and starts serving.
    bool listen();
    QString host() const { return m_host; }

private:
    struct Client {
        QByteArray incoming;
        QByteArray outgoing;
        QByteArray name;
        bool waitingToWrite = false;
    };

    void run();
    void accept();
    void serve(int fd, Client& client);
    void answer(Client& client, quint8 id, const QByteArray& payload);
    bool flush(int fd, Client& client);
    void drop(int fd);

    const QByteArray m_authInfo;
    QString m_host;
    int m_listener = -1;
    int m_epoll = -1;
    int m_stop = -1;
    std::thread m_thread;
    std::unordered_map<int, Client> m_clients;
};
