#include "BotStates.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QDateTime>

#include <utility>

BotStates::BotStates(const QList<clsBot*>& bots, QObject* parent)
    : QObject(parent)
    , m_bots(bots)
    , m_entries(size_t(bots.size()))
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int row = 0; row < m_bots.size(); ++row) {
        clsBot* bot = m_bots[row];
        m_rows.insert(bot->Profile(), row);
        m_entries[size_t(row)] = {bot->State(), now, false, false};
        ++m_counts[size_t(m_entries[size_t(row)].state)];
        connect(bot, &clsBot::statusChanged, this, [this, row] { markDirty(row); });
        connect(bot, &clsBot::stateChanged, this, [this, row] { markDirty(row); });
        connect(bot, &clsBot::socketError, this, [this] { ++m_totals.connectErrors; });
        connect(bot, &clsBot::chatLine, this, [this](bool outgoing) { ++(outgoing ? m_totals.chatLinesOut : m_totals.chatLinesIn); });
    }
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, &BotStates::refresh);
}

QString BotStates::Name(State state)
{
    static const QString names[StateCount] = {QStringLiteral("offline"), QStringLiteral("connecting"), QStringLiteral("logon"),
                                              QStringLiteral("chat"), QStringLiteral("waiting")};
    return names[int(state)];
}

void BotStates::markDirty(int row)
{
    Entry& entry = m_entries[size_t(row)];
    if (!entry.dirty) {
        entry.dirty = true;
        m_dirty.append(row);
    }
}

void BotStates::refresh()
{
    if (m_dirty.isEmpty())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const int row : std::as_const(m_dirty)) {
        Entry& entry = m_entries[size_t(row)];
        entry.dirty = false;
        const State next = m_bots[row]->State();
        if (next != entry.state) {
            if (next == State::Chat)
                ++m_totals.logonsSucceeded;
            else if (entry.state == State::Logon && (next == State::Offline || next == State::Waiting))
                ++m_totals.logonsFailed;
            --m_counts[size_t(entry.state)];
            ++m_counts[size_t(next)];
            entry.state = next;
            entry.since = now;
        }
        if (!entry.changed) {
            entry.changed = true;
            m_changed.append(row);
        }
    }
    m_dirty.clear();
}

QList<int> BotStates::takeChanged()
{
    for (const int row : std::as_const(m_changed))
        m_entries[size_t(row)].changed = false;
    return std::exchange(m_changed, {});
}
