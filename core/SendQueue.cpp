/*
 * Add splits text and appends the lines to m_lines; TakeDue moves the front line out once the rule
 * allows and records its time and cost in m_sent. Spent sums the records still inside the window,
 * and TakeDue and Wait both decide from that sum. Records are kept in call order, so now must not
 * run backwards between calls.
 */
#include "SendQueue.h"

#include "TickClock.h"

qint32 SendQueue::Cost(qsizetype bytes)
{
    return qint32(qMax<qsizetype>(1, (bytes + BytesPerUnit - 1) / BytesPerUnit));
}

qint32 SendQueue::Budget(const Rule& rule)
{
    return qMax(1, rule.units - 1);
}

quint32 SendQueue::Span(const Rule& rule)
{
    return quint32(qMax(1, rule.windowMs)) + 1000;
}

qsizetype SendQueue::LineBytes(const Rule& rule)
{
    // The default rule has a budget of 4 units, so 160 bytes; a rule of 6 units or more reaches
    // the 200-byte cap.
    return qBound<qsizetype>(BytesPerUnit, qsizetype(Budget(rule)) * BytesPerUnit, MaxLineBytes);
}

QList<QByteArray> SendQueue::Split(const QByteArray& text, qsizetype max)
{
    QList<QByteArray> lines;
    QByteArray rest = text;
    while (rest.size() > max) {
        // The search starts at index max, so a blank just past a full line still counts. A blank
        // at index 0 is passed over, as it would make an empty line.
        const qsizetype blank = rest.lastIndexOf(' ', max);
        if (blank > 0) {
            lines.append(rest.left(blank));
            rest.remove(0, blank + 1);
            continue;
        }
        qsizetype cut = max;
        // Backs off UTF-8 continuation bytes; stopping at 1 keeps the outer loop advancing on
        // malformed text.
        while (cut > 1 && (quint8(rest[cut]) & 0xC0) == 0x80)
            --cut;
        lines.append(rest.left(cut));
        rest.remove(0, cut);
    }
    lines.append(rest);
    return lines;
}

bool SendQueue::Add(const QByteArray& text, const Rule& rule)
{
    const QList<QByteArray> lines = Split(text, LineBytes(rule));
    if (size() + lines.size() > Capacity)
        return false;
    m_lines.insert(m_lines.end(), lines.begin(), lines.end());
    return true;
}

qint32 SendQueue::Spent(qint32 now, const Rule& rule) const
{
    qint32 spent = 0;
    for (const Sent& sent : m_sent)
        if (TickClock::Elapsed(sent.at, now) < Span(rule))
            spent += sent.cost;
    return spent;
}

std::optional<QByteArray> SendQueue::TakeDue(qint32 now, const Rule& rule)
{
    while (!m_sent.empty() && TickClock::Elapsed(m_sent.front().at, now) >= Span(rule))
        m_sent.pop_front();
    if (m_lines.empty())
        return std::nullopt;
    const qint32 cost = Cost(m_lines.front().size());
    const qint32 spent = Spent(now, rule);
    // A line dearer than the whole rule (the rule shrank after it was split) waits for an empty window.
    if (spent > 0 && spent + cost > Budget(rule))
        return std::nullopt;
    m_sent.push_back({now, cost});
    QByteArray line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}

quint32 SendQueue::Wait(qint32 now, const Rule& rule) const
{
    if (m_lines.empty())
        return 0;
    const qint32 cost = Cost(m_lines.front().size());
    qint32 spent = Spent(now, rule);
    quint32 wait = 0;
    // The oldest lines leave the window first; wait until enough of them have.
    for (const Sent& sent : m_sent) {
        // Under the default rule, with 2 units sent at 0 and 2 at 1000, a 2-unit line asked about
        // at 3000 needs only the first record gone: the wait is 3000.
        if (spent == 0 || spent + cost <= Budget(rule))
            break;
        const quint32 age = TickClock::Elapsed(sent.at, now);
        if (age >= Span(rule))
            continue;
        spent -= sent.cost;
        wait = Span(rule) - age;
    }
    return wait;
}

void SendQueue::Hold(qint32 now, const Rule& rule)
{
    // A full budget on record leaves no room even for a 1-unit line.
    m_sent.push_back({now, Budget(rule)});
}

qsizetype SendQueue::Clear()
{
    const qsizetype dropped = size();
    m_lines.clear();
    m_sent.clear();
    return dropped;
}
