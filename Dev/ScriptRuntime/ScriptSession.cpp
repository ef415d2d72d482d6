/*
 * Picks the script file for one bot, keeps a ScriptRuntime going for it and passes the bot's
 * events to the script's handlers. A change on disk starts m_reload, whose timeout runs Reload;
 * that builds a new runtime beside the running one and swaps them only once loading has succeeded,
 * so a faulty edit leaves the old script at work. The roster is brought up to date before the
 * matching handler is raised, and also while no script runs.
 */
#include "ScriptSession.h"

#include "ScriptBot.h"
#include "ScriptLimits.h"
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
    // Weak, so that the sessions own the watcher and the last one to go destroys it; a strong
    // static would keep it until after main has returned.
    static std::weak_ptr<QFileSystemWatcher> shared;
    std::shared_ptr<QFileSystemWatcher> watcher = shared.lock();
    if (!watcher) {
        watcher = std::make_shared<QFileSystemWatcher>();
        shared = watcher;
    }
    return watcher;
}

} // namespace

// The first load happens right here, without the delay, so events that follow construction already
// find the script.
ScriptSession::ScriptSession(tavrix::IBot& bot, ScriptOutput& output)
    : m_host(std::make_unique<ScriptBot>(bot, output))
    , m_watcher(SharedWatcher())
{
    // Each start() begins the wait anew: changes at 0, 40 and 90 ms lead to one reload, at 190 ms.
    m_reload.setSingleShot(true);
    m_reload.setInterval(ReloadDelayMs);
    connect(&m_reload, &QTimer::timeout, this, &ScriptSession::Reload);
    // The watcher is shared, so it also signals the paths of other bots; only the home folder and
    // what lies under Scripts matter to this one.
    const auto changed = [this](const QString& path) {
        const QString folder = m_host->Home() + QStringLiteral("/Scripts");
        if (path == m_host->Home() || path.startsWith(folder))
            m_reload.start();
    };
    connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, changed);
    Reload();
}

ScriptSession::~ScriptSession()
{
    // The watcher may live on in other sessions. The connections are cut here because m_host and
    // m_reload, which the lambda uses, are destroyed before the QObject base would cut them
    // itself.
    m_watcher->disconnect(this);
}

// m_runningName keeps its value after the runtime is gone, so m_runtime decides whether there is a
// name to give.
QString ScriptSession::ScriptName() const
{
    return m_runtime ? m_runningName : QString();
}

void ScriptSession::WatchPaths()
{
    // A file replaced by renaming loses its watch; the folder's watch sees that and this adds it again.
    const QString home = m_host->Home();
    // The home folder is watched so that a Scripts folder made later is noticed: the change leads
    // to Reload, which comes back here and adds it.
    QStringList paths = {home, home + QStringLiteral("/Scripts")};
    if (!m_triedFile.isEmpty())
        paths.append(m_triedFile);
    // These lists hold the paths of every session, so a path another bot has already added is not
    // added twice.
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    for (const QString& path : std::as_const(paths)) {
        if (!watched.contains(path) && QFileInfo::exists(path))
            m_watcher->addPath(path);
    }
}

// The profile's own script goes before default.js, and the choice is made afresh each time:
// creating or deleting the profile's file switches between them.
void ScriptSession::Reload()
{
    const QString home = m_host->Home();
    const QString profileScript = QStringLiteral("Scripts/") + m_host->Profile() + QStringLiteral(".js");
    const QString defaultScript = QStringLiteral("Scripts/default.js");
    const QString name = QFileInfo::exists(home + QLatin1Char('/') + profileScript) ? profileScript : defaultScript;
    const QString file = home + QLatin1Char('/') + name;
    QFile script(file);
    const bool found = script.open(QIODevice::ReadOnly);
    const qint64 size = found ? script.size() : 0;
    // Read at each attempt, but a changed limit alone does not restart a script; it takes effect
    // with the next load.
    const ScriptLimits limits = ScriptLimits::Read([this](const QString& key) { return m_host->Setting(key); });
    // One byte past the largest file that may load tells a file too large from one that fits.
    const QByteArray source = found ? script.read(limits.fileBytes + 1) : QByteArray();
    const bool reload = m_tried;
    // The same file with the same bytes is left alone, whatever came of it before. A script that
    // failed is not reported again, and one stopped for its memory stays stopped until its text
    // changes. The watches are still renewed, as a rename may have dropped one.
    if (reload && found == !m_triedFile.isEmpty() && file == m_triedFile && source == m_triedSource) {
        WatchPaths();
        return;
    }
    // Recorded before the outcome is known, so that a failed attempt counts as tried too.
    m_tried = true;
    m_triedFile = found ? file : QString();
    m_triedSource = source;
    WatchPaths();
    if (!found) {
        // A missing file ends the running script, unlike a file that fails to load, which leaves
        // it running.
        m_runtime.reset();
        m_host->ShowStatus(tavrix::ColorRed, QStringLiteral("no script %1 or %2 in %3, nothing runs").arg(profileScript, defaultScript, home));
        return;
    }

    // Set before Load, so that lines logged by the script's top level already fall under the new
    // limit.
    m_host->LogFile().SetLimit(limits.logBytes);
    QString error;
    std::unique_ptr<ScriptRuntime> runtime;
    // The size is rounded up in the message: with a limit of 262144 bytes, a file of 262145 is
    // shown as 257 KB against 256 KB.
    if (size > limits.fileBytes) {
        // Reading and compiling a huge file cannot be interrupted: every bot would wait for it.
        error = QStringLiteral("%1 is %2 KB, more than FileLimit (%3 KB): not loaded")
                    .arg(name)
                    .arg((size + 1023) / 1024)
                    .arg(limits.fileBytes / 1024);
    } else {
        // Until the swap below m_runtime is still the old script, so an event raised while the new
        // top level runs goes to the old one's handlers.
        runtime = std::make_unique<ScriptRuntime>(*m_host, limits);
        if (!runtime->Load(tavrix::ServerText(source), name, &error))
            runtime.reset();
    }
    if (!runtime) {
        m_host->Report(error);
        if (m_runtime)
            m_host->Note(QStringLiteral("%1 stays active").arg(m_runningName));
        return;
    }
    // A script stopped for its memory is let go once its call has returned.
    connect(runtime.get(), &ScriptRuntime::stopped, this, [this, stopped = runtime.get()] {
        // The call is queued, and a reload may have put another runtime in place by then. The
        // captured pointer is only compared, never followed. A halt during Load comes before this
        // connection and is covered by Load returning false.
        if (m_runtime.get() == stopped)
            m_runtime.reset();
    }, Qt::QueuedConnection);
    // Destroys the previous runtime, and with it its engine and timers.
    m_runtime = std::move(runtime);
    m_runningName = name;
    m_host->Note(QStringLiteral("loaded %1").arg(name));
    // The first load is only noted; later ones are shown as a status as well.
    if (reload)
        m_host->ShowStatus(tavrix::ColorWhite, QStringLiteral("loaded %1").arg(name));
}

// makeArgs runs only if there is a runtime and its script has the handler. The lambdas below may
// therefore use m_runtime without a test, and text is not converted for nobody.
template <typename MakeArgs>
void ScriptSession::Raise(const QString& handler, MakeArgs&& makeArgs)
{
    if (m_runtime)
        m_runtime->Raise(handler, std::forward<MakeArgs>(makeArgs));
}

// Gives the chat and user events one argument order, user, ping, flags, text, which scripts rely
// on. The lambda may capture by reference because it runs before this returns.
void ScriptSession::RaiseUserText(const QString& handler, const QByteArray& user, qint32 ping, qint32 flags, const QByteArray& text)
{
    Raise(handler, [&] { return QJSValueList{tavrix::ServerText(user), ping, flags, tavrix::ServerText(text)}; });
}

void ScriptSession::OnPacketReceive(quint8 ID, const QByteArray& Data)
{
    // The bytes skip ServerText, as a packet is not text; Qt hands a QByteArray to the script as
    // an ArrayBuffer. The value has to be made by the engine that will receive it.
    Raise(QStringLiteral("OnPacketReceive"), [&] { return QJSValueList{int(ID), m_runtime->Engine().toScriptValue(Data)}; });
}

void ScriptSession::OnPacketSent(quint8 ID, const QByteArray& Data)
{
    Raise(QStringLiteral("OnPacketSent"), [&] { return QJSValueList{int(ID), m_runtime->Engine().toScriptValue(Data)}; });
}

void ScriptSession::OnConnecting() { Raise(QStringLiteral("OnConnecting"), [] { return QJSValueList(); }); }

void ScriptSession::OnConnected() { Raise(QStringLiteral("OnConnected"), [] { return QJSValueList(); }); }

void ScriptSession::OnDisconnect()
{
    // Emptied first, so a handler that asks for the users finds none left.
    m_host->Roster().Clear();
    Raise(QStringLiteral("OnDisconnect"), [] { return QJSValueList(); });
}

void ScriptSession::OnSocketError(qint16 Number, const QString& Description)
{
    // Description is a QString already, unlike the byte texts of the other events, and needs no
    // conversion.
    Raise(QStringLiteral("OnSocketError"), [&] { return QJSValueList{int(Number), Description}; });
}

void ScriptSession::OnProxyConnect() { Raise(QStringLiteral("OnProxyConnect"), [] { return QJSValueList(); }); }

void ScriptSession::OnProxyGranted() { Raise(QStringLiteral("OnProxyGranted"), [] { return QJSValueList(); }); }

void ScriptSession::OnProxyAuth() { Raise(QStringLiteral("OnProxyAuth"), [] { return QJSValueList(); }); }

void ScriptSession::OnProxyRejected(quint8 code)
{
    Raise(QStringLiteral("OnProxyRejected"), [&] { return QJSValueList{int(code)}; });
}

void ScriptSession::OnProblem(tavrix::Problem Err, const QByteArray& Info)
{
    // The script sees the problem as a plain number, so renumbering the enum would change what
    // existing scripts compare against.
    Raise(QStringLiteral("OnProblem"), [&] { return QJSValueList{int(Err), tavrix::ServerText(Info)}; });
}

void ScriptSession::OnUserTalk(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Message)
{
    RaiseUserText(QStringLiteral("OnUserTalk"), Username, Ping, Flags, Message);
}

void ScriptSession::OnUserEmote(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Message)
{
    RaiseUserText(QStringLiteral("OnUserEmote"), Username, Ping, Flags, Message);
}

void ScriptSession::OnUserWhisperTo(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Message)
{
    RaiseUserText(QStringLiteral("OnUserWhisperTo"), Username, Ping, Flags, Message);
}

void ScriptSession::OnUserWhisperFrom(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Message)
{
    RaiseUserText(QStringLiteral("OnUserWhisperFrom"), Username, Ping, Flags, Message);
}

void ScriptSession::OnUserPresent(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Statstring)
{
    // Added before the raise, so the handler already finds this user in the list.
    m_host->Roster().Add(Username, Ping, Flags, Statstring);
    RaiseUserText(QStringLiteral("OnUserPresent"), Username, Ping, Flags, Statstring);
}

void ScriptSession::OnUserJoin(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Statstring)
{
    m_host->Roster().Add(Username, Ping, Flags, Statstring);
    RaiseUserText(QStringLiteral("OnUserJoin"), Username, Ping, Flags, Statstring);
}

void ScriptSession::OnUserLeave(const QByteArray& Username, qint32 Flags)
{
    // The user is out of the list by the time the handler runs, which has only the name and flags
    // passed here to go by.
    m_host->Roster().Remove(Username);
    Raise(QStringLiteral("OnUserLeave"), [&] { return QJSValueList{tavrix::ServerText(Username), Flags}; });
}

void ScriptSession::OnUserFlags(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Statstring)
{
    // The handler sees the new flags in the list; the old ones are gone by then.
    m_host->Roster().Update(Username, Ping, Flags, Statstring);
    RaiseUserText(QStringLiteral("OnUserFlags"), Username, Ping, Flags, Statstring);
}

void ScriptSession::OnChannel(const QByteArray& Channel, qint32 Flags)
{
    // Users of the previous channel are dropped before the handler runs; OnUserPresent and
    // OnUserJoin fill the list again.
    m_host->Roster().Clear();
    Raise(QStringLiteral("OnChannel"), [&] { return QJSValueList{tavrix::ServerText(Channel), Flags}; });
}

void ScriptSession::OnChannelFull() { Raise(QStringLiteral("OnChannelFull"), [] { return QJSValueList(); }); }

void ScriptSession::OnChannelEmpty() { Raise(QStringLiteral("OnChannelEmpty"), [] { return QJSValueList(); }); }

void ScriptSession::OnChannelRestricted() { Raise(QStringLiteral("OnChannelRestricted"), [] { return QJSValueList(); }); }

void ScriptSession::OnBroadcast(const QByteArray& Username, const QByteArray& Message)
{
    Raise(QStringLiteral("OnBroadcast"), [&] { return QJSValueList{tavrix::ServerText(Username), tavrix::ServerText(Message)}; });
}

void ScriptSession::OnInformation(const QByteArray& Message)
{
    Raise(QStringLiteral("OnInformation"), [&] { return QJSValueList{tavrix::ServerText(Message)}; });
}

void ScriptSession::OnError(const QByteArray& Message)
{
    Raise(QStringLiteral("OnError"), [&] { return QJSValueList{tavrix::ServerText(Message)}; });
}

// This can be raised from inside the script's own send, and then runs nested in that call. As with
// the other events, what the handler returns is not passed back, so it cannot change or hold back
// the text.
void ScriptSession::OnSendText(const QByteArray& Message)
{
    Raise(QStringLiteral("OnSendText"), [&] { return QJSValueList{tavrix::ServerText(Message)}; });
}
