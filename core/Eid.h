#pragma once
// The event identifiers inside SID_CHATEVENT that the bot handles, named as the protocol
// documents name them (EID_SHOWUSER is Eid::ShowUser).

#include <QtCore/QtGlobal>

namespace Eid {

enum : qint32 {
    ShowUser = 0x01,            // EID_SHOWUSER: a member already in the channel
    Join = 0x02,                // EID_JOIN
    Leave = 0x03,               // EID_LEAVE
    Whisper = 0x04,             // EID_WHISPER: a whisper received
    Talk = 0x05,                // EID_TALK
    Broadcast = 0x06,           // EID_BROADCAST
    Channel = 0x07,             // EID_CHANNEL: the bot entered a channel
    UserFlags = 0x09,           // EID_USERFLAGS
    WhisperSent = 0x0A,         // EID_WHISPERSENT
    ChannelFull = 0x0D,         // EID_CHANNELFULL
    ChannelDoesNotExist = 0x0E, // EID_CHANNELDOESNOTEXIST
    ChannelRestricted = 0x0F,   // EID_CHANNELRESTRICTED
    Info = 0x12,                // EID_INFO
    Error = 0x13,               // EID_ERROR
    Emote = 0x17,               // EID_EMOTE
};

} // namespace Eid
