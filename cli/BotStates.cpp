#include "BotStates.h"

#include "HeadlessRunner.h"
#include "clsBot.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QDateTime>

#include <numeric>
#include <utility>

// A running bot's state is its own connection state, in the same order.
static_assert(int(BotStates::State::Offline) == int(clsBot::ConnectionState::Offline)
              && int(BotStates::State::Connecting) == int(clsBot::ConnectionState::Connecting)
              && int(BotStates::State::Logon) == int(clsBot::ConnectionState::Logon) && int(BotStates::State::Chat) == int(clsBot::ConnectionState::Chat)
              && int(BotStates::State::Waiting) == int(clsBot::ConnectionState::Waiting));

BotStates::BotStates(const HeadlessRunner& runner, QObject* parent)
    : BotStates(runner.selection(), parent)
{
    m_runner = &runner;
    // The rows were classified before the runner could say which of them do not run.
    for (Entry& entry : m_entries) {
        --m_counts[size_t(entry.state)];
        entry.state = classify(*entry.bot);
        ++m_counts[size_t(entry.state)];
    }
    connect(&runner, &HeadlessRunner::startChanged, this, [this](clsBot* bot) {
        if (const int changed = row(bot->Profile()); changed >= 0)
            markDirty(changed);
    });
}

BotStates::BotStates(const QList<clsBot*>& bots, QObject* parent)
    : QObject(parent)
{
    for (clsBot* bot : bots)
        add(bot);
    // The bot's flags are final only once the handler that changed its status line has returned.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, &BotStates::refresh);
}

QString BotStates::Name(State state)
{
    static const QString names[StateCount] = {QStringLiteral("offline"), QStringLiteral("connecting"), QStringLiteral("logon"),
                                              QStringLiteral("chat"), QStringLiteral("waiting"), QStringLiteral("not_started")};
    return names[int(state)];
}

BotStates::State BotStates::classify(clsBot& bot) const
{
    if (m_runner && m_runner->notStarted(&bot))
        return State::NotStarted;
    return State(int(bot.State()));
}

void BotStates::add(clsBot* bot)
{
    const int row = int(m_entries.size());
    const State state = classify(*bot);
    m_entries.push_back({bot, state, QDateTime::currentMSecsSinceEpoch(), false, false});
    ++m_counts[size_t(state)];
    m_rows.insert(bot->Profile(), row);
    connect(bot, &clsBot::statusChanged, this, [this, row] { markDirty(row); });
    connect(bot, &clsBot::stateChanged, this, [this, row] { markDirty(row); });
    connect(bot, &clsBot::socketError, this, [this] { ++m_totals.connectErrors; });
    connect(bot, &clsBot::chatLine, this, [this](bool outgoing) { ++(outgoing ? m_totals.chatLinesOut : m_totals.chatLinesIn); });
    connect(bot, &clsBot::floodWarning, this, [this] { ++m_totals.floodWarnings; });
}

std::optional<NotStarted> BotStates::notStarted(int row) const
{
    return m_runner ? m_runner->notStarted(bot(row)) : std::nullopt;
}

std::array<int, NotStarted::ReasonCount> BotStates::notStartedCounts() const
{
    std::array<int, NotStarted::ReasonCount> counts {};
    for (const Entry& entry : m_entries)
        if (const auto reason = m_runner ? m_runner->notStarted(entry.bot) : std::nullopt)
            ++counts[size_t(reason->reason)];
    return counts;
}

QList<int> BotStates::rows() const
{
    QList<int> rows(qsizetype(m_entries.size()));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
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
        const State next = classify(*entry.bot);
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
