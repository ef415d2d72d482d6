#include "BotRig.h"

#include "FuzzSupport.h"
#include "GameFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace {

const QByteArray ServerAddress = QByteArrayLiteral("127.0.0.1");
const QByteArray ProxyAddress = QByteArrayLiteral("127.0.0.2:1080");

// Every run empties the chat cache and most write to it; on a disk a truncation may flush.
QString MemoryBackedFolder()
{
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
}

// Stamps the file a few seconds back, as a profile written long before would be: the bot's
// reads then trust the parsed copy at once, where a file written within the clock's last tick
// is read again at every use.
void Backdate(const QString& file)
{
    timespec times[2] {};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= 3;
    times[0] = times[1];
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
}

} // namespace

BotRig::BotRig()
    : m_home(MemoryBackedFolder())
{
    FuzzSupport::EnsureApplication();
    for (const QByteArray& client : GameFiles::Clients())
        GameFiles::Install(m_home.path(), client);
    m_clock.setSource([] { return qint32(1000000); });
}

BotRig::~BotRig()
{
    finish();
}

QString BotRig::profileFile(const QString& name) const
{
    return m_home.path() + QStringLiteral("/Profiles/") + name + QStringLiteral(".ini");
}

QString BotRig::writeProfile(const QByteArray& client, Route route)
{
    static const char* const RouteNames[] = {"direct", "socks4", "socks5"};
    const QString name = QString::fromLatin1(client + '-' + RouteNames[int(route)]);
    const QString file = profileFile(name);
    const auto written = m_written.constFind(name);
    if (written != m_written.cend() && FileStamp::ofPath(QFile::encodeName(file)) == *written)
        return name;
    TempHome::Settings login = {{"Username", "Tavrix"}, {"Password", "secret"}, {"Server", ServerAddress},
                                {"Client", client}, {"Verbyte", "D3"}, {"Channel", "Op Tavrix"},
                                {"Email", "tavrix@example.com"}, {"Proxy", ProxyAddress},
                                {"SocksVer", route == Route::Socks4 ? "4" : "5"}};
    login += GameFiles::KeySettings(client);
    const TempHome::Settings options = {{"Caching", "1"}, {"Proxied", route == Route::Direct ? "0" : "1"},
                                        {"ReplyPing", "1"}, {"SendPing", "0"}, {"Spawned", "0"}};
    m_home.addProfile(name, login, options);
    Backdate(file);
    if (const std::optional<FileStamp> stamp = FileStamp::ofPath(QFile::encodeName(file)))
        m_written.insert(name, *stamp);
    return name;
}

clsBot& BotRig::start(uint8_t client, Route route)
{
    finish();
    const QList<QByteArray>& clients = GameFiles::Clients();
    const QString profile = writeProfile(clients.at(client % clients.size()), route);
    m_cacheFile = m_home.path() + QStringLiteral("/Cache/") + profile + QStringLiteral(".lrd");
    QFile::remove(m_cacheFile);

    m_socket = new MemorySocket;
    m_bot = std::make_unique<clsBot>(nullptr, m_socket);
    m_bot->setHome(m_home.path());
    m_bot->setClock(&m_clock);
    m_bot->setProfile(profile);
    m_bot->setFile(profileFile(profile));
    m_bot->setIndex(1);
    QObject::connect(m_bot.get(), &clsBot::statusChanged, [this](qint16, qint32 color, const QString& text) {
        // Into the plug-in's list, so status lines and events keep their order.
        m_plugin.events.append(QStringLiteral("Status(%1,%2)").arg(color).arg(text));
    });
    m_bot->AttachInterface(&m_plugin, QStringLiteral("Recorder"));
    return *m_bot;
}

void BotRig::connect()
{
    m_bot->Connect();
    m_socket->accept();
    if (m_socket->takeWritten().isEmpty())
        FuzzSupport::Fail("the bot greets its peer", QStringLiteral("its first bytes"), QStringLiteral("nothing"));
    m_plugin.events.clear();
}

void BotRig::deliver(const QByteArray& bytes)
{
    m_socket->deliver(bytes);
    // What the network would let run between two arrivals.
    FuzzSupport::ProcessEvents();
    // What the bot answers is not looked at; taking it keeps the buffer small.
    m_socket->takeWritten();
}

void BotRig::close()
{
    m_socket->peerClose();
    FuzzSupport::ProcessEvents();
}

void BotRig::finish()
{
    m_bot.reset();
    m_socket = nullptr;
    m_plugin.events.clear();
    FuzzSupport::ProcessEvents();
}
