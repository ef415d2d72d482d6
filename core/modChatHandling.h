#pragma once
// Chat names and the cache lines of chat events.

#include "ChannelUser.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

namespace modChatHandling {

// A Diablo II name is character*account: the part after the first "*" names the account.
QByteArray StripCharacterName(const QByteArray& name);

// One line of the chat-event cache: id, flags, ping, name and text separated by 0x02, the
// numbers in decimal, ended by CR LF. CR, LF and 0x02 in the name or text are written as
// spaces, so one event is always one line of five fields.
QByteArray CacheLine(qint32 event, const ChannelUser& user);

// The five fields of a cache line without its CR LF; a 0x02 past the fourth stays in the
// text. A line with fewer fields gives none.
QList<QByteArray> CacheFields(const QByteArray& line);

} // namespace modChatHandling
