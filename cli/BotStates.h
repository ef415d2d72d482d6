#pragma once
// What the status server tells about the bots a runner runs: each bot's state and since when,
// the counts by state, and running totals (logons, connect errors, chat lines). States are
// read from the bots once per pass of the event loop, so a pass's passing states (offline
// between a disconnect and the connect after it) are not counted.

#include "clsBot.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>

#include <array>
#include <vector>

class BotStates final : public QObject {
    Q_OBJECT

public:
    // The bots' own states, in the order the page and the metrics list them.
    using State = clsBot::ConnectionState;
    static constexpr int StateCount = 5;
    static QString Name(State state);

    struct Totals {
        quint64 logonsSucceeded = 0;
        // A connection that reached the server and ended before the bot was in chat.
        quint64 logonsFailed = 0;
        quint64 connectErrors = 0;
        quint64 chatLinesIn = 0;
        quint64 chatLinesOut = 0;
    };

    explicit BotStates(const QList<clsBot*>& bots, QObject* parent = nullptr);

    // Takes in every status change since the last call.
    void refresh();
    // Rows whose status line or state changed since the last call, each once.
    QList<int> takeChanged();

    const QList<clsBot*>& bots() const { return m_bots; }
    // The row of a profile this runner runs; -1 for any other name.
    int row(const QString& profile) const { return m_rows.value(profile, -1); }
    State state(int row) const { return m_entries[size_t(row)].state; }
    // When the row entered its state, in milliseconds since the epoch.
    qint64 since(int row) const { return m_entries[size_t(row)].since; }
    const std::array<int, StateCount>& counts() const { return m_counts; }
    const Totals& totals() const { return m_totals; }

private:
    struct Entry {
        State state = State::Offline;
        qint64 since = 0;
        bool dirty = false;
        bool changed = false;
    };

    void markDirty(int row);

    QList<clsBot*> m_bots;
    QHash<QString, int> m_rows;
    std::vector<Entry> m_entries;
    QList<int> m_dirty;
    QList<int> m_changed;
    std::array<int, StateCount> m_counts {};
    Totals m_totals;
};
