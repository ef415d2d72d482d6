#include "modChatHandling.h"

#include <algorithm>

namespace modChatHandling {

QByteArray StripCharacterName(const QByteArray& name)
{
    const qsizetype star = name.indexOf('*');
    return star < 0 ? name : name.mid(star + 1);
}

namespace {

constexpr char Separator = '\x02';

// A server's name or text holding a line break or the separator would write extra lines or
// fields, replayed later as events the server never sent: those bytes become spaces.
bool Unsafe(char c)
{
    return c == '\r' || c == '\n' || c == Separator;
}

QByteArray CacheField(const QByteArray& text)
{
    // Most texts are clean: those are shared as they are, not copied.
    if (std::none_of(text.cbegin(), text.cend(), Unsafe))
        return text;
    QByteArray clean = text;
    std::replace_if(clean.begin(), clean.end(), Unsafe, ' ');
    return clean;
}

} // namespace

QByteArray CacheLine(qint32 event, const ChannelUser& user)
{
    QByteArray line;
    line.reserve(user.Username.size() + user.Statstring.size() + 40);
    line.append(QByteArray::number(event)).append(Separator);
    line.append(QByteArray::number(user.Flags)).append(Separator);
    line.append(QByteArray::number(user.Ping)).append(Separator);
    line.append(CacheField(user.Username)).append(Separator);
    line.append(CacheField(user.Statstring)).append("\r\n");
    return line;
}

QList<QByteArray> CacheFields(const QByteArray& line)
{
    constexpr int FieldCount = 5;
    QList<QByteArray> fields;
    qsizetype start = 0;
    for (int i = 1; i < FieldCount; ++i) {
        const qsizetype separator = line.indexOf(Separator, start);
        if (separator < 0)
            return {};
        fields.append(line.mid(start, separator - start));
        start = separator + 1;
    }
    fields.append(line.mid(start));
    return fields;
}

} // namespace modChatHandling
