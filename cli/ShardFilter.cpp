/*
 * Turns an I/N argument into a checked shard and hashes the profile names that are matched against
 * it.
 */
#include "ShardFilter.h"

#include <QtCore/QRegularExpression>

std::optional<ShardFilter> ShardFilter::Parse(const QString& text)
{
    // Nine digits at most keep both numbers within quint32.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,9})/(\\d{1,9})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const quint32 index = match.captured(1).toUInt();
    const quint32 count = match.captured(2).toUInt();
    if (count == 0 || index >= count)
        return std::nullopt;
    return ShardFilter(index, count);
}

quint32 ShardFilter::Hash(const QString& profile)
{
    quint32 hash = 2166136261u;
    for (const char byte : profile.toUtf8()) {
        // Without the cast a byte above 0x7F could be sign-extended into the upper bits.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}
