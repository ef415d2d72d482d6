#pragma once
// What the status server tells about the profiles a runner is to run: each bot's state and
// since when, why a profile does not run, the counts by state, and running totals (logons,
// connect errors, chat lines, flood warnings). States are read from the bots once per pass of
// the event loop, so a pass's passing states (offline between a disconnect and the connect
// after it) are not counted. Rows follow the runner's selection: a profile that comes takes a
// free row, and one that goes leaves its row free.

#include "NotStarted.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>

#include <array>
#include <optional>
#include <vector>

class HeadlessRunner;
class clsBot;

class BotStates final : public QObject {
    Q_OBJECT

public:
    // In the order the page and the metrics list them; the bots a runner runs are in the first
    // RunStateCount, and a profile that does not run is NotStarted.
    enum class State { Offline, Connecting, Logon, Chat, Waiting, NotStarted };
    static constexpr int RunStateCount = 5;
    static constexpr int StateCount = 6;
    static QString Name(State state);

    struct Totals {
        quint64 logonsSucceeded = 0;
        // A connection that reached the server and ended before the bot was in chat.
        quint64 logonsFailed = 0;
        quint64 connectErrors = 0;
        quint64 chatLinesIn = 0;
        quint64 chatLinesOut = 0;
        // The server dropped a chat line for its flood rule and said so.
        quint64 floodWarnings = 0;
    };

    explicit BotStates(const HeadlessRunner& runner, QObject* parent = nullptr);
    // Bots that all run, with no runner's selection behind them.
    explicit BotStates(const QList<clsBot*>& bots, QObject* parent = nullptr);

    // Takes in every status change since the last call.
    void refresh();
    // Rows whose status line or state changed since the last call, each once.
    QList<int> takeChanged();
    // Whether rows came or went since the last call.
    bool takeRowsChanged();

    // The rows in use, in no particular order.
    QList<int> rows() const;
    clsBot* bot(int row) const { return m_entries[size_t(row)].bot; }
    // The row of a profile of the runner's selection; -1 for any other name.
    int row(const QString& profile) const { return m_rows.value(profile, -1); }
    State state(int row) const { return m_entries[size_t(row)].state; }
    // When the row entered its state, in milliseconds since the epoch.
    qint64 since(int row) const { return m_entries[size_t(row)].since; }
    // Why the row's profile does not run; nothing while it runs.
    std::optional<NotStarted> notStarted(int row) const;
    const std::array<int, StateCount>& counts() const { return m_counts; }
    // Profiles that do not run, by reason.
    std::array<int, NotStarted::ReasonCount> notStartedCounts() const;
    const Totals& totals() const { return m_totals; }

private:
    struct Entry {
        clsBot* bot = nullptr;
        State state = State::Offline;
        qint64 since = 0;
        bool dirty = false;
        bool changed = false;
    };

    State classify(clsBot& bot) const;
    void add(clsBot* bot);
    void remove(clsBot* bot);
    void markDirty(int row);

    // Says which profiles do not run; none without a runner.
    const HeadlessRunner* m_runner = nullptr;
    std::vector<Entry> m_entries;
    std::vector<int> m_freeRows;
    QHash<QString, int> m_rows;
    QList<int> m_dirty;
    QList<int> m_changed;
    bool m_rowsChanged = false;
    std::array<int, StateCount> m_counts {};
    Totals m_totals;
};
