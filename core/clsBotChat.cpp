// The bot in the chat: entering it, the channel it sees, the chat actions plug-ins ask for,
// and the cache of the current channel's events that a later plug-in is brought up to date from.

#include "clsBot.h"

#include "ClientFacts.h"
#include "Eid.h"
#include "Sid.h"
#include "clsPacketReader.h"
#include "clsPacketWriter.h"
#include "modChatHandling.h"
#include "modDataHandling.h"
#include "modFileHandling.h"

using namespace tavrix;

namespace {

struct UserEventName {
    qint32 event;
    const char* name;
    clsBot::UserEvent call;
};

// The chat events that hand the plug-in the whole member record.
constexpr UserEventName UserEvents[] = {
    {Eid::ShowUser, "OnUserPresent", &IInterface::OnUserPresent},
    {Eid::Join, "OnUserJoin", &IInterface::OnUserJoin},
    {Eid::Whisper, "OnUserWhisperFrom", &IInterface::OnUserWhisperFrom},
    {Eid::Talk, "OnUserTalk", &IInterface::OnUserTalk},
    {Eid::UserFlags, "OnUserFlags", &IInterface::OnUserFlags},
    {Eid::WhisperSent, "OnUserWhisperTo", &IInterface::OnUserWhisperTo},
    {Eid::Emote, "OnUserEmote", &IInterface::OnUserEmote},
};

} // namespace

void clsBot::EnterChat()
{
    SetStatus(ColorWhite, QStringLiteral("SID_ENTERCHAT Sent!"));
    SendPacket(Sid::EnterChat, clsPacketWriter().InsertCString(m_config.Username()).InsertCString(QByteArray()).buffer);

    const QByteArray channel = m_config.Channel();
    qint32 flags = 2;
    if (channel.isEmpty())
        flags = ClientOrDefault(m_config.Client()).voidJoinFlags;
    JoinChannel(flags, channel.isEmpty() ? QByteArray("The Void") : channel);
    SetStatus(ColorWhite, QStringLiteral("SID_JOINCHANNEL Sent!"));
}

void clsBot::JoinChannel(qint32 Flags, QByteArray Channel)
{
    SendPacket(Sid::JoinChannel, clsPacketWriter().InsertInt32(Flags).InsertCString(Channel).buffer);
}

void clsBot::SendText(QByteArray& Text)
{
    // Only a connection's own lines wait: a queue left for the next connection would surprise.
    if (SocketConnected() && m_options.Queue()) {
        if (!QueueText(Text))
            return;
    } else {
        SendChatLine(Text);
    }
    Raise("OnSendText", [&](IInterface& p) {
        QByteArray text = Text;
        p.OnSendText(text);
    });
}

void clsBot::Receive0x0A(clsPacketReader& reader)
{
    m_info.Username = reader.GetCString();
    m_info.Statstring = reader.GetCString();
    m_info.Account = reader.GetCString();
    m_info.Online = true;
    m_info.Uptime = m_clock->now();
    SetState(ConnectionState::Chat);
    m_backoffStep = 0;
}

void clsBot::Receive0x0F(clsPacketReader& reader, bool Live)
{
    const qint32 event = reader.GetInt32();
    ChannelUser R;
    R.Flags = reader.GetInt32();
    R.Ping = reader.GetInt32();
    reader.Skip(12);
    R.Username = reader.GetCString();
    R.Statstring = reader.GetCString();

    UpdateChannel(event, R, Live);
    RaiseChatEvent(event, R);
    if (Live) {
        CacheEvent(event, R);
        if (event == Eid::Talk || event == Eid::Emote || event == Eid::Whisper)
            emit chatLine(false);
        if ((event == Eid::Error || event == Eid::Info) && R.Statstring == FloodWarningText)
            HeedFloodWarning();
    }
}

void clsBot::UpdateChannel(qint32 event, const ChannelUser& R, bool Live)
{
    switch (event) {
    case Eid::ShowUser:
        UpdateSelf(R);
        m_users.Append(R);
        break;
    case Eid::Join:
        m_users.Append(R);
        break;
    case Eid::Leave:
        m_users.RemoveFirst(R.Username);
        break;
    case Eid::Channel:
        EnterChannel(R, Live);
        break;
    case Eid::UserFlags:
        UpdateSelf(R);
        if (ChannelUser* user = m_users.FindFirst(R.Username))
            *user = R;
        break;
    default:
        break;
    }
}

void clsBot::EnterChannel(const ChannelUser& R, bool Live)
{
    m_users.Clear();
    m_info.Flags = 0;
    m_info.Channel = R.Statstring;
    m_info.ChannelFlags = R.Flags;
    m_info.ChannelUptime = m_clock->now();
    SetStatus(ColorGreen, QStringLiteral("#%1 (%2)").arg(modDataHandling::ServerText(R.Statstring), modDataHandling::Hex32(R.Flags)));
    // Emptied after the channel line, so a cache that cannot be written is what the status
    // line is left showing, once in every channel.
    if (Live) {
        m_cacheFailureShown = false;
        ClearCache();
    }
}

void clsBot::UpdateSelf(const ChannelUser& R)
{
    if (!IsAboutMe(R.Username))
        return;
    m_info.Flags = R.Flags;
    m_info.Ping = R.Ping;
    m_info.Statstring = R.Statstring;
}

bool clsBot::IsAboutMe(const QByteArray& username) const
{
    using modChatHandling::StripCharacterName;
    return StripCharacterName(username).toLower() == StripCharacterName(m_info.Username).toLower();
}

void clsBot::RaiseChatEvent(qint32 event, const ChannelUser& R)
{
    for (const UserEventName& e : UserEvents) {
        if (e.event == event) {
            RaiseUserEvent(e.name, e.call, R);
            return;
        }
    }
    // Every plug-in event gets copies, so nothing the plug-in changes reaches the caller's record.
    ChannelUser c = R;
    switch (event) {
    case Eid::Leave:
        Raise("OnUserLeave", [&](IInterface& p) { p.OnUserLeave(c.Username, c.Flags); });
        break;
    case Eid::Broadcast:
        Raise("OnBroadcast", [&](IInterface& p) { p.OnBroadcast(c.Username, c.Statstring); });
        break;
    case Eid::Channel:
        Raise("OnChannel", [&](IInterface& p) { p.OnChannel(c.Statstring, c.Flags); });
        break;
    case Eid::ChannelFull:
        Raise("OnChannelFull", [](IInterface& p) { p.OnChannelFull(); });
        break;
    case Eid::ChannelDoesNotExist:
        Raise("OnChannelEmpty", [](IInterface& p) { p.OnChannelEmpty(); });
        break;
    case Eid::ChannelRestricted:
        Raise("OnChannelRestricted", [](IInterface& p) { p.OnChannelRestricted(); });
        break;
    case Eid::Info:
        Raise("OnInformation", [&](IInterface& p) { p.OnInformation(c.Statstring); });
        break;
    case Eid::Error:
        Raise("OnError", [&](IInterface& p) { p.OnError(c.Statstring); });
        break;
    default:
        break;
    }
}

void clsBot::RaiseUserEvent(const char* name, UserEvent call, const ChannelUser& R)
{
    ChannelUser c = R;
    Raise(name, [&](IInterface& p) { (p.*call)(c.Username, c.Ping, c.Flags, c.Statstring); });
}

void clsBot::EnsureDataFile()
{
    if (m_dataFile.isEmpty())
        m_dataFile = m_home + QStringLiteral("/Cache/") + m_profile + QStringLiteral(".lrd");
}

void clsBot::CacheEvent(qint32 event, const ChannelUser& R)
{
    EnsureDataFile();
    QString error;
    if (MayWriteCache())
        CacheWritten(modFileHandling::AppendToFile(m_dataFile, modChatHandling::CacheLine(event, R), &error), error);
}

void clsBot::ClearCache()
{
    EnsureDataFile();
    QString error;
    if (MayWriteCache())
        CacheWritten(modFileHandling::TruncateFile(m_dataFile, &error), error);
}

bool clsBot::MayWriteCache()
{
    const QString refusal = WriteRefusal();
    if (!refusal.isEmpty())
        CacheWritten(false, QStringLiteral("%1 not written: %2").arg(m_dataFile, refusal));
    return refusal.isEmpty();
}

void clsBot::CacheWritten(bool ok, const QString& error)
{
    // The chat goes on without its cache; the failure is news once, until a write works again.
    if (ok) {
        m_cacheFailureShown = false;
    } else if (!m_cacheFailureShown) {
        m_cacheFailureShown = true;
        ShowStatusLine(ColorRed, error);
    }
}
