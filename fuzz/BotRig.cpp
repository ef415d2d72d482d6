#include "BotRig.h"

#include "FuzzSupport.h"
#include "GameFiles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <unistd.h>

namespace {

constexpr quint16 ProxyPort = 1080;

} // namespace

BotRig::BotRig()
{
    FuzzSupport::EnsureApplication();
    for (const QByteArray& client : GameFiles::Clients())
        GameFiles::Install(m_home.path(), client);
    // A loopback address of this process's own, so parallel fuzzing jobs do not meet.
    for (int attempt = 0; attempt < 64 && !m_proxy.isListening(); ++attempt) {
        const quint32 pid = quint32(getpid()) + quint32(attempt) * 7919u;
        const QHostAddress address(QStringLiteral("127.%1.%2.%3").arg(100 + pid % 100).arg(pid / 100 % 250 + 1).arg(pid / 25000 % 250 + 1));
        m_server.close();
        if (m_server.listen(address, clsBot::BattleNetPort))
            m_proxy.listen(address, ProxyPort);
    }
    if (!m_proxy.isListening())
        FuzzSupport::Fail("the rig listens on loopback", QStringLiteral("a free port"), m_server.errorString());
    m_clock.setSource([] { return qint32(1000000); });
}

BotRig::~BotRig()
{
    finish();
}

QString BotRig::cacheFile() const
{
    return m_home.path() + QStringLiteral("/Cache/main.lrd");
}

clsBot& BotRig::start(uint8_t client, Route route)
{
    finish();
    const QList<QByteArray>& clients = GameFiles::Clients();
    const QByteArray code = clients.at(client % clients.size());
    const QByteArray host = m_server.serverAddress().toString().toLatin1();
    const QByteArray proxyPort = QByteArray::number(ProxyPort);
    m_listener = route == Route::Direct ? &m_server : &m_proxy;
    TempHome::Settings login = {{"Username", "Tavrix"}, {"Password", "secret"}, {"Server", host},
                                {"Client", code}, {"Verbyte", "D3"}, {"Channel", "Op Tavrix"},
                                {"Email", "tavrix@example.com"}, {"Proxy", host + ':' + proxyPort},
                                {"SocksVer", route == Route::Socks4 ? "4" : "5"}};
    login += GameFiles::KeySettings(code);
    const TempHome::Settings options = {{"Caching", "1"}, {"Proxied", route == Route::Direct ? "0" : "1"},
                                        {"ReplyPing", "1"}, {"SendPing", "0"}, {"Spawned", "0"}};
    m_profileFile = m_home.addProfile(QStringLiteral("main"), login, options);
    QFile::remove(cacheFile());

    m_bot = std::make_unique<clsBot>();
    m_bot->setHome(m_home.path());
    m_bot->setClock(&m_clock);
    m_bot->setProfile(QStringLiteral("main"));
    m_bot->setFile(m_profileFile);
    m_bot->setIndex(1);
    QObject::connect(m_bot.get(), &clsBot::statusChanged, [this](qint16, qint32 color, const QString& text) {
        // Into the plug-in's list, so status lines and events keep their order.
        m_plugin.events.append(QStringLiteral("Status(%1,%2)").arg(color).arg(text));
    });
    m_bot->AttachInterface(&m_plugin, QStringLiteral("Recorder"));
    // The socket is the bot's own child; counting its reads tells when an arrival was handled.
    m_botSocket = m_bot->findChild<QTcpSocket*>();
    QObject::connect(m_botSocket, &QTcpSocket::readyRead, [this] { ++m_reads; });
    return *m_bot;
}

bool BotRig::waitFor(const std::function<bool()>& done)
{
    // Sleeps until a socket or the guard has something to say instead of spinning: the
    // fuzzer shares its cores.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(2000);
    while (!done()) {
        if (!guard.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool BotRig::connect()
{
    m_bot->Connect();
    if (!waitFor([this] { return m_listener->hasPendingConnections(); }))
        return false;
    m_peer = m_listener->nextPendingConnection();
    if (!m_peer)
        return false;
    const bool greeted = waitFor([this] { return m_peer->bytesAvailable() > 0; });
    m_peer->readAll();
    m_plugin.events.clear();
    return greeted;
}

void BotRig::deliver(const QByteArray& bytes)
{
    if (!m_peer || !m_bot->SocketConnected() || bytes.isEmpty())
        return;
    const quint64 before = m_reads;
    m_peer->write(bytes);
    m_peer->flush();
    // Handled once the bot has read and nothing is left waiting in its socket; a bot that
    // closed the connection reads no more.
    waitFor([&] {
        return !m_bot->SocketConnected() || (m_reads > before && m_botSocket->bytesAvailable() == 0 && m_peer->bytesToWrite() == 0);
    });
    // What the bot answers is not looked at; reading it keeps the peer's buffers small.
    m_peer->readAll();
}

void BotRig::finish()
{
    m_bot.reset();
    m_botSocket = nullptr;
    delete m_peer;
    m_peer = nullptr;
    for (QTcpServer* listener : {&m_server, &m_proxy}) {
        while (QTcpSocket* stale = listener->nextPendingConnection())
            delete stale;
    }
    m_plugin.events.clear();
    FuzzSupport::ProcessEvents();
}

QStringList BotRig::observed() const
{
    QStringList out;
    for (const QString& event : m_plugin.events) {
        if (!event.startsWith(QLatin1String("OnPacketSent")))
            out.append(event);
    }
    return out;
}
