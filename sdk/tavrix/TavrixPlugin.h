#pragma once
// The Tavrix plug-in contract. A plug-in includes this header alone and links nothing of
// the core: the bot it is handed is reached only through the abstract classes below.
//
// Byte strings (packet payloads, texts that came off or go onto the wire, profile values)
// are QByteArray, one byte per character, exactly as the server or the profile file holds
// them. Local texts (paths, names, socket error descriptions, status lines) are QString.
//
// The contract only grows: new members go at the end of a class and bump the IID's version.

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
    virtual void Status(qint32 Color, const QString& Text, bool Disc = false, bool Reco = false) = 0;
    virtual void JoinChannel(qint32 Flags, QByteArray Channel) = 0;
    virtual void SendText(QByteArray& Text) = 0;
    virtual void SendPacket(quint8& id, QByteArray& Data) = 0;
    virtual void ReceivePacket(quint8 id, QByteArray Data) = 0;
    virtual void Send0x50() = 0;
    virtual void Receive0x52(IPacketReader& r) = 0;
};

// What every plug-in implements, in this order. Every argument is the core's own copy:
// only the ID of OnPacketReceive is read back (it re-routes the packet).
class IInterface {
public:
    virtual ~IInterface() = default;
    virtual void Initialize(IBot& oAPI) = 0;
    virtual void Terminate() = 0;
    virtual void OnPacketReceive(quint8& ID, QByteArray& Data) = 0;
    virtual void OnPacketSent(quint8& ID, QByteArray& Data) = 0;
    virtual void OnConnecting() = 0;
    virtual void OnConnected() = 0;
    virtual void OnDisconnect() = 0;
    virtual void OnSocketError(qint16& Number, QString& Description) = 0;
    virtual void OnProxyConnect() = 0;
    virtual void OnProxyGranted() = 0;
    virtual void OnProxyAuth() = 0;
    virtual void OnProxyRejected(quint8& code) = 0;
    virtual void OnProblem(Problem& Err, QByteArray& Info) = 0;
    virtual void OnUserTalk(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) = 0;
    virtual void OnUserEmote(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) = 0;
    virtual void OnUserWhisperTo(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) = 0;
    virtual void OnUserWhisperFrom(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) = 0;
    virtual void OnUserPresent(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) = 0;
    virtual void OnUserJoin(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) = 0;
    virtual void OnUserLeave(QByteArray& Username, qint32& Flags) = 0;
    virtual void OnUserFlags(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) = 0;
    virtual void OnChannel(QByteArray& Channel, qint32& Flags) = 0;
    virtual void OnChannelFull() = 0;
    virtual void OnChannelEmpty() = 0;
    virtual void OnChannelRestricted() = 0;
    virtual void OnBroadcast(QByteArray& Username, QByteArray& Message) = 0;
    virtual void OnInformation(QByteArray& Message) = 0;
    virtual void OnError(QByteArray& Message) = 0;
    virtual void OnSendText(QByteArray& Message) = 0;
};

// The root object of a plug-in library. It makes one plug-in object for every bot the plug-in
// is attached to; the bot owns that object and deletes it after Terminate.
class IInterfaceFactory {
public:
    virtual ~IInterfaceFactory() = default;
    virtual IInterface* CreateInterface() = 0;
};

} // namespace tavrix

// A plug-in library exports one QObject (Q_PLUGIN_METADATA with this IID) that also derives
// from tavrix::IInterfaceFactory.
#define TavrixInterface_iid "org.tavrix.IInterfaceFactory/1.0"
Q_DECLARE_INTERFACE(tavrix::IInterfaceFactory, TavrixInterface_iid)
