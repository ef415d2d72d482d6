// The bot's life on its connection: connect, the socket events, disconnect, the status
// line and the reconnect flag, its settings and its plug-in slot.

#include "clsBot.h"

#include "ProfileLocks.h"
#include "Sid.h"
#include "modIniHandling.h"
#include "modInterfaceHandling.h"
#include "modWinsock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <utility>

using namespace tavrix;

namespace {

// Whether this program shows windows; a plug-in that needs them makes no object without.
bool WindowsShown()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->inherits("QGuiApplication");
}

} // namespace

clsBot::clsBot(QObject* parent, QTcpSocket* transport)
    : QObject(parent)
    , m_socket(transport ? transport : new QTcpSocket)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::connected, this, &clsBot::OnSocketConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &clsBot::OnSocketReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &clsBot::OnSocketDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &clsBot::OnSocketError);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &clsBot::SendBufferWritten);
    auto report = [this](const QString& error) { ReportSettingsFailure(error); };
    m_config.setWriteErrorReporter(report);
    m_options.setWriteErrorReporter(report);
    auto guard = [this] { return WriteRefusal(); };
    m_config.setWriteGuard(guard);
    m_options.setWriteGuard(guard);
    connect(&m_queueTimer, &ClockTimer::timeout, this, &clsBot::PumpQueue);
    connect(&m_reconnectTimer, &ClockTimer::timeout, this, [this] {
        if (m_reconnect && !SocketConnected())
            ReconnectNow();
    });
    connect(&m_paceTimer, &ClockTimer::timeout, this, &clsBot::PacedConnectNow);
}

clsBot::~clsBot()
{
    // The socket dies with the bot; its last events must not reach a half-destroyed bot.
    m_socket->disconnect(this);
    m_hash.ReleaseDecoders();
}

QByteArray& clsBot::IncomingData()
{
    if (m_incomingPos > 0) {
        m_incoming.remove(0, m_incomingPos);
        m_incomingPos = 0;
    }
    return m_incoming;
}

void clsBot::WriteSetting(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    QString error = WriteRefusal();
    if (!error.isEmpty())
        ReportSettingsFailure(QStringLiteral("%1 not written: %2").arg(m_file, error));
    else if (!modIniHandling::WriteIni(m_file, section, key, value, &error))
        ReportSettingsFailure(error);
}

QByteArray clsBot::ReadSetting(const QByteArray& section, const QByteArray& key)
{
    return modIniHandling::ReadIni(m_file, section, key);
}

QString clsBot::VersionString() const
{
    return QStringLiteral("%1.%2").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR);
}

void clsBot::setClock(TickClock* clock)
{
    m_clock = clock ? clock : &TickClock::System();
    m_queueTimer.setClock(m_clock);
    m_reconnectTimer.setClock(m_clock);
    m_paceTimer.setClock(m_clock);
}

void clsBot::setFile(const QString& path)
{
    m_file = path;
    m_config.setFile(path);
    m_options.setFile(path);
}

bool clsBot::Claim(QString* error)
{
    if (!m_claimed)
        m_claimed = !m_locks || m_locks->take(m_file, error);
    return m_claimed;
}

void clsBot::LoseClaim(const QString& why)
{
    m_claimed = false;
    Status(ColorRed, why, true);
}

bool clsBot::HeldElsewhere(QString* reason) const
{
    return !m_claimed && m_locks && m_locks->heldElsewhere(m_file, reason);
}

QString clsBot::WriteRefusal() const
{
    QString reason;
    HeldElsewhere(&reason);
    return reason;
}

bool clsBot::SocketConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void clsBot::Connect()
{
    // Also a plug-in's connect: a profile another process runs stays with that process.
    QString refusal;
    if (!Claim(&refusal)) {
        ShowStatusLine(ColorRed, QStringLiteral("Not connected: ") + refusal);
        return;
    }
    // A user's connect starts the back-off and the plug-in's pace over; the lines an earlier
    // connection lost are history.
    if (!m_reconnecting) {
        m_backoffStep = 0;
        m_proxyRejects = 0;
    }
    if (!m_reconnecting && !m_pacedConnect)
        m_paceStep = 0;
    m_lastConnect = m_clock->now();
    m_connectedBefore = true;
    SetStatusNote(QString());
    m_incoming.clear();
    m_incomingPos = 0;
    Disconnect();
    Raise("OnConnecting", [](IInterface& p) { p.OnConnecting(); });
    if (m_options.Proxied()) {
        if (!StartProxiedConnection())
            return;
    } else {
        StartConnection(QString::fromLatin1(m_config.Server()), BattleNetPort);
    }
    SetStatus(ColorWhite, QStringLiteral("Connecting.."));
}

bool clsBot::StartProxiedConnection()
{
    const QByteArray proxy = m_config.Proxy();
    if (!proxy.contains(':')) {
        SetStatus(ColorRed, QStringLiteral("Invalid proxy!"), true);
        return false;
    }
    const QList<QByteArray> parts = proxy.split(':');
    const QByteArray host = parts.at(0);
    const QByteArray portText = parts.at(1);
    // Only a port written exactly as its own decimal value is accepted: 01080 or " 1080" are not.
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port > 65535 || QByteArray::number(port) != portText) {
        SetStatus(ColorRed, QStringLiteral("Invalid port!"), true);
        return false;
    }
    if (!modWinsock::IsDottedQuad(host)) {
        SetStatus(ColorRed, QStringLiteral("Invalid proxy!"), true);
        return false;
    }
    StartConnection(QString::fromLatin1(host), quint16(port));
    return true;
}

void clsBot::StartConnection(const QString& host, quint16 port)
{
    m_socketPort = port;
    ++m_connectAttempt;
    SetState(ConnectionState::Connecting);
    // Qt may report some failures from inside connectToHost; they are handled once this
    // call has returned, so "Connecting.." never overwrites them.
    const QScopedValueRollback inConnectCall(m_inConnectCall, true);
    m_socket->connectToHost(host, port);
}

void clsBot::Disconnect()
{
    m_paceTimer.stop();
    DropConnection();
}

void clsBot::DropConnection()
{
    m_info = clsBotInfo();
    m_hash.ReleaseDecoders();
    m_hash = clsHashInfo();
    m_nls = NlsState();
    EndProxyHandshake();
    DropQueue();
    {
        const QScopedValueRollback closing(m_closing, true);
        m_socket->abort();
    }
    SetStatus(ColorRed, QStringLiteral("Offline"));
    SetState(ConnectionState::Offline);
    Raise("OnDisconnect", [](IInterface& p) { p.OnDisconnect(); });
}

void clsBot::Status(qint32 Color, const QString& Text, bool Disc, bool Reco)
{
    // A plug-in's text alone would hide where the connection stands, and would cancel a
    // pending reconnect: it becomes the plug-in's note instead.
    if (!Disc && !Reco) {
        SetInterfaceNote(Color, Text);
        return;
    }
    SetStatus(Color, Text, Disc, Reco);
}

QString clsBot::Clipped(const QString& text)
{
    // Ellipsis: the line shows where it was cut.
    return text.size() <= MaxStatusLength ? text : text.left(MaxStatusLength - 1) + QChar(0x2026);
}

void clsBot::SetInterfaceNote(qint32 color, const QString& text)
{
    const QString note = Clipped(text);
    if (note == m_interfaceNote && color == m_interfaceNoteColor)
        return;
    m_interfaceNote = note;
    m_interfaceNoteColor = color;
    emit interfaceNoteChanged(m_index, color, note);
}

void clsBot::setReconnect(bool value)
{
    m_reconnect = value;
    if (m_state == ConnectionState::Offline || m_state == ConnectionState::Waiting)
        SetState(ConnectionState::Offline);
}

void clsBot::SetState(ConnectionState state)
{
    if (state == ConnectionState::Offline || state == ConnectionState::Waiting)
        state = m_reconnect ? ConnectionState::Waiting : ConnectionState::Offline;
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(m_index, state);
}

void clsBot::SetStatus(qint32 color, const QString& text, bool disconnect, bool reconnect, const QString& detail)
{
    if (disconnect)
        Disconnect();
    ShowStatusLine(color, text, detail);
    setReconnect(reconnect);
    m_reconnectTime = reconnect ? m_clock->now() : 0;
    // A status line that keeps a pending reconnect (a plug-in's) leaves its wait as it is.
    if (!reconnect || !m_options.Reconnect())
        m_reconnectTimer.stop();
    else if (!m_reconnectTimer.isActive())
        ScheduleReconnect();
}

void clsBot::ShowStatusLine(qint32 color, const QString& text, const QString& detail)
{
    m_statusColor = color;
    m_statusBase = Clipped(text);
    m_statusDetail = detail;
    m_statusText = m_statusNote.isEmpty() ? m_statusBase : m_statusBase + QStringLiteral(" - ") + m_statusNote;
    emit statusChanged(m_index, color, m_statusText);
}

void clsBot::SetStatusNote(const QString& note)
{
    if (note == m_statusNote)
        return;
    m_statusNote = note;
    ShowStatusLine(m_statusColor, m_statusBase, m_statusDetail);
}

void clsBot::ShowPassingAlert(const QString& text)
{
    // A second alert over the first keeps the line the first one covered.
    if (m_passingAlert.isEmpty() || m_statusBase != m_passingAlert) {
        m_coveredColor = m_statusColor;
        m_coveredText = m_statusBase;
        m_coveredDetail = m_statusDetail;
    }
    m_passingAlert = text;
    ShowStatusLine(ColorRed, text);
}

void clsBot::EndPassingAlert(const QString& text)
{
    if (m_passingAlert != text)
        return;
    m_passingAlert.clear();
    if (m_statusBase == text)
        ShowStatusLine(m_coveredColor, m_coveredText, m_coveredDetail);
}

void clsBot::ReportSettingsFailure(const QString& error)
{
    ShowStatusLine(ColorRed, error);
}

void clsBot::ReportInterfaceFailure(const char* event, const QString& what)
{
    const QString detail = what.isEmpty() ? QString() : QStringLiteral(": ") + what;
    if (TakeAttachFailure(QLatin1String(event) + QStringLiteral(" failed") + detail))
        return;
    ShowStatusLine(ColorRed, QStringLiteral("Interface %1 failed in %2%3!").arg(m_interfaceName, QLatin1String(event), detail));
}

void clsBot::OnSocketConnected()
{
    if (m_socketPort == BattleNetPort) {
        BeginLogon();
    } else if (!m_options.Proxied()) {
        SetStatus(ColorRed, QStringLiteral("Remote port is invalid for non-proxy connection!"));
    } else {
        ProxyConnected();
    }
}

void clsBot::SendRaw(const QByteArray& bytes)
{
    // A plug-in may have closed or restarted the connection inside the event just raised;
    // bytes meant for the old connection must not be queued on the new one.
    if (SocketConnected())
        m_socket->write(bytes);
}

void clsBot::BeginLogon()
{
    SetState(ConnectionState::Logon);
    m_proxyRejects = 0;
    SendRaw(QByteArray(1, '\x01'));
    Send0x50();
}

void clsBot::OnSocketReadyRead()
{
    // Exactly what arrived: readAll would hold a 16 KB block for every arrival it hands over.
    QByteArray data = m_socket->read(m_socket->bytesAvailable());
    if (data.isEmpty())
        return;
    if (m_socks && ProxyStep(data))
        return;
    FrameArrival(data);
}

void clsBot::OnSocketDisconnected()
{
    if (m_closing)
        return;
    // Without the back-off a server's close is final; with it the bot comes back.
    SetStatus(ColorRed, QStringLiteral("Offline"), true, m_options.Reconnect());
}

void clsBot::OnSocketError()
{
    const QAbstractSocket::SocketError error = m_socket->error();
    // A peer's close also arrives as the disconnected event, which reports it as "Offline".
    if (error == QAbstractSocket::RemoteHostClosedError || m_closing)
        return;
    const QString description = m_socket->errorString();
    const qint16 number = modWinsock::ErrorNumber(error, description);
    if (m_inConnectCall) {
        // Reported once Connect has returned, and only if that attempt is still the current one.
        QTimer::singleShot(0, this, [this, number, description, attempt = m_connectAttempt] {
            if (attempt == m_connectAttempt)
                ReportSocketError(number, description);
        });
        return;
    }
    ReportSocketError(number, description);
}

void clsBot::ReportSocketError(qint16 number, QString description)
{
    SetStatus(ColorRed, QStringLiteral("Connection Error #%1").arg(number), true, true, description);
    emit socketError(number, description);
    Raise("OnSocketError", [&](IInterface& p) { p.OnSocketError(number, description); });
}

void clsBot::KeepAlive()
{
    if (SocketConnected()) {
        // A proxy still being asked would take the packet for a malformed request.
        if (!m_socks)
            SendPacket(Sid::Null, QByteArray());
    } else if (m_reconnect && !m_reconnectTimer.isActive() && TickClock::Elapsed(m_reconnectTime, m_clock->now()) > 30000) {
        ReconnectNow();
    }
}

void clsBot::AttachInterface(IInterface* plugin, const QString& name)
{
    Cleanup();
    m_interfaceName = name;
    m_interface = plugin;
    Startup();
}

void clsBot::Cleanup()
{
    IInterface* plugin = m_interface;
    if (!plugin)
        return;
    // Dropped before Terminate, so a plug-in that detaches itself from inside gets one call.
    m_interface = nullptr;
    RaiseOn(plugin, "Terminate", [](IInterface& p) { p.Terminate(); });
    SetInterfaceNote(ColorWhite, QString());
    if (!m_interface)
        m_interfaceName.clear();
    ReleaseOwned(plugin);
}

void clsBot::ReleaseOwned(IInterface* plugin)
{
    if (m_ownedInterface.get() != plugin)
        return;
    // The plug-in may be releasing itself from its own code: delete it once that has returned,
    // or with the bot when the program ends first.
    m_released.push_back(std::move(m_ownedInterface));
    if (m_released.size() == 1) {
        QTimer::singleShot(0, this, [this] {
            // Moved out first: a plug-in's destructor may release another one.
            const auto doomed = std::move(m_released);
            m_released.clear();
        });
    }
}

void clsBot::Startup()
{
    if (!m_interface)
        return;
    Raise("Initialize", [this](IInterface& p) { p.Initialize(m_pluginBot); });
    if (!m_info.Online || !m_attachFailure.isEmpty())
        return;
    Replay();
}

void clsBot::SetInterface(const QString& strInterface)
{
    TrySetInterface(strInterface);
}

bool clsBot::TrySetInterface(const QString& strInterface, QString* reason)
{
    Cleanup();
    m_interfaceName = strInterface;
    // Libraries stay loaded for the program's life; each attach makes its own plug-in object.
    QString problem;
    IInterfaceFactory* factory = modInterfaceHandling::OpenFactory(m_home, strInterface, &problem);
    IInterface* plugin = nullptr;
    try {
        plugin = factory ? factory->CreateInterface() : nullptr;
        if (factory && !plugin)
            problem = WindowsShown() ? QStringLiteral("it made no interface object")
                                     : QStringLiteral("it is a window plug-in and needs tavrix, the program with windows (it made no interface object here)");
    } catch (const std::exception& e) {
        problem = QStringLiteral("making its interface object failed: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        problem = QStringLiteral("making its interface object failed");
    }
    if (!plugin)
        return FailAttach(strInterface, problem, reason);
    m_ownedInterface.reset(plugin);
    m_interface = plugin;
    m_attachFailure.clear();
    {
        const QScopedValueRollback attaching(m_attaching, true);
        Startup();
    }
    if (m_attachFailure.isEmpty())
        return true;
    // Released without Terminate: the plug-in never finished starting.
    if (m_interface == plugin) {
        m_interface = nullptr;
        ReleaseOwned(plugin);
    }
    return FailAttach(strInterface, std::exchange(m_attachFailure, QString()), reason);
}

bool clsBot::FailAttach(const QString& name, const QString& reason, QString* out)
{
    if (!m_interface) {
        m_interfaceName.clear();
        SetInterfaceNote(ColorWhite, QString());
    }
    ShowStatusLine(ColorRed, QStringLiteral("Cannot load interface %1: %2").arg(name, reason));
    if (out)
        *out = reason;
    return false;
}

bool clsBot::TakeAttachFailure(const QString& text)
{
    if (!m_attaching)
        return false;
    if (m_attachFailure.isEmpty()) {
        m_attachFailure = text;
        // Ends a replay in progress.
        ++m_replays;
    }
    return true;
}
