#pragma once
// The members of the bot's channel in the order they were reported, indexed by name so a
// leave or a flags change finds its entry without walking the whole channel.

#include "ChannelUser.h"

#include <QtCore/QHash>
#include <QtCore/QList>

#include <list>

class ChannelUsers {
public:
    using const_iterator = std::list<ChannelUser>::const_iterator;

    void Append(const ChannelUser& user);
    // The first entry, in reported order, whose name equals username ignoring case; null when none.
    ChannelUser* FindFirst(const QByteArray& username);
    // Removes that first entry; false when there is none.
    bool RemoveFirst(const QByteArray& username);
    void Clear();

    qsizetype size() const { return qsizetype(m_users.size()); }
    bool isEmpty() const { return m_users.empty(); }
    const_iterator begin() const { return m_users.begin(); }
    const_iterator end() const { return m_users.end(); }
    QList<ChannelUser> toList() const { return QList<ChannelUser>(begin(), end()); }

private:
    static QByteArray Key(const QByteArray& username);

    // A list: entries leave from anywhere without moving the others.
    std::list<ChannelUser> m_users;
    // Every entry of a name, oldest first; a name is usually there once.
    QHash<QByteArray, QList<std::list<ChannelUser>::iterator>> m_byName;
};
