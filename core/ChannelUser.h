#pragma once
// One member of the bot's current channel, as the chat event described it.

#include <QtCore/QByteArray>

struct ChannelUser {
    QByteArray Username;
    qint32 Flags = 0;
    qint32 Ping = 0;
    QByteArray Statstring;
};
