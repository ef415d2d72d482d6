#pragma once
// The members of the bot's channel as the chat events describe them, for bot.users(): the
// plug-in sees the bot through the contract alone, which carries no member list.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QVariantList>

class ChannelRoster {
public:
    // A new channel starts empty; so does a dropped connection.
    void Clear() { m_users.clear(); }
    // A member present on entry or one who joined.
    void Add(const QByteArray& username, qint32 ping, qint32 flags, const QByteArray& statstring);
    void Remove(const QByteArray& username);
    void Update(const QByteArray& username, qint32 ping, qint32 flags, const QByteArray& statstring);

    // Each member as { name, ping, flags, product } in the order they appeared.
    QVariantList ToVariant() const;
    // The four-letter product code a statstring starts with, reversed on the wire ("RATS" is STAR).
    static QString Product(const QByteArray& statstring);

private:
    struct User {
        QByteArray username;
        qint32 ping = 0;
        qint32 flags = 0;
        QByteArray statstring;
    };

    // Battle.net names compare without regard to case.
    qsizetype Find(const QByteArray& username) const;

    QList<User> m_users;
};
