#pragma once
// The chat pane: a read-only list of time-stamped lines of coloured pieces, held compactly
// (the stamp as a second of the day, the pieces as one text and their colour spans) and laid
// out only while in view, the layouts kept for the next paint. It keeps the newest
// maximumLines() lines. Wrapped lines hang clear of the stamp; a line shows at most
// ShownCharacters of its text, then an ellipsis. The mouse selects text and Ctrl+C or the
// context menu copies it, hidden characters included. Web addresses in a line are links: the
// pointer over one shows the address, a click on it raises linkActivated. A find text is
// highlighted wherever it shows, and one match of it is the current one.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QAbstractScrollArea>

#include <QtCore/QHash>
#include <QtGui/QTextLayout>

#include <deque>
#include <initializer_list>
#include <list>
#include <memory>
#include <vector>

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
    static constexpr int DefaultMaximumLines = 10000;

    explicit ChatView(QWidget* parent = nullptr);
    ~ChatView() override;

    // Appends one line stamped with a second of the day (0 to 86399); a marked line is drawn on
    // a background of its own. The oldest line goes once the pane holds maximumLines().
    void appendLine(int stampSecond, std::initializer_list<ChatPiece> pieces, bool marked = false);
    // How many lines the pane keeps (at least 1); fewer than it holds drops the oldest at once.
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maximumLines; }
    // Left margin of the second and later rows of a wrapped line, in pixels.
    void setHangingIndent(int pixels);

    int lineCount() const { return int(m_lines.size()); }
    // A line as shown: the grey time stamp, then its pieces.
    QList<ChatPiece> pieces(int line) const;
    bool isMarked(int line) const { return m_lines.at(size_t(line)).marked; }
    // A line as laid out at the pane's present width; its position is relative to the line.
    std::unique_ptr<QTextLayout> layoutLine(int line) const;
    // How many layouts were made for painting and pointing since the pane was made: a paint
    // or a mouse move over lines in view makes none.
    qint64 layoutsMade() const { return m_layoutsMade; }

    QString selectedText() const;
    void copy() const;
    void selectAll();

    // Highlights text, ignoring case, wherever it shows (empty: nowhere) and makes the first
    // match from the current one, else from the top of the pane, the current match.
    bool setFindText(const QString& text);
    // Makes the next or the previous match the current one, round the ends, and scrolls to it;
    // false when the text is nowhere.
    bool findNext();
    bool findPrevious();
    // The current match: its line and where it starts in the line's text; line -1 when none.
    std::pair<int, int> currentMatch() const { return {m_match.line, m_match.offset}; }

    // The address under a point of the viewport, or an empty one.
    QUrl linkAt(const QPoint& point) const;

signals:
    void linkActivated(const QUrl& url);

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
        bool marked;
    };
    // A place in the text as shown, stamp included.
    struct Position {
        int line = 0;
        int offset = 0;
        auto operator<=>(const Position&) const = default;
    };
    // A row of a laid-out line in view, and where the line stands in the viewport.
    struct RowHit {
        int line = -1;
        const QTextLayout* layout = nullptr;
        int row = 0;
        int top = 0;
    };
    // A match of the find text: its line, and where it starts in the line's text.
    struct Match {
        int line = -1;
        int offset = 0;
    };

    void dropOldest(int count);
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
    // The row of a line in view at the point's height; line -1 below the last line in view.
    RowHit rowAt(const QPoint& point) const;
    Position positionAt(const QPoint& point) const;
    // The formats a line in view is drawn with beyond its colours: find matches, then the selection.
    QList<QTextLayout::FormatRange> highlights(int line) const;
    void addHighlight(QList<QTextLayout::FormatRange>& ranges, int line, int from, int to, const QTextCharFormat& format) const;
    // Moves the current match from where it is (or from the top of the pane) and shows it.
    bool find(bool forward, bool includeCurrent);
    void showLine(int line);
    void showLink(const QPoint& point);
    std::pair<int, int> selectionIn(int line) const;
    bool hasSelection() const { return m_anchor != m_cursor; }
    void offerSelection() const;

    // A deque: the pane grows all session, and a deque grows without moving what it holds.
    std::deque<Line> m_lines;
    // Heights at m_heightsWidth, 0 where not yet laid out; a deque too, so growing it never
    // copies it within one appended line.
    mutable std::deque<quint16> m_heights;
    mutable int m_heightsWidth = -1;
    // Layouts at m_layoutsWidth, the most recently used first, by the line's number since the
    // pane was made, so dropping old lines leaves the others' layouts where they are.
    struct CachedLayout {
        qint64 line;
        std::unique_ptr<QTextLayout> layout;
    };
    mutable std::list<CachedLayout> m_layouts;
    mutable QHash<qint64, std::list<CachedLayout>::iterator> m_layoutOf;
    mutable qsizetype m_layoutChars = 0;
    mutable qint64 m_layoutsMade = 0;
    mutable int m_layoutsWidth = -1;
    mutable int m_stampSecond = -1;
    mutable QString m_stamp;
    int m_indent = 0;
    int m_maximumLines = DefaultMaximumLines;
    // Lines dropped since the pane was made.
    qint64 m_dropped = 0;
    Position m_anchor, m_cursor;
    bool m_selecting = false;
    // The address the left button went down on: the release opens it unless text got selected.
    QUrl m_pressedLink;
    bool m_overLink = false;
    QString m_findText;
    Match m_match;
    // The pane follows new lines while scrolled to the end.
    bool m_followEnd = true;
    bool m_rangePending = false;
};
