#include "ChannelUsers.h"

QByteArray ChannelUsers::Key(const QByteArray& username)
{
    // ASCII letters only, exactly as QByteArray::compare ignores case.
    return username.toLower();
}

void ChannelUsers::Append(const ChannelUser& user)
{
    m_byName[Key(user.Username)].append(m_users.insert(m_users.end(), user));
}

ChannelUser* ChannelUsers::FindFirst(const QByteArray& username)
{
    const auto found = m_byName.constFind(Key(username));
    return found == m_byName.constEnd() ? nullptr : &*found->first();
}

bool ChannelUsers::RemoveFirst(const QByteArray& username)
{
    const auto found = m_byName.find(Key(username));
    if (found == m_byName.end())
        return false;
    m_users.erase(found->takeFirst());
    if (found->isEmpty())
        m_byName.erase(found);
    return true;
}

void ChannelUsers::Clear()
{
    m_users.clear();
    m_byName.clear();
}
