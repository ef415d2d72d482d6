#include "ChatView.h"

#include "modFormat.h"

#include <QtCore/QTime>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Space around the text, as a text document keeps it.
constexpr int Margin = 4;
// Layouts kept between paints: more than a tall pane shows, within a bound on their text.
constexpr size_t KeptLayouts = 512;
constexpr qsizetype KeptLayoutCharacters = 1 << 20;
const QChar Ellipsis(0x2026);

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
    // The scroll bar counts lines: the value is the line at the top of the pane.
    verticalScrollBar()->setSingleStep(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this](int value) { m_followEnd = value >= verticalScrollBar()->maximum(); });
}

ChatView::~ChatView() = default;

void ChatView::appendLine(int stampSecond, std::initializer_list<ChatPiece> pieces)
{
    Line line{QString(), {}, stampSecond};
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
    scheduleRangeUpdate();
    viewport()->update();
}

void ChatView::setHangingIndent(int pixels)
{
    m_indent = pixels;
    m_heightsWidth = -1;
    dropLayouts();
    scheduleRangeUpdate();
    viewport()->update();
}

QList<ChatPiece> ChatView::pieces(int line) const
{
    const Line& shown = m_lines.at(size_t(line));
    QList<ChatPiece> result{{modFormat::Grey, stamp(shown.stampSecond)}};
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
        const int end = cut ? std::min(span.end, ShownCharacters + 1) : span.end;
        range = {int(stampText.size()) + start, end - start, {}};
        range.format.setForeground(modFormat::ToColor(span.color, palette()));
        formats.append(range);
        if (end < span.end)
            break;
        start = span.end;
    }
    layout->setFormats(formats);

    const int width = textWidth();
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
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
    if (const auto found = m_layoutOf.constFind(line); found != m_layoutOf.constEnd()) {
        m_layouts.splice(m_layouts.begin(), m_layouts, *found);
        return *m_layouts.front().layout;
    }
    m_layouts.push_front({line, layoutLine(line)});
    ++m_layoutsMade;
    m_layoutOf.insert(line, m_layouts.begin());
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

int ChatView::lineHeight(int line) const
{
    const int width = textWidth();
    if (width != m_heightsWidth) {
        m_heightsWidth = width;
        m_heights.assign(m_lines.size(), 0);
    }
    quint16& height = m_heights[size_t(line)];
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
    const bool follow = m_followEnd;
    scroll->setRange(0, lineCount() - fitting);
    scroll->setPageStep(std::max(fitting, 1));
    if (follow)
        scroll->setValue(scroll->maximum());
}

void ChatView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    int y = Margin;
    for (int i = verticalScrollBar()->value(); i < lineCount() && y < viewport()->height(); ++i) {
        const QTextLayout& layout = cachedLayout(i);
        QList<QTextLayout::FormatRange> selections;
        if (const auto [from, to] = selectionIn(i); to > from) {
            const int start = toLaidOut(i, from);
            // A selection that reaches into the hidden characters covers the ellipsis.
            const int end = cutAt(i) >= 0 && to > cutAt(i) ? cutAt(i) + 1 : to;
            selections.append({start, end - start, selected});
        }
        layout.draw(&painter, QPointF(Margin, y), selections);
        y += heightOf(layout);
    }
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

int ChatView::toFull(int line, int laidOut) const
{
    const int cut = cutAt(line);
    return cut >= 0 && laidOut > cut ? fullLength(line) : laidOut;
}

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
        m_heightsWidth = -1;
        dropLayouts();
        scheduleRangeUpdate();
    }
}

void ChatView::scrollContentsBy(int, int) { viewport()->update(); }

ChatView::Position ChatView::positionAt(const QPoint& point) const
{
    const int first = verticalScrollBar()->value();
    if (lineCount() == 0 || point.y() < Margin)
        return {first, 0};
    Position last{first, 0};
    for (int i = first, y = Margin; i < lineCount() && y < viewport()->height(); ++i) {
        const QTextLayout& layout = cachedLayout(i);
        const int height = heightOf(layout);
        for (int r = 0; point.y() < y + height && r < layout.lineCount(); ++r) {
            const QTextLine row = layout.lineAt(r);
            if (point.y() < y + row.y() + row.height() || r == layout.lineCount() - 1)
                return {i, toFull(i, row.xToCursor(point.x() - Margin))};
        }
        y += height;
        last = {i, fullLength(i)};
    }
    return last;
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
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = at;
    m_cursor = at;
    viewport()->update();
}

void ChatView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting)
        return QAbstractScrollArea::mouseMoveEvent(event);
    // Dragging past an edge scrolls a line at a time.
    const QPoint point = event->position().toPoint();
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    m_cursor = positionAt(point);
    viewport()->update();
}

void ChatView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_selecting)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_selecting = false;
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
    int from = at.offset, to = at.offset;
    if (to < text.size() && inWord(to)) {
        while (from > 0 && inWord(from - 1))
            --from;
        while (to < text.size() && inWord(to))
            ++to;
    } else if (to < text.size()) {
        ++to;
    }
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
