#pragma once
// The running side of one profile: its connection, its status line, its logon and chat, and
// the one plug-in that sees all of it. The protocol work is split by subject over the
// clsBot*.cpp files; every piece runs on the one event-loop thread.

#include "ChannelUsers.h"
#include "ClockTimer.h"
#include "NlsState.h"
#include "PluginBot.h"
#include "SendQueue.h"
#include "SocksHandshake.h"
#include "TickClock.h"
#include "clsBotInfo.h"
#include "clsConfig.h"
#include "clsHashInfo.h"
#include "clsOptions.h"
#include "modBncsUtil.h"

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class ProfileLocks;
class QTcpSocket;
class clsPacketReader;

class clsBot final : public QObject, public tavrix::IBot {
    Q_OBJECT

public:
    static constexpr quint16 BattleNetPort = 6112;
    static constexpr qint32 MaxPacketLength = 32767;
    // Bytes the socket may hold for a server that reads nothing; past them packets are refused.
    static constexpr qint64 SendBufferLimit = 64 * 1024;
    // The server's warning that a chat line went over its flood quota and was dropped.
    static constexpr const char* FloodWarningText = "Your message quota has been exceeded!";

    // Where the connection stands. The page, the metrics, the window and the runner read it
    // here; the status line only shows text.
    enum class ConnectionState {
        Offline,
        // From Connect until the way to the server is open, through a proxy's handshake too.
        Connecting,
        // From the protocol byte until the chat is entered.
        Logon,
        Chat,
        // Offline with a reconnect pending.
        Waiting,
    };
    Q_ENUM(ConnectionState)

    // A longer status line, a plug-in's or one quoting a server, is cut to this many characters.
    static constexpr qsizetype MaxStatusLength = 500;

    // The bot speaks over a TCP socket of its own, or over the transport given, which it takes
    // over: an in-memory one lets a harness play the server without the network.
    explicit clsBot(QObject* parent = nullptr, QTcpSocket* transport = nullptr);
    ~clsBot() override;

    // Members a plug-in sees.
    tavrix::IConfig& Config() override { return m_config; }
    tavrix::IBotInfo& Info() override { return m_info; }
    tavrix::IOptions& Options() override { return m_options; }
    qint16 Index() const override { return m_index; }
    void setIndex(qint16 value) override { m_index = value; }
    QByteArray& IncomingData() override;
    tavrix::IInterface* Interface() const override { return m_interface; }
    QString InterfaceName() const override { return m_interfaceName; }
    void setInterfaceName(const QString& name) override { m_interfaceName = name; }
    QString Profile() const override { return m_profile; }
    void setProfile(const QString& name) override { m_profile = name; }
    bool Reconnect() const override { return m_reconnect; }
    void setReconnect(bool value) override;
    qint32 ReconnectTime() const override { return m_reconnectTime; }
    void setReconnectTime(qint32 value) override { m_reconnectTime = value; }
    tavrix::IHashInfo& Hash() override { return m_hash; }
    QString DataFile() const override { return m_dataFile; }
    void setDataFile(const QString& path) override { m_dataFile = path; }

    qint32 GetUptime() const override { return m_startTick; }
    void WriteSetting(const QByteArray& section, const QByteArray& key, const QByteArray& value) override;
    QByteArray ReadSetting(const QByteArray& section, const QByteArray& key) override;
    QString VersionString() const override;
    void setFile(const QString& path) override;
    QString file() const override { return m_file; }
    void Cleanup() override;
    void SetInterface(const QString& strInterface) override;
    void ClearCache() override;
    void Startup() override;
    void Connect() override;
    void Disconnect() override;
    // The plug-in's door: the core's own lines go through SetStatus. Without a flag the text is
    // the plug-in's note, shown beside the status line and never in its place.
    void Status(qint32 Color, const QString& Text, bool Disc = false, bool Reco = false) override;
    void JoinChannel(qint32 Flags, QByteArray Channel) override;
    void SendText(QByteArray& Text) override;
    void SendPacket(quint8& id, QByteArray& Data) override;
    void ReceivePacket(quint8 id, QByteArray Data) override;
    void Send0x50() override; // SID_AUTH_INFO
    void Receive0x52(tavrix::IPacketReader& r) override; // SID_AUTH_ACCOUNTCREATE

    // The core's side, not part of the plug-in contract.
    // False when nothing went: no connection, a packet too long, or a server that reads nothing.
    bool SendPacket(quint8 id, const QByteArray& Data);
    // The program's folder: Profiles, Cache, Binaries and Interfaces lie in it.
    void setHome(const QString& home) { m_home = home; }
    QString Home() const { return m_home; }
    void setClock(TickClock* clock);
    void setStartTick(qint32 tick) { m_startTick = tick; }
    // The locks that keep each profile with one process; without them (a bot on its own) the
    // bot owns its profile.
    void setLocks(ProfileLocks* locks) { m_locks = locks; }
    // Makes this process the profile's one runner until it ends or lets go: false with the
    // reason when another process runs it. Claiming again costs nothing.
    bool Claim(QString* error = nullptr);
    // Whether this process has claimed the profile: only then does it connect the bot, write
    // its settings and cache, and end it at shutdown.
    bool Claimed() const { return m_claimed; }
    // Another process took the profile (its lock file was replaced): disconnects and lets the
    // profile go without touching its files, the status line saying why.
    void LoseClaim(const QString& why);
    // Whether another process runs the profile now; the reason when it does.
    bool HeldElsewhere(QString* reason = nullptr) const;
    // Attaches an in-process plug-in the caller keeps alive until Cleanup or the bot's end.
    void AttachInterface(tavrix::IInterface* plugin, const QString& name);
    // SetInterface with its outcome: on failure (no such library, not our plug-in, Initialize
    // or the replay threw) the slot is left empty, a half-started plug-in is released without
    // Terminate, and the status line and reason give the same explanation.
    bool TrySetInterface(const QString& strInterface, QString* reason = nullptr);
    ConnectionState State() const { return m_state; }
    qint32 StatusColor() const { return m_statusColor; }
    QString StatusText() const { return m_statusText; }
    // What the status line leaves out: the socket layer's own words for "Connection Error #N";
    // empty for every other line.
    QString StatusDetail() const { return m_statusDetail; }
    // The plug-in's own text, from a Status call without a flag; empty when it has none.
    QString InterfaceNote() const { return m_interfaceNote; }
    qint32 InterfaceNoteColor() const { return m_interfaceNoteColor; }
    bool SocketConnected() const;
    quint16 SocketPort() const { return m_socketPort; }
    const ChannelUsers& Users() const { return m_users; }
    // Chat lines waiting in the send queue.
    qsizetype QueuedLines() const { return m_queue.size(); }
    // Called by the keep-alive tick of the bot list.
    void KeepAlive();
    // A plug-in's connect (through PluginBot): it goes out at once when the last connect lies
    // far enough back (ConnectPace), else it waits, and "Connecting in N s" says so.
    void PluginConnect();
    // A plug-in's disconnect: as Disconnect for a bot with a connection, nothing for one without,
    // and a plug-in's connect that waits stays waiting; so a script that disconnects and
    // connects in a loop changes nothing while it waits.
    void PluginDisconnect();
    // The chat events that hand a plug-in the whole member record.
    using UserEvent = void (tavrix::IInterface::*)(QByteArray&, qint32&, qint32&, QByteArray&);

signals:
    // Every change of the status line, in order, for whoever shows it.
    void statusChanged(qint16 index, qint32 color, const QString& text);
    // Every change of the connection's state.
    void stateChanged(qint16 index, clsBot::ConnectionState state);
    // Every change of the plug-in's note; empty text when it is gone.
    void interfaceNoteChanged(qint16 index, qint32 color, const QString& text);
    // The socket layer's own words for a failure that ended in "Connection Error #number".
    void socketError(qint16 number, const QString& description);
    // One chat line: sent by the bot, or a talk, emote or whisper received live, for counting.
    void chatLine(bool outgoing);
    // The server warned that the bot's chat went over its flood quota.
    void floodWarning();

private:
    // Socket events and the connection (clsBot.cpp).
    void OnSocketConnected();
    void OnSocketReadyRead();
    void OnSocketDisconnected();
    void OnSocketError();
    void ReportSocketError(qint16 number, QString description);
    void StartConnection(const QString& host, quint16 port);
    bool StartProxiedConnection();
    // Bytes outside any packet: the protocol byte and the proxy requests.
    void SendRaw(const QByteArray& bytes);
    // The protocol byte and SID_AUTH_INFO, once the way to the server is open.
    void BeginLogon();

    // Framing and dispatch (clsBotFraming.cpp).
    void FrameArrival(const QByteArray& data);
    // Proxy step (clsBotProxy.cpp).
    // Runs only while the proxy handshake is in progress. Acts on each whole reply at the
    // front of the arrival; true when nothing is left for the framing loop.
    bool ProxyStep(QByteArray& data);
    void ProxyGranted();
    void ProxyConnected();
    void ProxyReject(quint8 code);
    // The connect request to the Server setting at port 6112, once its address is known.
    void SendProxyRequest();
    void SendProxyRequest(const QByteArray& address);
    // Drops the handshake and a lookup of its destination still running.
    void EndProxyHandshake();

    // Answers the server's request for an e-mail address when the profile has one (clsBotFraming.cpp).
    void SendSetEmail(); // SID_SETEMAIL

    // Logon: client identification and version check (clsBotAuth.cpp).
    void Receive0x50(clsPacketReader& reader); // SID_AUTH_INFO
    void Receive0x51(clsPacketReader& reader); // SID_AUTH_CHECK
    qint32 VersionByte();
    void LogonProblem(tavrix::Problem problem, const QByteArray& info, const QString& text);
    // Logon with NLS (clsBotNls.cpp).
    void Send0x53(); // SID_AUTH_ACCOUNTLOGON
    void Send0x55(); // SID_AUTH_ACCOUNTCHANGE
    void Send0x52(); // SID_AUTH_ACCOUNTCREATE
    bool EnsureNlsState();
    // Sends the current state's client key with the user name as packet id.
    void SendClientKey(quint8 id);
    void ReadServerKeys(clsPacketReader& reader);
    void Receive0x53(clsPacketReader& reader); // SID_AUTH_ACCOUNTLOGON
    void Receive0x54(clsPacketReader& reader); // SID_AUTH_ACCOUNTLOGONPROOF
    void Receive0x55(clsPacketReader& reader); // SID_AUTH_ACCOUNTCHANGE
    void Receive0x56(clsPacketReader& reader); // SID_AUTH_ACCOUNTCHANGEPROOF
    void Receive0x57(clsPacketReader& reader); // SID_AUTH_ACCOUNTUPGRADE
    // Legacy logon (clsBotLegacy.cpp).
    void Send0x3A(); // SID_LOGONRESPONSE2
    void Send0x31(); // SID_CHANGEPASSWORD
    void Send0x3D(); // SID_CREATEACCOUNT2
    void Receive0x3A(clsPacketReader& reader); // SID_LOGONRESPONSE2
    void Receive0x31(clsPacketReader& reader); // SID_CHANGEPASSWORD
    void Receive0x3D(clsPacketReader& reader); // SID_CREATEACCOUNT2
    // Chat: entry, events, members and the event cache (clsBotChat.cpp).
    void EnterChat();
    void Receive0x0A(clsPacketReader& reader); // SID_ENTERCHAT
    void Receive0x0F(clsPacketReader& reader, bool Live); // SID_CHATEVENT
    void UpdateChannel(qint32 event, const ChannelUser& R, bool Live);
    void EnterChannel(const ChannelUser& R, bool Live);
    void UpdateSelf(const ChannelUser& R);
    void RaiseChatEvent(qint32 event, const ChannelUser& R);
    void RaiseUserEvent(const char* name, UserEvent call, const ChannelUser& R);
    void CacheEvent(qint32 event, const ChannelUser& R);
    bool IsAboutMe(const QByteArray& username) const;
    void EnsureDataFile();
    void CacheWritten(bool ok, const QString& error);
    // False, with the reason on the status line, when another process runs this profile.
    bool MayWriteCache();
    // Staying online: the send queue and the reconnect back-off (clsBotQueue.cpp).
    SendQueue::Rule QueueRule() const;
    // Queues a chat line and sends what the rule lets go now; false when the queue refused it.
    bool QueueText(const QByteArray& text);
    // One chat line to the socket now, counted as a line out.
    void SendChatLine(const QByteArray& text);
    void PumpQueue();
    // Empties the queue when the connection ends, and notes how many lines stayed unsent.
    void DropQueue();
    // Shows the queue's length beside the status line whenever it changes.
    void ShowQueueLength();
    static QString QueueFullText();
    // Counts the server's flood warning and, with the queue on, holds it for a whole window.
    void HeedFloodWarning();
    // True while the socket holds SendBufferLimit bytes or more for the server, and until they
    // have all gone; the first refusal says so on the status line.
    bool SendBufferRefuses();
    static QString SendBufferFullText();
    // The socket handed bytes on to the system: ends refusing once nothing is left waiting.
    void SendBufferWritten();
    void ScheduleReconnect();
    void ReconnectNow();
    // A plug-in's connect whose time has come.
    void PacedConnectNow();
    // Drops the connection, leaving a plug-in's waiting connect as it is (clsBot.cpp).
    void DropConnection();

    // Replay to a new plug-in (clsBotReplay.cpp).
    void Replay();
    void ReplayCacheFile(quint32 replay);
    bool ReplayCacheLine(const QByteArray& line);
    void ReportReplayFailure(const QString& reason);

    // The core's status line: with disconnect the connection ends first; reconnect sets the
    // reconnect flag, which every other line clears (clsBot.cpp).
    void SetStatus(qint32 color, const QString& text, bool disconnect = false, bool reconnect = false, const QString& detail = QString());
    // Enters a state; offline counts as waiting while a reconnect is pending.
    void SetState(ConnectionState state);
    void SetInterfaceNote(qint32 color, const QString& text);
    // A status line or note cut to MaxStatusLength.
    static QString Clipped(const QString& text);
    // The status line alone, without the reconnect bookkeeping of SetStatus (clsBot.cpp).
    void ShowStatusLine(qint32 color, const QString& text, const QString& detail = QString());
    // A note after the status text (the queue's length, lines not sent), kept until replaced.
    void SetStatusNote(const QString& note);
    // A red line that stands for a passing condition (a full queue or send buffer): shown once,
    // and the line it covered comes back when the condition ends, unless another replaced it.
    void ShowPassingAlert(const QString& text);
    void EndPassingAlert(const QString& text);
    void ReportSettingsFailure(const QString& error);
    // Why the profile's files are not this process's to write now; empty when they are.
    QString WriteRefusal() const;
    void ReportInterfaceFailure(const char* event, const QString& what);
    // A failure of the plug-in being attached ends the attach instead of going on.
    bool TakeAttachFailure(const QString& text);
    bool FailAttach(const QString& name, const QString& reason, QString* out);
    // Deletes a plug-in object of the bot's own once the running code has returned from it.
    void ReleaseOwned(tavrix::IInterface* plugin);

    // Raises one plug-in event; a plug-in that throws is reported and the core goes on.
    template <typename Call>
    void Raise(const char* event, Call&& call)
    {
        RaiseOn(m_interface, event, std::forward<Call>(call));
    }
    template <typename Call>
    void RaiseOn(tavrix::IInterface* plugin, const char* event, Call&& call)
    {
        if (!plugin)
            return;
        try {
            call(*plugin);
        } catch (const std::exception& e) {
            ReportInterfaceFailure(event, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ReportInterfaceFailure(event, QString());
        }
    }

    clsConfig m_config;
    clsOptions m_options;
    clsBotInfo m_info;
    clsHashInfo m_hash;
    qint16 m_index = 0;
    QString m_profile;
    QString m_file;
    QString m_home;
    QString m_dataFile;
    bool m_reconnect = false;
    qint32 m_reconnectTime = 0;
    qint32 m_startTick = 0;
    TickClock* m_clock = &TickClock::System();
    ProfileLocks* m_locks = nullptr;
    bool m_claimed = false;

    // Receive buffer: bytes before m_incomingPos are already framed and dropped lazily, so
    // the framing loop never re-copies the buffer per packet.
    QByteArray m_incoming;
    qsizetype m_incomingPos = 0;

    QTcpSocket* m_socket = nullptr;
    // From the proxy's connected event until its grant: after that every byte is the server's.
    std::optional<SocksHandshake> m_socks;
    // The resolver's lookup of the proxy request's destination while it runs, else -1.
    int m_lookupId = -1;
    quint16 m_socketPort = 0;
    bool m_closing = false;
    bool m_inConnectCall = false;
    quint32 m_connectAttempt = 0;

    tavrix::IInterface* m_interface = nullptr;
    // What the plug-in is handed in Initialize.
    PluginBot m_pluginBot{*this};
    // A plug-in object made by SetInterface belongs to the bot; one attached from outside does not.
    std::unique_ptr<tavrix::IInterface> m_ownedInterface;
    // Released plug-in objects waiting for the running code to return from them.
    std::vector<std::unique_ptr<tavrix::IInterface>> m_released;
    QString m_interfaceName;
    // While an attach starts its plug-in: the first failure, which ends the attach.
    bool m_attaching = false;
    QString m_attachFailure;

    ConnectionState m_state = ConnectionState::Offline;
    qint32 m_statusColor = tavrix::ColorRed;
    // What the status line shows: the last status text, and the note behind it when there is one.
    QString m_statusText = QStringLiteral("Offline");
    QString m_statusDetail;
    QString m_statusBase = m_statusText;
    QString m_statusNote;
    // The passing alert on the status line, and the line it covers.
    QString m_passingAlert;
    qint32 m_coveredColor = tavrix::ColorRed;
    QString m_coveredText;
    QString m_coveredDetail;
    QString m_interfaceNote;
    qint32 m_interfaceNoteColor = tavrix::ColorWhite;

    SendQueue m_queue;
    ClockTimer m_queueTimer;
    // The queue length the status line shows.
    qsizetype m_queueShown = 0;
    // A full queue refused a line and has not drained since.
    bool m_queueRefusing = false;
    // The send buffer went over its limit and has not emptied since.
    bool m_sendRefusing = false;
    ClockTimer m_reconnectTimer;
    // Reconnects made since the bot last reached the chat: each one doubles the next wait.
    quint32 m_backoffStep = 0;
    bool m_reconnecting = false;
    // The pace of a plug-in's connects: when the last connect of any kind went out, how many
    // plug-in connects followed in a row, and the one that waits.
    ClockTimer m_paceTimer;
    qint32 m_lastConnect = 0;
    bool m_connectedBefore = false;
    quint32 m_paceStep = 0;
    bool m_pacedConnect = false;
    // Proxy refusals since the way to the server was last open.
    int m_proxyRejects = 0;

    // The channel's members in the order they were reported.
    ChannelUsers m_users;
    bool m_cacheFailureShown = false;
    // Counts replays, so one that an event started inside another ends the outer one.
    quint32 m_replays = 0;

    // The NLS exchange of the current connection.
    NlsState m_nls;
};
