#pragma once
// The chat lines a bot has yet to send, let out no faster than the server's flood rule: a
// line costs one unit per 40 bytes begun, and no window of the rule holds more than its
// units. Lines longer than the server takes are split at a word boundary; nothing is
// reordered, and a line that finds the queue full is refused whole.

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

    // Adds the text's lines at the back; false, with nothing added, when they would pass Capacity.
    [[nodiscard]] bool Add(const QByteArray& text, const Rule& rule);
    // Takes the front line off when the rule lets it leave at now, and counts it as sent.
    std::optional<QByteArray> TakeDue(qint32 now, const Rule& rule);
    // Clock milliseconds from now until the front line may leave; 0 when it may or none waits.
    quint32 Wait(qint32 now, const Rule& rule) const;
    qsizetype size() const { return qsizetype(m_lines.size()); }
    bool isEmpty() const { return m_lines.empty(); }
    // Drops every waiting line and returns how many there were.
    qsizetype Clear();

private:
    struct Sent {
        qint32 at;
        qint32 cost;
    };
    // A window a little longer than the rule's, so delays on the way never make the server's shorter.
    static quint32 Span(const Rule& rule);
    qint32 Spent(qint32 now, const Rule& rule) const;

    std::deque<QByteArray> m_lines;
    std::deque<Sent> m_sent;
};
