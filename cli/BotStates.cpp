#include "BotStates.h"

#include "HeadlessRunner.h"
#include "clsBot.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QDateTime>

#include <utility>

// A running bot's state is its own connection state, in the same order.
static_assert(int(BotStates::State::Offline) == int(clsBot::ConnectionState::Offline)
              && int(BotStates::State::Connecting) == int(clsBot::ConnectionState::Connecting)
              && int(BotStates::State::Logon) == int(clsBot::ConnectionState::Logon) && int(BotStates::State::Chat) == int(clsBot::ConnectionState::Chat)
              && int(BotStates::State::Waiting) == int(clsBot::ConnectionState::Waiting));

BotStates::BotStates(const HeadlessRunner& runner, QObject* parent)
    : BotStates(QList<clsBot*> {}, parent)
{
    m_runner = &runner;
    for (clsBot* bot : runner.selection())
        add(bot);
    m_rowsChanged = false;
    connect(&runner, &HeadlessRunner::selected, this, &BotStates::add);
    connect(&runner, &HeadlessRunner::unselected, this, &BotStates::remove);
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
    int row = int(m_entries.size());
    if (m_freeRows.empty()) {
        m_entries.emplace_back();
    } else {
        row = m_freeRows.back();
        m_freeRows.pop_back();
    }
    const State state = classify(*bot);
    m_entries[size_t(row)] = {bot, state, QDateTime::currentMSecsSinceEpoch(), false, false};
    ++m_counts[size_t(state)];
    m_rows.insert(bot->Profile(), row);
    m_rowsChanged = true;
    connect(bot, &clsBot::statusChanged, this, [this, row] { markDirty(row); });
    connect(bot, &clsBot::stateChanged, this, [this, row] { markDirty(row); });
    connect(bot, &clsBot::socketError, this, [this] { ++m_totals.connectErrors; });
    connect(bot, &clsBot::chatLine, this, [this](bool outgoing) { ++(outgoing ? m_totals.chatLinesOut : m_totals.chatLinesIn); });
    connect(bot, &clsBot::floodWarning, this, [this] { ++m_totals.floodWarnings; });
}

void BotStates::remove(clsBot* bot)
{
    const int row = m_rows.take(bot->Profile());
    Entry& entry = m_entries[size_t(row)];
    --m_counts[size_t(entry.state)];
    bot->disconnect(this);
    // A row waiting in the lists of changes would be reported for the profile that takes it
    // next. Its bot ending has just marked it, so it is found from the back.
    if (entry.dirty)
        m_dirty.removeAt(m_dirty.lastIndexOf(row));
    if (entry.changed)
        m_changed.removeAt(m_changed.lastIndexOf(row));
    entry = Entry();
    m_freeRows.push_back(row);
    m_rowsChanged = true;
}

std::optional<NotStarted> BotStates::notStarted(int row) const
{
    return m_runner ? m_runner->notStarted(bot(row)) : std::nullopt;
}

std::array<int, NotStarted::ReasonCount> BotStates::notStartedCounts() const
{
    std::array<int, NotStarted::ReasonCount> counts {};
    for (const Entry& entry : m_entries)
        if (const auto reason = entry.bot && m_runner ? m_runner->notStarted(entry.bot) : std::nullopt)
            ++counts[size_t(reason->reason)];
    return counts;
}

QList<int> BotStates::rows() const
{
    QList<int> rows;
    rows.reserve(m_rows.size());
    for (int row = 0; row < int(m_entries.size()); ++row)
        if (m_entries[size_t(row)].bot)
            rows.append(row);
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

bool BotStates::takeRowsChanged()
{
    return std::exchange(m_rowsChanged, false);
}
