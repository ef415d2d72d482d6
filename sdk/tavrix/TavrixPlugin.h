#pragma once
// The Tavrix plug-in contract. A plug-in includes this header alone and links nothing of
// the core: the bot it is handed is reached only through the abstract classes below.
//
// Byte strings (packet payloads, texts that came off or go onto the wire, profile values)
// are QByteArray, one byte per character, exactly as the server or the profile file holds
// them. Local texts (paths, names, socket error descriptions, status lines) are QString.
//
// Any change to a class a plug-in implements (IInterface, IInterfaceFactory) makes a new IID,
// a member added at the end included: the core would call into a built plug-in past what it
// has. So does any other change a built plug-in would notice. The loader takes a plug-in only
// when its IID equals the program's, and its refusal names both. The IID's version is the
// contract version: the CMake package TavrixSDK carries it as its own and matches only that
// exact version.

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QtPlugin>

namespace tavrix {

// Logon problems handed to OnProblem, just before the bot reports the matching status line.
enum Problem : qint32 {
    FailLogonType = 0,
    FailHashes = 1,
    FailVersion = 2,
    FailDigest = 3,
    FailCdkeyDecoding = 4,
    FailCdkeyHashing = 5,
    FailCdkeyExDecoding = 6,
    FailCdkeyExHashing = 7,
    FailNLS = 8,
    FailProof = 9,
};

// Status line colours: 24-bit values with red in the lowest byte.
enum StatusColor : qint32 {
    ColorRed = 255,
    ColorGreen = 65280,
    ColorWhite = 16777215,
};

// Login settings of the profile (section "Login"); every read goes to the file.
class IConfig {
public:
    virtual ~IConfig() = default;
    virtual QString file() const = 0;
    virtual void setFile(const QString& path) = 0;
    virtual QByteArray Username() const = 0;
    virtual void setUsername(const QByteArray& value) = 0;
    virtual QByteArray Password() const = 0;
    virtual void setPassword(const QByteArray& value) = 0;
    virtual QByteArray NewPassword() const = 0;
    virtual void setNewPassword(const QByteArray& value) = 0;
    virtual QByteArray Email() const = 0;
    virtual void setEmail(const QByteArray& value) = 0;
    virtual QByteArray NewEmail() const = 0;
    virtual void setNewEmail(const QByteArray& value) = 0;
    virtual QByteArray Server() const = 0;
    virtual void setServer(const QByteArray& value) = 0;
    virtual QByteArray Cdkey() const = 0;
    virtual void setCdkey(const QByteArray& value) = 0;
    virtual QByteArray CdkeyEx() const = 0;
    virtual void setCdkeyEx(const QByteArray& value) = 0;
    virtual QByteArray Client() const = 0;
    virtual void setClient(const QByteArray& value) = 0;
    virtual QByteArray Channel() const = 0;
    virtual void setChannel(const QByteArray& value) = 0;
    virtual QByteArray Proxy() const = 0;
    virtual void setProxy(const QByteArray& value) = 0;
    virtual qint16 SocksVer() const = 0;
    virtual void setSocksVer(qint16 value) = 0;
    virtual QByteArray Verbyte() const = 0;
    virtual void setVerbyte(const QByteArray& value) = 0;
};

// On/off switches of the profile (section "Options").
class IOptions {
public:
    virtual ~IOptions() = default;
    virtual QString file() const = 0;
    virtual void setFile(const QString& path) = 0;
    virtual bool Udp() const = 0;
    virtual void setUdp(bool on) = 0;
    virtual bool Caching() const = 0;
    virtual void setCaching(bool on) = 0;
    virtual bool Spawned() const = 0;
    virtual void setSpawned(bool on) = 0;
    virtual bool Proxied() const = 0;
    virtual void setProxied(bool on) = 0;
    virtual bool SendPing() const = 0;
    virtual void setSendPing(bool on) = 0;
    virtual bool ReplyPing() const = 0;
    virtual void setReplyPing(bool on) = 0;
    virtual bool ResetPassword() const = 0;
    virtual void setResetPassword(bool on) = 0;
};

// The bot's runtime record; it is emptied at every disconnect.
class IBotInfo {
public:
    virtual ~IBotInfo() = default;

    QByteArray Channel;
    qint32 ChannelFlags = 0;
    qint32 ChannelUptime = 0;
    QByteArray Account;
    qint32 Flags = 0;
    qint32 Ping = 0;
    QByteArray Statstring;
    qint32 Uptime = 0;
    QByteArray Username;
    bool Online = false;
};

// State of the logon's hashing steps for the current connection; emptied at every disconnect.
class IHashInfo {
public:
    virtual ~IHashInfo() = default;

    qint32 LogonType = 0;
    qint32 ServerToken = 0;
    qint32 ClientToken = 0;
    qint32 UdpValue = 0;
    QByteArray MpqFileTime;
    QByteArray MpqFile;
    QByteArray ValueString;
    QByteArray CdkeyHash;
    qint32 Decoder = 0;
    bool UsingNLS = false;
    // 0: decoded and hashed, 1: the key cannot be decoded, 2: it cannot be hashed.
    virtual quint8 VerifyCdkey(const QByteArray& Cdkey, const qint32& ClientToken, const qint32& ServerToken) = 0;
};

// Reads the fields of one received payload, front to back. offset counts from 1.
class IPacketReader {
public:
    virtual ~IPacketReader() = default;
    virtual const QByteArray& buffer() const = 0;
    virtual void setBuffer(const QByteArray& data) = 0;
    virtual qint32 offset() const = 0;
    virtual void setOffset(qint32 value) = 0;
    virtual void Skip(qint32 bytes) = 0;
    virtual quint8 GetByte() = 0;
    virtual qint16 GetInt16() = 0;
    virtual qint32 GetInt32() = 0;
    virtual qint64 GetInt64() = 0;
    virtual QByteArray GetFixedString(qint32 size) = 0;
    virtual QByteArray GetCString() = 0;
};

class IInterface;

// The bot object a plug-in receives in Initialize.
class IBot {
public:
    virtual ~IBot() = default;

    virtual IConfig& Config() = 0;
    virtual IBotInfo& Info() = 0;
    virtual IOptions& Options() = 0;
    virtual qint16 Index() const = 0;
    virtual void setIndex(qint16 value) = 0;
    virtual QByteArray& IncomingData() = 0;
    virtual IInterface* Interface() const = 0;
    virtual QString InterfaceName() const = 0;
    virtual void setInterfaceName(const QString& name) = 0;
    virtual QString Profile() const = 0;
    virtual void setProfile(const QString& name) = 0;
    virtual bool Reconnect() const = 0;
    virtual void setReconnect(bool value) = 0;
    virtual qint32 ReconnectTime() const = 0;
    virtual void setReconnectTime(qint32 value) = 0;
    virtual IHashInfo& Hash() = 0;
    virtual QString DataFile() const = 0;
    virtual void setDataFile(const QString& path) = 0;

    virtual qint32 GetUptime() const = 0;
    virtual void WriteSetting(const QByteArray& section, const QByteArray& key, const QByteArray& value) = 0;
    virtual QByteArray ReadSetting(const QByteArray& section, const QByteArray& key) = 0;
    virtual QString VersionString() const = 0;
    virtual void setFile(const QString& path) = 0;
    virtual QString file() const = 0;
    virtual void Cleanup() = 0;
    virtual void SetInterface(const QString& strInterface) = 0;
    virtual void ClearCache() = 0;
    virtual void Startup() = 0;
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // A status line with Disc (which disconnects first) or Reco (which schedules a reconnect).
    // Without either, Text is the plug-in's note: the window shows it in the status cell's tool
    // tip and the runner prints it; the status line and a pending reconnect stay as they are.
    virtual void Status(qint32 Color, const QString& Text, bool Disc = false, bool Reco = false) = 0;
    virtual void JoinChannel(qint32 Flags, QByteArray Channel) = 0;
    virtual void SendText(QByteArray& Text) = 0;
    virtual void SendPacket(quint8& id, QByteArray& Data) = 0;
    virtual void ReceivePacket(quint8 id, QByteArray Data) = 0;
    virtual void Send0x50() = 0;
    virtual void Receive0x52(IPacketReader& r) = 0;
};

// What every plug-in implements, in this order. The core raises each event on the one thread
// that drives the bots, with its own copies as arguments: a plug-in may change them freely, and
// only the ID of OnPacketReceive is read back. tavrix::InterfaceBase (InterfaceBase.h) gives
// every event an empty body, so a plug-in overrides only what it uses.
class IInterface {
public:
    virtual ~IInterface() = default;
    // The plug-in was attached to oAPI (at start, or later from the window); the bot stays
    // valid until Terminate. A bot already in a channel then replays it: OnChannel and the
    // members, or with caching on every chat event since the channel was entered.
    virtual void Initialize(IBot& oAPI) = 0;
    // The plug-in is being detached or the program ends; no event follows, and the bot
    // deletes this object once the call has returned.
    virtual void Terminate() = 0;
    // Every packet that arrives, except SID_CHATEVENT (0x0F, see the chat events below),
    // before the bot handles it. ID is read back: the bot handles the packet as that ID.
    virtual void OnPacketReceive(quint8& ID, QByteArray& Data) = 0;
    // Every packet the bot has just written to the socket: its ID and payload, no header.
    virtual void OnPacketSent(quint8& ID, QByteArray& Data) = 0;
    // Connect was called: the previous connection is closed, the new one is being opened.
    virtual void OnConnecting() = 0;
    // The connection to the server (or through the proxy) stands and the logon begins, just
    // before SID_AUTH_INFO goes out.
    virtual void OnConnected() = 0;
    // The bot dropped its connection (every Disconnect, also the one that starts Connect).
    virtual void OnDisconnect() = 0;
    // The socket failed, after the status line "Connection Error #N": Number is the failure's
    // conventional Windows Sockets number (10061 refused, 10060 timed out, 11001 host not
    // found, ...) or, for a failure without one, the socket layer's own; Description is the
    // socket layer's words.
    virtual void OnSocketError(qint16& Number, QString& Description) = 0;
    // The connection to the SOCKS proxy stands; the handshake begins.
    virtual void OnProxyConnect() = 0;
    // The proxy opened the way to the server; the logon follows.
    virtual void OnProxyGranted() = 0;
    // The proxy's method choice is done (SOCKS5) or needs none (SOCKS4): the connect request
    // goes out.
    virtual void OnProxyAuth() = 0;
    // The proxy refused: code is its reply code (91..93 for SOCKS4, 1..8 for SOCKS5).
    virtual void OnProxyRejected(quint8& code) = 0;
    // The logon failed (see Problem); Info names the failing item where there is one, such
    // as "Password". The status line and the disconnect follow.
    virtual void OnProblem(Problem& Err, QByteArray& Info) = 0;
    // The chat events of SID_CHATEVENT, with the user's name, ping, flags and text:
    // 0x05 someone talks in the channel,
    virtual void OnUserTalk(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) = 0;
    // 0x17 an emote,
    virtual void OnUserEmote(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) = 0;
    // 0x0A the server confirms a whisper the bot sent to Username,
    virtual void OnUserWhisperTo(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) = 0;
    // 0x04 a whisper from Username,
    virtual void OnUserWhisperFrom(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) = 0;
    // 0x01 a user already in the channel on entering it (the bot itself among them); also
    // raised for each member when a plug-in attaches to a bot in a channel,
    virtual void OnUserPresent(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) = 0;
    // 0x02 a user joins,
    virtual void OnUserJoin(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) = 0;
    // 0x03 a user leaves,
    virtual void OnUserLeave(QByteArray& Username, qint32& Flags) = 0;
    // 0x09 a user's flags changed,
    virtual void OnUserFlags(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) = 0;
    // 0x07 the bot entered Channel (the member list starts empty; the members follow as
    // OnUserPresent),
    virtual void OnChannel(QByteArray& Channel, qint32& Flags) = 0;
    // 0x0D the channel asked for is full,
    virtual void OnChannelFull() = 0;
    // 0x0E it does not exist,
    virtual void OnChannelEmpty() = 0;
    // 0x0F it is restricted,
    virtual void OnChannelRestricted() = 0;
    // 0x06 a broadcast from the server or an operator,
    virtual void OnBroadcast(QByteArray& Username, QByteArray& Message) = 0;
    // 0x12 an information line from the server,
    virtual void OnInformation(QByteArray& Message) = 0;
    // 0x13 an error line from the server.
    virtual void OnError(QByteArray& Message) = 0;
    // The bot sent Message to the chat (SendText), just after the packet went out.
    virtual void OnSendText(QByteArray& Message) = 0;
};

// The root object of a plug-in library. It makes one plug-in object for every bot the plug-in
// is attached to; the bot owns that object and deletes it after Terminate.
class IInterfaceFactory {
public:
    virtual ~IInterfaceFactory() = default;
    // Null when the plug-in cannot run in this program: a window plug-in in one without windows.
    virtual IInterface* CreateInterface() = 0;
};

} // namespace tavrix

// A plug-in library exports one QObject (Q_PLUGIN_METADATA with this IID) that also derives
// from tavrix::IInterfaceFactory.
#define TavrixInterface_iid "org.tavrix.IInterfaceFactory/1.0"
Q_DECLARE_INTERFACE(tavrix::IInterfaceFactory, TavrixInterface_iid)
