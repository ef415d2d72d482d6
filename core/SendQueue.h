#pragma once
// The chat lines a bot has yet to send, let out strictly under the server's flood rule. A line
// costs one unit per 40 bytes begun; the server refuses a line once the units of its window,
// that line's included, reach the rule's number, and it counts in whole seconds of its own
// clock. So the queue lets at most one unit less than the rule's number leave in any window
// one second longer than the rule's. Lines longer than that allows at once are split at a
// word boundary; nothing is reordered, and a line that finds the queue full is refused whole.

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <deque>
#include <optional>

class SendQueue {
public:
    static constexpr qsizetype MaxLineBytes = 200;
    static constexpr qsizetype BytesPerUnit = 40;
    static constexpr qsizetype Capacity = 1000;

    struct Rule {
        qint32 units = 5;
        qint32 windowMs = 5000;
    };

    // Units a line of this many bytes costs; an empty line still costs one.
    static qint32 Cost(qsizetype bytes);
    // The text as lines of at most max bytes, each cut after the last blank that fits, or,
    // in a word longer than a line, before the UTF-8 character that does not fit.
    static QList<QByteArray> Split(const QByteArray& text, qsizetype max);
    // The longest line the rule lets leave at once, and never more than the server takes.
    static qsizetype LineBytes(const Rule& rule);
    // Units the queue lets leave in one window: one less than the rule's number, one at least.
    static qint32 Budget(const Rule& rule);
    // The window the queue keeps, in clock milliseconds: the rule's and a second more, for the
    // server's whole-second clock and the time on the way.
    static quint32 Span(const Rule& rule);

    // Adds the text's lines at the back; false, with nothing added, when they would pass Capacity.
    [[nodiscard]] bool Add(const QByteArray& text, const Rule& rule);
    // Takes the front line off when the rule lets it leave at now, and counts it as sent.
    std::optional<QByteArray> TakeDue(qint32 now, const Rule& rule);
    // Clock milliseconds from now until the front line may leave; 0 when it may or none waits.
    quint32 Wait(qint32 now, const Rule& rule) const;
    // Lets nothing leave for a whole window from now, as though the window were spent: the
    // server has warned, and what it counted is unknown.
    void Hold(qint32 now, const Rule& rule);
    qsizetype size() const { return qsizetype(m_lines.size()); }
    bool isEmpty() const { return m_lines.empty(); }
    // Drops every waiting line and returns how many there were. What was sent is forgotten
    // too: the server counts each connection from an empty window.
    qsizetype Clear();

private:
    struct Sent {
        qint32 at;
        qint32 cost;
    };
    qint32 Spent(qint32 now, const Rule& rule) const;

    std::deque<QByteArray> m_lines;
    std::deque<Sent> m_sent;
};
