#pragma once
// The chat pane: a read-only list of time-stamped lines of coloured pieces, held compactly
// (the stamp as a second of the day, the pieces as one text and their colour spans) and laid
// out only while in view, the layouts kept for the next paint. Wrapped lines hang clear of the
// stamp; a line shows at most ShownCharacters of its text, then an ellipsis. The mouse selects
// text and Ctrl+C or the context menu copies it, hidden characters included.

#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>

#include <QtCore/QHash>

#include <deque>
#include <initializer_list>
#include <list>
#include <memory>
#include <vector>

class QTextLayout;

// One coloured piece of a chat line; the colour is a modFormat value.
struct ChatPiece {
    quint32 color;
    QString text;
};

class ChatView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Laying out a line costs more than linearly in its length when it has no spaces to break
    // at: what a line shows is bounded, and the rest stays in the text for copying.
    static constexpr int ShownCharacters = 4000;

    explicit ChatView(QWidget* parent = nullptr);
    ~ChatView() override;

    // Appends one line stamped with a second of the day (0 to 86399).
    void appendLine(int stampSecond, std::initializer_list<ChatPiece> pieces);
    // Left margin of the second and later rows of a wrapped line, in pixels.
    void setHangingIndent(int pixels);

    int lineCount() const { return int(m_lines.size()); }
    // A line as shown: the grey time stamp, then its pieces.
    QList<ChatPiece> pieces(int line) const;
    // A line as laid out at the pane's present width; its position is relative to the line.
    std::unique_ptr<QTextLayout> layoutLine(int line) const;
    // How many layouts were made for painting and pointing since the pane was made: a paint
    // or a mouse move over lines in view makes none.
    qint64 layoutsMade() const { return m_layoutsMade; }

    QString selectedText() const;
    void copy() const;
    void selectAll();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Span {
        quint32 color;
        int end; // where the piece ends in the line's text
    };
    struct Line {
        QString text;
        std::vector<Span> spans;
        int stampSecond;
    };
    // A place in the text as shown, stamp included.
    struct Position {
        int line = 0;
        int offset = 0;
        auto operator<=>(const Position&) const = default;
    };

    QString stamp(int second) const;
    // The line's whole text, stamp included, as selections and copies count it.
    QString shownText(int line) const;
    // Where the ellipsis stands in a line's laid-out text, or -1 when it shows all of it.
    int cutAt(int line) const;
    int fullLength(int line) const;
    // Offsets between the laid-out text and the whole text.
    int toFull(int line, int laidOut) const;
    int toLaidOut(int line, int full) const;
    // The layout of a line, kept among the most recently used; valid until the next call.
    const QTextLayout& cachedLayout(int line) const;
    void dropLayouts() const;
    int textWidth() const;
    int lineHeight(int line) const;
    void scheduleRangeUpdate();
    void updateRange();
    Position positionAt(const QPoint& point) const;
    std::pair<int, int> selectionIn(int line) const;
    bool hasSelection() const { return m_anchor != m_cursor; }
    void offerSelection() const;

    // A deque: the pane grows all session, and a deque grows without moving what it holds.
    std::deque<Line> m_lines;
    // Heights at m_heightsWidth, 0 where not yet laid out; a deque too, so growing it never
    // copies it within one appended line.
    mutable std::deque<quint16> m_heights;
    mutable int m_heightsWidth = -1;
    // Layouts at m_layoutsWidth, the most recently used first.
    struct CachedLayout {
        int line;
        std::unique_ptr<QTextLayout> layout;
    };
    mutable std::list<CachedLayout> m_layouts;
    mutable QHash<int, std::list<CachedLayout>::iterator> m_layoutOf;
    mutable qsizetype m_layoutChars = 0;
    mutable qint64 m_layoutsMade = 0;
    mutable int m_layoutsWidth = -1;
    mutable int m_stampSecond = -1;
    mutable QString m_stamp;
    int m_indent = 0;
    Position m_anchor, m_cursor;
    bool m_selecting = false;
    // The pane follows new lines while scrolled to the end.
    bool m_followEnd = true;
    bool m_rangePending = false;
};
