#include "clsScripts.h"

#include "ScriptBot.h"
#include "ScriptRuntime.h"

#include <tavrix/ServerText.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtQml/QJSEngine>

namespace {

// Editors write a file in steps (truncate, write, rename): load once they are done.
constexpr int ReloadDelayMs = 100;

// One watcher for every bot: each would otherwise hold an inotify instance of its own, and the
// system allows a user only 128 of them.
std::shared_ptr<QFileSystemWatcher> SharedWatcher()
{
    static std::weak_ptr<QFileSystemWatcher> shared;
    std::shared_ptr<QFileSystemWatcher> watcher = shared.lock();
    if (!watcher) {
        watcher = std::make_shared<QFileSystemWatcher>();
        shared = watcher;
    }
    return watcher;
}

} // namespace

clsScripts::clsScripts()
{
    m_reload.setSingleShot(true);
    m_reload.setInterval(ReloadDelayMs);
    connect(&m_reload, &QTimer::timeout, this, &clsScripts::Reload);
}

clsScripts::~clsScripts() = default;

void clsScripts::Initialize(tavrix::IBot& oAPI)
{
    m_host = std::make_unique<ScriptBot>(oAPI);
    m_watcher = SharedWatcher();
    const auto changed = [this](const QString& path) {
        const QString folder = m_host->Home() + QStringLiteral("/Scripts");
        if (path == m_host->Home() || path.startsWith(folder))
            m_reload.start();
    };
    connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, changed);
    Reload();
}

void clsScripts::Terminate()
{
    m_reload.stop();
    if (m_watcher)
        m_watcher->disconnect(this);
    m_runtime.reset();
    m_host.reset();
}

QString clsScripts::ScriptName() const
{
    return m_runtime ? m_runningName : QString();
}

void clsScripts::WatchPaths()
{
    // A file replaced by renaming loses its watch; the folder's watch sees that and this adds it again.
    const QString home = m_host->Home();
    QStringList paths = {home, home + QStringLiteral("/Scripts")};
    if (!m_triedFile.isEmpty())
        paths.append(m_triedFile);
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    for (const QString& path : std::as_const(paths)) {
        if (!watched.contains(path) && QFileInfo::exists(path))
            m_watcher->addPath(path);
    }
}

void clsScripts::Reload()
{
    const QString home = m_host->Home();
    const QString profileScript = QStringLiteral("Scripts/") + m_host->Profile() + QStringLiteral(".js");
    const QString defaultScript = QStringLiteral("Scripts/default.js");
    const QString name = QFileInfo::exists(home + QLatin1Char('/') + profileScript) ? profileScript : defaultScript;
    const QString file = home + QLatin1Char('/') + name;
    QFile script(file);
    const bool found = script.open(QIODevice::ReadOnly);
    const QByteArray source = found ? script.read(MaxScriptBytes + 1) : QByteArray();
    const bool reload = m_tried;
    if (reload && found == !m_triedFile.isEmpty() && file == m_triedFile && source == m_triedSource) {
        WatchPaths();
        return;
    }
    m_tried = true;
    m_triedFile = found ? file : QString();
    m_triedSource = source;
    WatchPaths();
    if (!found) {
        m_runtime.reset();
        m_host->ShowStatus(tavrix::ColorRed, QStringLiteral("no script %1 or %2 in %3, nothing runs").arg(profileScript, defaultScript, home));
        return;
    }

    QString error;
    std::unique_ptr<ScriptRuntime> runtime = Compile(source, name, &error);
    if (!runtime) {
        m_host->Report(error);
        if (m_runtime)
            m_host->Note(QStringLiteral("%1 stays active").arg(m_runningName));
        return;
    }
    m_runtime = std::move(runtime);
    m_runningName = name;
    m_host->Note(QStringLiteral("loaded %1").arg(name));
    if (reload)
        m_host->ShowStatus(tavrix::ColorWhite, QStringLiteral("loaded %1").arg(name));
}

std::unique_ptr<ScriptRuntime> clsScripts::Compile(const QByteArray& source, const QString& name, QString* error)
{
    if (source.size() > MaxScriptBytes) {
        *error = QStringLiteral("%1 is larger than %2 KB and is not loaded").arg(name).arg(MaxScriptBytes / 1024);
        return nullptr;
    }
    bool limitOk = false;
    const int limit = m_host->Setting(QStringLiteral("TimeLimit")).toInt(&limitOk);
    auto runtime = std::make_unique<ScriptRuntime>(*m_host, std::chrono::milliseconds(limitOk && limit > 0 ? limit : DefaultTimeLimit));
    if (!runtime->Load(tavrix::ServerText(source), name, error))
        return nullptr;
    return runtime;
}

template <typename MakeArgs>
void clsScripts::Raise(const QString& handler, MakeArgs&& makeArgs)
{
    if (m_runtime)
        m_runtime->Raise(handler, std::forward<MakeArgs>(makeArgs));
}

void clsScripts::RaiseUserText(const QString& handler, const QByteArray& user, qint32 ping, qint32 flags, const QByteArray& text)
{
    Raise(handler, [&] { return QJSValueList{tavrix::ServerText(user), ping, flags, tavrix::ServerText(text)}; });
}

void clsScripts::OnPacketReceive(quint8& ID, QByteArray& Data)
{
    Raise(QStringLiteral("OnPacketReceive"), [&] { return QJSValueList{int(ID), m_runtime->Engine().toScriptValue(Data)}; });
}

void clsScripts::OnPacketSent(quint8& ID, QByteArray& Data)
{
    Raise(QStringLiteral("OnPacketSent"), [&] { return QJSValueList{int(ID), m_runtime->Engine().toScriptValue(Data)}; });
}

void clsScripts::OnConnecting() { Raise(QStringLiteral("OnConnecting"), [] { return QJSValueList(); }); }

void clsScripts::OnConnected() { Raise(QStringLiteral("OnConnected"), [] { return QJSValueList(); }); }

void clsScripts::OnDisconnect()
{
    if (m_host)
        m_host->Roster().Clear();
    Raise(QStringLiteral("OnDisconnect"), [] { return QJSValueList(); });
}

void clsScripts::OnSocketError(qint16& Number, QString& Description)
{
    Raise(QStringLiteral("OnSocketError"), [&] { return QJSValueList{int(Number), Description}; });
}

void clsScripts::OnProxyConnect() { Raise(QStringLiteral("OnProxyConnect"), [] { return QJSValueList(); }); }

void clsScripts::OnProxyGranted() { Raise(QStringLiteral("OnProxyGranted"), [] { return QJSValueList(); }); }

void clsScripts::OnProxyAuth() { Raise(QStringLiteral("OnProxyAuth"), [] { return QJSValueList(); }); }

void clsScripts::OnProxyRejected(quint8& code)
{
    Raise(QStringLiteral("OnProxyRejected"), [&] { return QJSValueList{int(code)}; });
}

void clsScripts::OnProblem(tavrix::Problem& Err, QByteArray& Info)
{
    Raise(QStringLiteral("OnProblem"), [&] { return QJSValueList{int(Err), tavrix::ServerText(Info)}; });
}

void clsScripts::OnUserTalk(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    RaiseUserText(QStringLiteral("OnUserTalk"), Username, Ping, Flags, Message);
}

void clsScripts::OnUserEmote(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    RaiseUserText(QStringLiteral("OnUserEmote"), Username, Ping, Flags, Message);
}

void clsScripts::OnUserWhisperTo(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    RaiseUserText(QStringLiteral("OnUserWhisperTo"), Username, Ping, Flags, Message);
}

void clsScripts::OnUserWhisperFrom(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    RaiseUserText(QStringLiteral("OnUserWhisperFrom"), Username, Ping, Flags, Message);
}

void clsScripts::OnUserPresent(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring)
{
    if (m_host)
        m_host->Roster().Add(Username, Ping, Flags, Statstring);
    RaiseUserText(QStringLiteral("OnUserPresent"), Username, Ping, Flags, Statstring);
}

void clsScripts::OnUserJoin(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring)
{
    if (m_host)
        m_host->Roster().Add(Username, Ping, Flags, Statstring);
    RaiseUserText(QStringLiteral("OnUserJoin"), Username, Ping, Flags, Statstring);
}

void clsScripts::OnUserLeave(QByteArray& Username, qint32& Flags)
{
    if (m_host)
        m_host->Roster().Remove(Username);
    Raise(QStringLiteral("OnUserLeave"), [&] { return QJSValueList{tavrix::ServerText(Username), Flags}; });
}

void clsScripts::OnUserFlags(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring)
{
    if (m_host)
        m_host->Roster().Update(Username, Ping, Flags, Statstring);
    RaiseUserText(QStringLiteral("OnUserFlags"), Username, Ping, Flags, Statstring);
}

void clsScripts::OnChannel(QByteArray& Channel, qint32& Flags)
{
    if (m_host)
        m_host->Roster().Clear();
    Raise(QStringLiteral("OnChannel"), [&] { return QJSValueList{tavrix::ServerText(Channel), Flags}; });
}

void clsScripts::OnChannelFull() { Raise(QStringLiteral("OnChannelFull"), [] { return QJSValueList(); }); }

void clsScripts::OnChannelEmpty() { Raise(QStringLiteral("OnChannelEmpty"), [] { return QJSValueList(); }); }

void clsScripts::OnChannelRestricted() { Raise(QStringLiteral("OnChannelRestricted"), [] { return QJSValueList(); }); }

void clsScripts::OnBroadcast(QByteArray& Username, QByteArray& Message)
{
    Raise(QStringLiteral("OnBroadcast"), [&] { return QJSValueList{tavrix::ServerText(Username), tavrix::ServerText(Message)}; });
}

void clsScripts::OnInformation(QByteArray& Message)
{
    Raise(QStringLiteral("OnInformation"), [&] { return QJSValueList{tavrix::ServerText(Message)}; });
}

void clsScripts::OnError(QByteArray& Message)
{
    Raise(QStringLiteral("OnError"), [&] { return QJSValueList{tavrix::ServerText(Message)}; });
}

void clsScripts::OnSendText(QByteArray& Message)
{
    Raise(QStringLiteral("OnSendText"), [&] { return QJSValueList{tavrix::ServerText(Message)}; });
}
