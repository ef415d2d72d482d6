// The bot in the chat: entering it, the channel it sees, the chat actions plug-ins ask for,
// and the cache of the current channel's events that a later plug-in is brought up to date from.

#include "clsBot.h"

#include "clsPacketWriter.h"

using namespace tavrix;

void clsBot::EnterChat()
{
    Status(ColorWhite, QStringLiteral("SID_ENTERCHAT Sent!"));
    SendPacket(0x0A, clsPacketWriter().InsertCString(m_config.Username()).InsertCString(QByteArray()).buffer);

    const QByteArray channel = m_config.Channel();
    qint32 flags = 2;
    if (channel.isEmpty())
        flags = m_config.Client().startsWith("D2") ? 5 : 1;
    JoinChannel(flags, channel.isEmpty() ? QByteArray("The Void") : channel);
    Status(ColorWhite, QStringLiteral("SID_JOINCHANNEL Sent!"));
}

void clsBot::JoinChannel(qint32 Flags, QByteArray Channel)
{
    SendPacket(0x0C, clsPacketWriter().InsertInt32(Flags).InsertCString(Channel).buffer);
}
