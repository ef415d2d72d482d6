/*
 * Keeps the channel's members in a list and turns them into script values on request. Add, Remove
 * and Update locate a member through Find, so a name is held at most once whatever its case. Names
 * and statstrings stay as raw bytes until ToVariant converts them.
 */
#include "ChannelRoster.h"

#include <tavrix/ServerText.h>

#include <QtCore/QVariantMap>

#include <algorithm>

void ChannelRoster::Add(const QByteArray& username, qint32 ping, qint32 flags, const QByteArray& statstring)
{
    // A member replayed to a late plug-in may already be known.
    if (const qsizetype i = Find(username); i >= 0)
        m_users.removeAt(i);
    // A known member moves to the end of the order with its new values.
    m_users.append(User{username, ping, flags, statstring});
}

void ChannelRoster::Remove(const QByteArray& username)
{
    if (const qsizetype i = Find(username); i >= 0)
        m_users.removeAt(i);
}

void ChannelRoster::Update(const QByteArray& username, qint32 ping, qint32 flags, const QByteArray& statstring)
{
    // A known member keeps its place here, unlike in Add; an unknown name is ignored, not added.
    if (const qsizetype i = Find(username); i >= 0)
        m_users[i] = User{username, ping, flags, statstring};
}

QVariantList ChannelRoster::ToVariant() const
{
    QVariantList users;
    users.reserve(m_users.size());
    for (const User& user : m_users) {
        users.append(QVariantMap{{QStringLiteral("name"), tavrix::ServerText(user.username)},
                                 {QStringLiteral("ping"), user.ping},
                                 {QStringLiteral("flags"), user.flags},
                                 {QStringLiteral("product"), Product(user.statstring)}});
    }
    return users;
}

QString ChannelRoster::Product(const QByteArray& statstring)
{
    // A statstring shorter than four bytes gives a shorter code, an empty one an empty product.
    QByteArray code = statstring.left(4);
    std::reverse(code.begin(), code.end());
    return QString::fromLatin1(code);
}

qsizetype ChannelRoster::Find(const QByteArray& username) const
{
    for (qsizetype i = 0; i < m_users.size(); ++i)
        if (m_users.at(i).username.compare(username, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
