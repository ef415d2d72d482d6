#pragma once
// The chat pane: a read-only list of time-stamped lines of coloured pieces, held compactly
// (the stamp as a second of the day, the pieces as one text and their colour spans) and laid
// out only while in view. Wrapped lines hang clear of the stamp; the mouse selects text and
// Ctrl+C or the context menu copies it.

#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>

#include <deque>
#include <initializer_list>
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
    explicit ChatView(QWidget* parent = nullptr);
    ~ChatView() override;

    // Appends one line stamped with a second of the day (0 to 86399).
    void appendLine(int stampSecond, std::initializer_list<ChatPiece> pieces);
    // Left margin of the second and later rows of a wrapped line, in pixels.
    void setHangingIndent(int pixels);

    int lineCount() const { return int(m_lines.size()); }
    // A line as shown: the grey time stamp, then its pieces.
    QList<ChatPiece> pieces(int line) const;
    // A line laid out at the pane's present width; its position is relative to the line.
    std::unique_ptr<QTextLayout> layoutLine(int line) const;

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
    QString shownText(int line) const;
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
    // Heights at m_heightsWidth, 0 where not yet laid out.
    mutable std::vector<quint16> m_heights;
    mutable int m_heightsWidth = -1;
    mutable int m_stampSecond = -1;
    mutable QString m_stamp;
    int m_indent = 0;
    Position m_anchor, m_cursor;
    bool m_selecting = false;
    // The pane follows new lines while scrolled to the end.
    bool m_followEnd = true;
    bool m_rangePending = false;
};
