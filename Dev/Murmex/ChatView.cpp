/*
 * Draws a scrolling list of chat lines and handles selection, search and links on it. appendLine
 * stores text and colour spans and queues updateRange, which sizes the scroll bar in whole lines;
 * paintEvent draws from the scroll bar's value down with layouts from cachedLayout. Mouse points
 * go through rowAt and the same layouts back to a line and an offset. Offsets come in three kinds:
 * in the line's own text (spans, matches), in the whole text with its stamp (selection), and in
 * the laid-out text, which is cut short for long lines; toFull and toLaidOut convert between the
 * last two.
 */
#include "ChatView.h"

#include "modFormat.h"

#include <QtCore/QTime>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Space around the text, as a text document keeps it.
constexpr int Margin = 4;
// Layouts kept between paints: more than a tall pane shows, within a bound on their text.
constexpr size_t KeptLayouts = 512;
// Counted in characters of laid-out text, so a few hundred very long lines cannot fill the cache
// the way short ones may.
constexpr qsizetype KeptLayoutCharacters = 1 << 20;
const QChar Ellipsis(0x2026);
// An address that runs past the shown part of a line is still taken whole, up to this much.
constexpr int LinkTail = 2048;

// Rows are stacked from 0, so the bottom of the last row is the height of the line. It is rounded
// up because lines are placed at whole pixels: 31.2 gives 32, and the next line does not overlap.
// The layout must have at least one row.
int heightOf(const QTextLayout& layout)
{
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return int(std::ceil(last.y() + last.height()));
}

} // namespace

ChatView::ChatView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // The pointer over an address shows it.
    viewport()->setMouseTracking(true);
    // The scroll bar counts lines: the value is the line at the top of the pane.
    verticalScrollBar()->setSingleStep(1);
    // Rows are wrapped to the width of the viewport, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this](int value) { m_followEnd = value >= verticalScrollBar()->maximum(); });
}

ChatView::~ChatView() = default;

// Joins the pieces into one string and keeps only where each colour ends. Red "Bob", red ": " and
// black "hi" become "Bob: hi" with the spans red to 5 and black to 7. No layout is made here; that
// waits for updateRange or a paint.
void ChatView::appendLine(int stampSecond, std::initializer_list<ChatPiece> pieces, bool marked)
{
    Line line{QString(), {}, stampSecond, marked};
    qsizetype length = 0;
    for (const ChatPiece& piece : pieces)
        length += piece.text.size();
    line.text.reserve(length);
    line.spans.reserve(pieces.size());
    for (const ChatPiece& piece : pieces) {
        if (piece.text.isEmpty())
            continue;
        line.text += piece.text;
        // Neighbours of one colour are one piece, as a rich-text pane would merge them.
        if (!line.spans.empty() && line.spans.back().color == piece.color)
            line.spans.back().end = int(line.text.size());
        else
            line.spans.push_back({piece.color, int(line.text.size())});
    }
    m_lines.push_back(std::move(line));
    if (m_heights.size() < m_lines.size())
        m_heights.resize(m_lines.size(), 0);
    // Dropping comes after the push, so the new line counts towards the limit and is the one that
    // stays even when the limit is 1.
    if (lineCount() > m_maximumLines)
        dropOldest(lineCount() - m_maximumLines);
    scheduleRangeUpdate();
    viewport()->update();
}

void ChatView::setMaximumLines(int lines)
{
    m_maximumLines = std::max(lines, 1);
    if (lineCount() > m_maximumLines) {
        dropOldest(lineCount() - m_maximumLines);
        scheduleRangeUpdate();
        viewport()->update();
    }
}

// Removes lines from the front and shifts everything that holds a line index. The count must not
// exceed the number of lines. Cached layouts need no change, since their keys count from the first
// line ever added and m_dropped makes up the difference.
void ChatView::dropOldest(int count)
{
    m_lines.erase(m_lines.begin(), m_lines.begin() + count);
    m_heights.erase(m_heights.begin(), m_heights.begin() + std::min(size_t(count), m_heights.size()));
    m_dropped += count;
    // What points at a line by its place moves with it; what pointed at a dropped line goes.
    for (Position* p : {&m_anchor, &m_cursor})
        *p = p->line >= count ? Position{p->line - count, p->offset} : Position{};
    m_match = m_match.line >= count ? Match{m_match.line - count, m_match.offset} : Match{};
    // A reader scrolled back keeps the lines in view where they are.
    if (!m_followEnd)
        verticalScrollBar()->setValue(std::max(verticalScrollBar()->value() - count, 0));
}

void ChatView::setHangingIndent(int pixels)
{
    m_indent = pixels;
    // No real width equals -1, so the next lineHeight call clears every stored height. The width
    // itself has not changed, so nothing else would show that the heights and layouts are out of
    // date.
    m_heightsWidth = -1;
    dropLayouts();
    scheduleRangeUpdate();
    viewport()->update();
}

QList<ChatPiece> ChatView::pieces(int line) const
{
    const Line& shown = m_lines.at(size_t(line));
    QList<ChatPiece> result{{modFormat::Grey, stamp(shown.stampSecond)}};
    // A span stores only its end: each one starts where the one before it ended.
    int start = 0;
    for (const Span& span : shown.spans) {
        result.append({span.color, shown.text.mid(start, span.end - start)});
        start = span.end;
    }
    return result;
}

QString ChatView::stamp(int second) const
{
    // Lines come in bursts within one second: formatted once for all of them.
    if (second != m_stampSecond) {
        m_stampSecond = second;
        m_stamp = modFormat::TimeStamp(QTime::fromMSecsSinceStartOfDay(second * 1000));
    }
    return m_stamp;
}

QString ChatView::shownText(int line) const
{
    const Line& shown = m_lines.at(size_t(line));
    return stamp(shown.stampSecond) + shown.text;
}

int ChatView::textWidth() const { return std::max(viewport()->width() - 2 * Margin, 1); }

// Builds the text to draw (stamp, then the line's text, cut and closed with an ellipsis if too
// long), lays colours and link underlines over it, and breaks it into rows. Format ranges count
// from the start of the stamp, while spans and links count from the start of the line's text,
// hence the stamp length added to each.
std::unique_ptr<QTextLayout> ChatView::layoutLine(int line) const
{
    const Line& shown = m_lines.at(size_t(line));
    const QString stampText = stamp(shown.stampSecond);
    const bool cut = shown.text.size() > ShownCharacters;
    const QString text = cut ? stampText + shown.text.left(ShownCharacters) + Ellipsis : stampText + shown.text;
    auto layout = std::make_unique<QTextLayout>(text, font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);

    QList<QTextLayout::FormatRange> formats;
    QTextLayout::FormatRange range{0, int(stampText.size()), {}};
    range.format.setForeground(modFormat::ToColor(modFormat::Grey, palette()));
    formats.append(range);
    int start = 0;
    for (const Span& span : shown.spans) {
        // The extra character is the ellipsis, which takes the colour of the text it replaces.
        // With spans ending at 3990 and 5000, the second range runs from 3990 to 4001, and the
        // loop stops there because the rest is hidden.
        const int end = cut ? std::min(span.end, ShownCharacters + 1) : span.end;
        range = {int(stampText.size()) + start, end - start, {}};
        range.format.setForeground(modFormat::ToColor(span.color, palette()));
        formats.append(range);
        if (end < span.end)
            break;
        start = span.end;
    }
    // Links are sought beyond the cut so that an address crossing it is recognised whole. One that
    // starts at 3990 and is 60 characters long is underlined for its 10 shown characters only.
    for (const modFormat::Link& link : modFormat::Links(shown.text.left(ShownCharacters + LinkTail))) {
        if (link.start >= ShownCharacters)
            break;
        range = {int(stampText.size() + link.start), int(std::min<qsizetype>(link.length, ShownCharacters - link.start)), {}};
        range.format.setFontUnderline(true);
        formats.append(range);
    }
    layout->setFormats(formats);

    const int width = textWidth();
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        // The first row starts at the left edge with the stamp, later rows at the indent and
        // narrower by as much: at width 500 and indent 60 they get 440. The floor of 1 keeps the
        // width positive when the indent is wider than the pane.
        const int x = row.lineNumber() == 0 ? 0 : m_indent;
        row.setLineWidth(std::max(width - x, 1));
        row.setPosition(QPointF(x, y));
        y += row.height();
    }
    layout->endLayout();
    return layout;
}

const QTextLayout& ChatView::cachedLayout(int line) const
{
    if (textWidth() != m_layoutsWidth) {
        dropLayouts();
        m_layoutsWidth = textWidth();
    }
    const qint64 number = m_dropped + line;
    if (const auto found = m_layoutOf.constFind(number); found != m_layoutOf.constEnd()) {
        // Splicing moves the list node without invalidating its iterator, so the entry in
        // m_layoutOf stays right.
        m_layouts.splice(m_layouts.begin(), m_layouts, *found);
        return *m_layouts.front().layout;
    }
    m_layouts.push_front({number, layoutLine(line)});
    ++m_layoutsMade;
    m_layoutOf.insert(number, m_layouts.begin());
    m_layoutChars += m_layouts.front().layout->text().size();
    // The newest stays even when it alone is over the bound: it is about to be drawn.
    while (m_layouts.size() > 1 && (m_layouts.size() > KeptLayouts || m_layoutChars > KeptLayoutCharacters)) {
        m_layoutChars -= m_layouts.back().layout->text().size();
        m_layoutOf.remove(m_layouts.back().line);
        m_layouts.pop_back();
    }
    return *m_layouts.front().layout;
}

void ChatView::dropLayouts() const
{
    m_layouts.clear();
    m_layoutOf.clear();
    m_layoutChars = 0;
}

// Measures a line once per width and remembers the result. A change of width resets all heights to
// 0, and each is measured again only when asked for.
int ChatView::lineHeight(int line) const
{
    const int width = textWidth();
    if (width != m_heightsWidth) {
        m_heightsWidth = width;
        m_heights.assign(m_lines.size(), 0);
    }
    quint16& height = m_heights[size_t(line)];
    // 0 means not measured, so a stored height is at least 1; the upper clamp keeps a very tall
    // line from wrapping round in 16 bits.
    if (height == 0)
        height = quint16(std::clamp(heightOf(cachedLayout(line)), 1, int(std::numeric_limits<quint16>::max())));
    return height;
}

void ChatView::scheduleRangeUpdate()
{
    // Once per pass of the event loop, not once per line of a burst.
    if (m_rangePending)
        return;
    m_rangePending = true;
    QMetaObject::invokeMethod(this, &ChatView::updateRange, Qt::QueuedConnection);
}

// Counts how many lines fit, going up from the newest, and makes the scroll maximum the first of
// them. With 100 pixels available and lines of 40, two fit and a third would reach 120, so 50
// lines give a maximum of 48. At least one line counts as fitting, however tall it is.
void ChatView::updateRange()
{
    m_rangePending = false;
    // The last value shows the last lines that fit; only those are laid out.
    const int available = viewport()->height() - 2 * Margin;
    int fitting = 0;
    for (int used = 0, i = lineCount() - 1; i >= 0; --i, ++fitting) {
        used += lineHeight(i);
        if (used > available && fitting > 0)
            break;
    }
    QScrollBar* scroll = verticalScrollBar();
    // Read before the range changes, since setRange can move the value and the valueChanged
    // handler would then overwrite m_followEnd.
    const bool follow = m_followEnd;
    scroll->setRange(0, lineCount() - fitting);
    scroll->setPageStep(std::max(fitting, 1));
    if (follow)
        scroll->setValue(scroll->maximum());
}

void ChatView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    int y = Margin;
    for (int i = verticalScrollBar()->value(); i < lineCount() && y < viewport()->height(); ++i) {
        const QList<QTextLayout::FormatRange> ranges = highlights(i);
        const QTextLayout& layout = cachedLayout(i);
        const int height = heightOf(layout);
        // The background is filled before the text is drawn over it, across the full viewport
        // width and not just behind the text.
        if (m_lines[size_t(i)].marked)
            painter.fillRect(0, y, viewport()->width(), height, modFormat::ToColor(modFormat::MentionBackground, palette()));
        layout.draw(&painter, QPointF(Margin, y), ranges);
        y += height;
    }
}

// Collects ranges in laid-out offsets. Matches are counted in the line's own text, so the stamp
// length is added first; selectionIn already includes the stamp. It is worked out anew for each
// paint, so a change of selection or find text needs a repaint but no new layout.
QList<QTextLayout::FormatRange> ChatView::highlights(int line) const
{
    QList<QTextLayout::FormatRange> ranges;
    if (!m_findText.isEmpty()) {
        QTextCharFormat found;
        found.setForeground(Qt::black);
        found.setBackground(modFormat::ToColor(modFormat::FindBackground, palette()));
        QTextCharFormat current = found;
        current.setBackground(modFormat::ToColor(modFormat::CurrentFindBackground, palette()));
        const Line& shown = m_lines[size_t(line)];
        const int stampLength = int(stamp(shown.stampSecond).size());
        const int length = int(m_findText.size());
        const bool hasCurrent = m_match.line == line;
        for (qsizetype at = shown.text.indexOf(m_findText, 0, Qt::CaseInsensitive); at >= 0 && at < ShownCharacters;
             at = shown.text.indexOf(m_findText, at + length, Qt::CaseInsensitive)) {
            const bool isCurrent = hasCurrent && at == m_match.offset;
            addHighlight(ranges, line, stampLength + int(at), stampLength + int(at) + length, isCurrent ? current : found);
        }
        // A current match in the hidden part of a line marks the ellipsis.
        if (hasCurrent && m_match.offset >= ShownCharacters)
            addHighlight(ranges, line, stampLength + m_match.offset, stampLength + m_match.offset + length, current);
    }
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    if (const auto [from, to] = selectionIn(line); to > from)
        addHighlight(ranges, line, from, to, selected);
    return ranges;
}

// Takes offsets in the whole text and adds the matching laid-out range, or nothing if that is
// empty. With a stamp of 10 characters the ellipsis stands at 4010, so a range from 4005 to 4100
// becomes 4005 to 4011: five characters and the ellipsis.
void ChatView::addHighlight(QList<QTextLayout::FormatRange>& ranges, int line, int from, int to, const QTextCharFormat& format) const
{
    const int start = toLaidOut(line, from);
    // A range that reaches into the hidden characters covers the ellipsis.
    const int cut = cutAt(line);
    const int end = cut >= 0 && to > cut ? cut + 1 : to;
    if (end > start)
        ranges.append({start, end - start, format});
}

int ChatView::cutAt(int line) const
{
    const Line& shown = m_lines.at(size_t(line));
    return shown.text.size() > ShownCharacters ? int(stamp(shown.stampSecond).size()) + ShownCharacters : -1;
}

int ChatView::fullLength(int line) const
{
    const Line& shown = m_lines.at(size_t(line));
    return int(stamp(shown.stampSecond).size() + shown.text.size());
}

// Any place after the ellipsis stands for the end of the whole text, so a selection drawn across
// it takes in all the hidden characters. Up to the ellipsis both offsets are the same.
int ChatView::toFull(int line, int laidOut) const
{
    const int cut = cutAt(line);
    return cut >= 0 && laidOut > cut ? fullLength(line) : laidOut;
}

// The reverse of toFull: places inside the hidden part fall on the front of the ellipsis, and only
// the very end of the text falls behind it.
int ChatView::toLaidOut(int line, int full) const
{
    const int cut = cutAt(line);
    if (cut < 0 || full <= cut)
        return full;
    return full >= fullLength(line) ? cut + 1 : cut;
}

void ChatView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    scheduleRangeUpdate();
}

void ChatView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The layouts carry the font and the palette's colours.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Both caches are checked against the width alone, so a new font or palette must clear
        // them by hand.
        m_heightsWidth = -1;
        dropLayouts();
        scheduleRangeUpdate();
    }
}

// The distances come in scroll bar units, which are lines and not pixels, so the viewport is
// repainted and not shifted.
void ChatView::scrollContentsBy(int, int) { viewport()->update(); }

// Walks down the lines in view just as paintEvent does, adding up heights until the point falls
// inside one. Callers must rule out points above the margin first. The layout in the result
// belongs to the cache, so it is to be used before another cachedLayout call.
ChatView::RowHit ChatView::rowAt(const QPoint& point) const
{
    RowHit below{verticalScrollBar()->value()};
    for (int i = below.line, y = Margin; i < lineCount() && y < viewport()->height(); ++i) {
        const QTextLayout& layout = cachedLayout(i);
        const int height = heightOf(layout);
        for (int r = 0; point.y() < y + height && r < layout.lineCount(); ++r) {
            const QTextLine row = layout.lineAt(r);
            // The last row also takes the fraction of a pixel that rounding the height up has
            // added below it.
            if (point.y() < y + row.y() + row.height() || r == layout.lineCount() - 1)
                return {i, &layout, r, y};
        }
        y += height;
        below.line = i;
    }
    return below;
}

// Turns a point into a place for the selection. Above the text that is the start of the first line
// in view, below it the end of the last one in view, so a drag past either edge still takes whole
// lines.
ChatView::Position ChatView::positionAt(const QPoint& point) const
{
    if (lineCount() == 0 || point.y() < Margin)
        return {verticalScrollBar()->value(), 0};
    const RowHit hit = rowAt(point);
    if (!hit.layout)
        return {hit.line, fullLength(hit.line)};
    return {hit.line, toFull(hit.line, hit.layout->lineAt(hit.row).xToCursor(point.x() - Margin))};
}

QUrl ChatView::linkAt(const QPoint& point) const
{
    if (lineCount() == 0 || point.y() < Margin)
        return {};
    const RowHit hit = rowAt(point);
    if (!hit.layout)
        return {};
    // Only on the characters of the row: the space beside a short row is no part of it.
    const QTextLine row = hit.layout->lineAt(hit.row);
    const qreal x = point.x() - Margin;
    if (x < row.x() || x >= row.x() + row.naturalTextWidth())
        return {};
    const Line& shown = m_lines[size_t(hit.line)];
    // Becomes an offset in the line's own text: negative on the stamp, and ShownCharacters or more
    // on the ellipsis, neither of which is a link.
    const qsizetype at = row.xToCursor(x, QTextLine::CursorOnCharacter) - stamp(shown.stampSecond).size();
    if (at < 0 || at >= ShownCharacters)
        return {};
    // The same stretch of text is searched as in layoutLine, so what is underlined and what can be
    // clicked agree, and the whole address is returned even if its end is hidden.
    for (const modFormat::Link& link : modFormat::Links(shown.text.left(ShownCharacters + LinkTail))) {
        if (at >= link.start && at < link.start + link.length)
            return link.url;
    }
    return {};
}

void ChatView::showLink(const QPoint& point)
{
    const QUrl url = linkAt(point);
    if (url.isEmpty()) {
        // Cursor and tooltip are put back only on leaving a link, not on each move over plain
        // text.
        if (m_overLink) {
            m_overLink = false;
            viewport()->setCursor(Qt::IBeamCursor);
            QToolTip::hideText();
        }
        return;
    }
    m_overLink = true;
    viewport()->setCursor(Qt::PointingHandCursor);
    // As plain text: an address is never read as markup.
    QToolTip::showText(viewport()->mapToGlobal(point), Qt::convertFromPlainText(url.toDisplayString()), viewport());
}

bool ChatView::setFindText(const QString& text)
{
    m_findText = text;
    viewport()->update();
    if (text.isEmpty()) {
        m_match = {};
        return false;
    }
    // The current match is included, so typing one more letter stays on it as long as the longer
    // text still matches there.
    return find(true, true);
}

bool ChatView::findNext() { return find(true, false); }

bool ChatView::findPrevious() { return find(false, false); }

bool ChatView::find(bool forward, bool includeCurrent)
{
    if (m_findText.isEmpty() || m_lines.empty())
        return false;
    // The search may start from the scroll bar's value and page step. After lines were added or
    // dropped these are stale until the queued update runs, and could point past the last line.
    if (m_rangePending)
        updateRange();
    const int count = lineCount();
    const QScrollBar* scroll = verticalScrollBar();
    // From the current match, else from the top of the pane (or its bottom, going back).
    int line = m_match.line;
    // Stepping by one character leaves the current match out: from offset 7, going forward starts
    // at 8 and going back at 6.
    qsizetype from = m_match.offset + (includeCurrent ? 0 : forward ? 1 : -1);
    if (line < 0) {
        line = forward ? scroll->value() : std::min(scroll->value() + scroll->pageStep() - 1, count - 1);
        from = forward ? 0 : m_lines[size_t(line)].text.size();
    }
    // Every line once, and the first once more for what lies before where the search began.
    for (int step = 0; step <= count; ++step) {
        const int i = forward ? (line + step) % count : (line - step % count + count) % count;
        const QString& text = m_lines[size_t(i)].text;
        qsizetype at = -1;
        if (forward) {
            at = text.indexOf(m_findText, step == 0 ? from : 0, Qt::CaseInsensitive);
        } else {
            // The last place a match can start, before where the search began.
            const qsizetype last = std::min(text.size() - m_findText.size(), step == 0 ? from : text.size());
            // A negative start would make lastIndexOf count from the end of the text, so it is
            // tested here. It arises when the line is shorter than the find text, or when going
            // back from a match at offset 0.
            at = last >= 0 ? text.lastIndexOf(m_findText, last, Qt::CaseInsensitive) : -1;
        }
        if (at >= 0) {
            m_match = {i, int(at)};
            showLine(i);
            viewport()->update();
            return true;
        }
    }
    m_match = {};
    viewport()->update();
    return false;
}

void ChatView::showLine(int line)
{
    QScrollBar* scroll = verticalScrollBar();
    if (line < scroll->value() || line >= scroll->value() + scroll->pageStep())
        scroll->setValue(std::clamp(line - scroll->pageStep() / 2, 0, scroll->maximum()));
}

std::pair<int, int> ChatView::selectionIn(int line) const
{
    const auto [start, end] = std::minmax(m_anchor, m_cursor);
    if (line < start.line || line > end.line)
        return {0, 0};
    return {line == start.line ? start.offset : 0, line == end.line ? end.offset : fullLength(line)};
}

QString ChatView::selectedText() const
{
    if (!hasSelection())
        return {};
    const auto [start, end] = std::minmax(m_anchor, m_cursor);
    QStringList parts;
    for (int i = start.line; i <= end.line; ++i) {
        const auto [from, to] = selectionIn(i);
        parts.append(shownText(i).mid(from, to - from));
    }
    return parts.join(QLatin1Char('\n'));
}

void ChatView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void ChatView::selectAll()
{
    if (m_lines.empty())
        return;
    m_anchor = {};
    m_cursor = {lineCount() - 1, int(shownText(lineCount() - 1).size())};
    viewport()->update();
}

void ChatView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    m_selecting = true;
    const Position at = positionAt(event->position().toPoint());
    m_pressedLink = event->modifiers() & Qt::ShiftModifier ? QUrl() : linkAt(event->position().toPoint());
    // With Shift held the old anchor stays, so the click stretches the selection to the new place.
    // Such a click also never counts as one on a link.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = at;
    m_cursor = at;
    viewport()->update();
}

void ChatView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting) {
        showLink(event->position().toPoint());
        return QAbstractScrollArea::mouseMoveEvent(event);
    }
    // Dragging past an edge scrolls a line at a time.
    const QPoint point = event->position().toPoint();
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Taken after the scroll step, so the selection reaches the line that has just come into view.
    m_cursor = positionAt(point);
    viewport()->update();
}

void ChatView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_selecting)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_selecting = false;
    // A click on an address opens it; a drag that starts on one selects text.
    const QUrl pressed = std::exchange(m_pressedLink, QUrl());
    if (!pressed.isEmpty() && !hasSelection() && linkAt(event->position().toPoint()) == pressed)
        emit linkActivated(pressed);
    offerSelection();
}

void ChatView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_lines.empty())
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    // The word under the pointer, or the one character that is no part of a word.
    const Position at = positionAt(event->position().toPoint());
    const QString text = shownText(at.line);
    const auto inWord = [&text](int i) { return text[i].isLetterOrNumber() || text[i] == u'_'; };
    // Grows both ways from the offset while the neighbours belong to the word: in "say foo_1 now",
    // offset 6 gives 4 to 9. At the end of the line nothing is taken and the selection is empty.
    int from = at.offset, to = at.offset;
    if (to < text.size() && inWord(to)) {
        while (from > 0 && inWord(from - 1))
            --from;
        while (to < text.size() && inWord(to))
            ++to;
    } else if (to < text.size()) {
        ++to;
    }
    // The button is still down after a double click: ending the drag here keeps small moves before
    // the release from changing the selected word.
    m_selecting = false;
    m_anchor = {at.line, from};
    m_cursor = {at.line, to};
    viewport()->update();
    offerSelection();
}

void ChatView::offerSelection() const
{
    // Where the desktop has a selection clipboard, selected text goes there at once.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void ChatView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::MoveToStartOfDocument))
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event->matches(QKeySequence::MoveToEndOfDocument))
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void ChatView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyEntry = menu.addAction(tr("&Copy"), QKeySequence::Copy, this, &ChatView::copy);
    copyEntry->setEnabled(hasSelection());
    menu.addAction(tr("Select All"), QKeySequence::SelectAll, this, &ChatView::selectAll);
    menu.exec(event->globalPos());
}
