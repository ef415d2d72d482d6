// The chat pane alone: the newest lines within its cap (the reader's place, the selection and
// the find match kept across dropped lines, and the paint as a fresh pane would make it), web
// addresses as links, find with its highlights, and the background of a marked line.

#include "ChatView.h"
#include "modFormat.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QTextLayout>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr int Stamp = 3600;
constexpr int Margin = 4;

class PaneTest : public ::testing::Test {
protected:
    PaneTest() { show(pane); }

    static void show(ChatView& view)
    {
        view.resize(600, 300);
        view.show();
        QCoreApplication::processEvents();
    }
    static void add(ChatView& view, const QString& text, bool marked = false) { view.appendLine(Stamp, {{modFormat::White, text}}, marked); }
    void add(const QString& text, bool marked = false) { add(pane, text, marked); }
    void addNumbered(int count, int from = 0)
    {
        for (int i = from; i < from + count; ++i)
            add(QStringLiteral("line %1").arg(i));
        QCoreApplication::processEvents();
    }
    QString text(int line) const { return pane.pieces(line).last().text; }
    int stampLength() const { return int(pane.pieces(0).first().text.size()); }

    // The middle of a character of a line's text, for a line in view; or its left edge.
    QPoint pointAt(int line, int offset, bool edge = false) const
    {
        int top = Margin;
        for (int i = pane.verticalScrollBar()->value(); i < line; ++i) {
            const std::unique_ptr<QTextLayout> layout = pane.layoutLine(i);
            const QTextLine last = layout->lineAt(layout->lineCount() - 1);
            top += int(std::ceil(last.y() + last.height()));
        }
        const std::unique_ptr<QTextLayout> layout = pane.layoutLine(line);
        const int position = stampLength() + offset;
        const QTextLine row = layout->lineForTextPosition(position);
        const qreal left = row.cursorToX(position), right = row.cursorToX(position + 1);
        return QPoint(Margin + int(std::round(edge ? left : (left + right) / 2)), top + int(row.y() + row.height() / 2));
    }

    // Pixels of exactly this colour in the pane as painted now.
    int pixels(quint32 colour)
    {
        const QImage image = pane.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb wanted = modFormat::ToColor(colour, pane.palette()).rgb();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == wanted;
        return count;
    }

    ChatView pane;
};

} // namespace

TEST_F(PaneTest, TheNewestLinesStayWithinTheCap)
{
    EXPECT_EQ(pane.maximumLines(), 10000);
    const struct {
        int cap, added;
    } cases[] = {{1, 3}, {100, 50}, {100, 100}, {100, 250}};
    for (const auto& c : cases) {
        ChatView view;
        view.setMaximumLines(c.cap);
        for (int i = 0; i < c.added; ++i)
            add(view, QStringLiteral("line %1").arg(i));
        const int kept = std::min(c.cap, c.added);
        ASSERT_EQ(view.lineCount(), kept) << c.cap << '/' << c.added;
        EXPECT_EQ(view.pieces(0).last().text, QStringLiteral("line %1").arg(c.added - kept)) << c.cap << '/' << c.added;
        EXPECT_EQ(view.pieces(kept - 1).last().text, QStringLiteral("line %1").arg(c.added - 1)) << c.cap << '/' << c.added;
    }

    // A lower cap drops the oldest lines at once; a higher one brings none back; 0 keeps one.
    addNumbered(100);
    pane.setMaximumLines(10);
    ASSERT_EQ(pane.lineCount(), 10);
    EXPECT_EQ(text(0), "line 90");
    pane.setMaximumLines(50);
    EXPECT_EQ(pane.lineCount(), 10);
    pane.setMaximumLines(0);
    EXPECT_EQ(pane.maximumLines(), 1);
    ASSERT_EQ(pane.lineCount(), 1);
    EXPECT_EQ(text(0), "line 99");
}

TEST_F(PaneTest, DroppedLinesLeaveTheReadersPlaceTheSelectionAndTheMatchOnTheirLines)
{
    pane.setMaximumLines(100);
    addNumbered(100);
    QScrollBar* scroll = pane.verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 40);
    // A reader scrolled back goes on reading the same line.
    scroll->setValue(30);
    ASSERT_EQ(text(scroll->value()), "line 30");
    ASSERT_TRUE(pane.setFindText(QStringLiteral("line 35")));
    ASSERT_EQ(pane.currentMatch(), std::make_pair(35, 0));
    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    addNumbered(10, 100);
    EXPECT_EQ(text(scroll->value()), "line 30");
    EXPECT_EQ(scroll->value(), 20);
    EXPECT_EQ(pane.currentMatch(), std::make_pair(25, 0));
    // The selection loses the dropped lines and ends where it ended.
    QStringList selected;
    for (int i = 10; i < 100; ++i)
        selected.append(pane.pieces(0).first().text + QStringLiteral("line %1").arg(i));
    EXPECT_EQ(pane.selectedText(), selected.join('\n'));

    // A match on a line that goes is no current match any more.
    scroll->setValue(scroll->maximum());
    addNumbered(30, 110);
    EXPECT_EQ(pane.currentMatch().first, -1);
    // At the end, the pane follows the new lines.
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_EQ(text(pane.lineCount() - 1), "line 139");
}

TEST_F(PaneTest, APaneThatDroppedLinesPaintsAsAFreshPaneWithItsLines)
{
    // Lines of different heights, some marked: a layout or height kept for the wrong line shows.
    const auto line = [](int i) {
        return i % 3 == 0 ? QStringLiteral("long line %1 ").arg(i).repeated(12) : QStringLiteral("line %1 http://%1.example/").arg(i);
    };
    pane.setMaximumLines(15);
    for (int i = 0; i < 60; ++i) {
        add(line(i), i % 4 == 0);
        if (i % 7 == 6) {
            QCoreApplication::processEvents();
            pane.viewport()->repaint();
        }
    }
    QCoreApplication::processEvents();
    ChatView fresh;
    for (int i = 45; i < 60; ++i)
        add(fresh, line(i), i % 4 == 0);
    show(fresh);
    ASSERT_EQ(pane.verticalScrollBar()->value(), fresh.verticalScrollBar()->value());
    EXPECT_EQ(pane.viewport()->grab().toImage(), fresh.viewport()->grab().toImage());
}

TEST_F(PaneTest, AddressesAreUnderlinedAndOnlyThem)
{
    const QString address = QStringLiteral("http://a.example/x");
    add(QStringLiteral("see ") + address + QStringLiteral(", or https://b.example. Not ftp://c.example or www.d.example"));
    // An address that runs into the hidden part is underlined up to the ellipsis, one after it not at all.
    const QString pad(ChatView::ShownCharacters - 10, QLatin1Char('x'));
    add(pad + QStringLiteral(" ") + address + QStringLiteral(" https://hidden.example"));
    const auto underlined = [this](int line) {
        QStringList texts;
        const std::unique_ptr<QTextLayout> layout = pane.layoutLine(line);
        for (const QTextLayout::FormatRange& range : layout->formats()) {
            if (range.format.fontUnderline())
                texts.append(layout->text().mid(range.start, range.length));
        }
        return texts;
    };
    EXPECT_EQ(underlined(0), (QStringList{address, "https://b.example"}));
    EXPECT_EQ(underlined(1), QStringList{address.left(9)});
}

TEST_F(PaneTest, AClickOnAnAddressOpensItAndTheAddressShowsUnderThePointer)
{
    add(QStringLiteral("plain words then http://a.example/page and more"));
    add(QStringLiteral("short"));
    QCoreApplication::processEvents();
    QSignalSpy opened(&pane, &ChatView::linkActivated);
    const QString text0 = text(0);
    const int link = int(text0.indexOf(QStringLiteral("http")));
    const QUrl url(QStringLiteral("http://a.example/page"));

    const struct {
        QPoint at;
        QUrl url;
    } points[] = {
        {pointAt(0, link), url},
        {pointAt(0, link + 20), url},
        {pointAt(0, link - 2), QUrl()},
        {pointAt(0, 2), QUrl()},
        // Beside the end of a short row, and below the last line.
        {pointAt(1, 4) + QPoint(200, 0), QUrl()},
        {QPoint(20, pane.viewport()->height() - 3), QUrl()},
    };
    for (const auto& p : points) {
        EXPECT_EQ(pane.linkAt(p.at), p.url) << p.at.x() << ',' << p.at.y();
        // The pointer over an address shows it, and a hand.
        QTest::mouseMove(pane.viewport(), p.at);
        EXPECT_EQ(pane.viewport()->cursor().shape(), p.url.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor) << p.at.x();
        EXPECT_EQ(QToolTip::isVisible() && QToolTip::text().contains(QStringLiteral("a.example/page")), !p.url.isEmpty()) << p.at.x();
        // A click opens what is under it.
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, p.at);
        EXPECT_EQ(opened.size(), p.url.isEmpty() ? 0 : 1) << p.at.x();
        if (!opened.isEmpty()) {
            EXPECT_EQ(opened.takeFirst().at(0).toUrl(), p.url);
        }
        opened.clear();
    }

    // A drag that starts on an address selects text and opens nothing.
    QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, pointAt(0, link + 7, true));
    QTest::mouseMove(pane.viewport(), pointAt(0, link + 17, true));
    QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, pointAt(0, link + 17, true));
    EXPECT_EQ(pane.selectedText(), "a.example/");
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PaneTest, FindMovesThroughEveryMatchRoundTheEndsIgnoringCase)
{
    for (const char* line : {"alpha beta", "nothing", "Beta gamma beta", "BETA"})
        add(QString::fromLatin1(line));
    QCoreApplication::processEvents();
    using Step = std::pair<int, int>;
    ASSERT_TRUE(pane.setFindText(QStringLiteral("beta")));
    std::vector<Step> forward = {pane.currentMatch()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(pane.findNext());
        forward.push_back(pane.currentMatch());
    }
    EXPECT_EQ(forward, (std::vector<Step>{{0, 6}, {2, 0}, {2, 11}, {3, 0}, {0, 6}}));
    std::vector<Step> back;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(pane.findPrevious());
        back.push_back(pane.currentMatch());
    }
    EXPECT_EQ(back, (std::vector<Step>{{3, 0}, {2, 11}, {2, 0}, {0, 6}}));

    // Typing on keeps the match while it still matches, else moves to the next.
    ASSERT_TRUE(pane.findNext());
    ASSERT_EQ(pane.currentMatch(), Step(2, 0));
    EXPECT_TRUE(pane.setFindText(QStringLiteral("beta ")));
    EXPECT_EQ(pane.currentMatch(), Step(2, 0));
    EXPECT_TRUE(pane.setFindText(QStringLiteral("beta g")));
    EXPECT_EQ(pane.currentMatch(), Step(2, 0));
    EXPECT_TRUE(pane.setFindText(QStringLiteral("ga")));
    EXPECT_EQ(pane.currentMatch(), Step(2, 5));
    // One match: next and previous stay on it.
    EXPECT_TRUE(pane.findNext());
    EXPECT_TRUE(pane.findPrevious());
    EXPECT_EQ(pane.currentMatch(), Step(2, 5));

    for (const char* nowhere : {"zeta", ""}) {
        EXPECT_FALSE(pane.setFindText(QString::fromLatin1(nowhere))) << nowhere;
        EXPECT_EQ(pane.currentMatch().first, -1) << nowhere;
        EXPECT_FALSE(pane.findNext()) << nowhere;
        EXPECT_FALSE(pane.findPrevious()) << nowhere;
    }
}

TEST_F(PaneTest, FindStartsAtTheTopOfThePaneAndScrollsToTheMatch)
{
    add(QStringLiteral("needle at the start"));
    addNumbered(200);
    add(QStringLiteral("needle at the end"));
    QCoreApplication::processEvents();
    QScrollBar* scroll = pane.verticalScrollBar();
    scroll->setValue(100);
    ASSERT_TRUE(pane.setFindText(QStringLiteral("NEEDLE")));
    EXPECT_EQ(pane.currentMatch(), std::make_pair(201, 0));
    EXPECT_LE(scroll->value(), 201);
    EXPECT_GT(scroll->value() + scroll->pageStep(), 201);
    ASSERT_TRUE(pane.findNext());
    EXPECT_EQ(pane.currentMatch(), std::make_pair(0, 0));
    EXPECT_EQ(scroll->value(), 0);
}

TEST_F(PaneTest, MatchesAndMarkedLinesArePaintedOnTheirBackgrounds)
{
    add(QStringLiteral("one needle, two needle"));
    add(QStringLiteral("a line that mentions someone"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(pixels(modFormat::FindBackground), 0);
    EXPECT_EQ(pixels(modFormat::CurrentFindBackground), 0);
    EXPECT_GT(pixels(modFormat::MentionBackground), 0);

    ASSERT_TRUE(pane.setFindText(QStringLiteral("needle")));
    EXPECT_GT(pixels(modFormat::CurrentFindBackground), 0);
    EXPECT_GT(pixels(modFormat::FindBackground), 0);
    ASSERT_TRUE(pane.findNext());
    EXPECT_GT(pixels(modFormat::CurrentFindBackground), 0);
    EXPECT_GT(pixels(modFormat::FindBackground), 0);
    pane.setFindText(QString());
    EXPECT_EQ(pixels(modFormat::FindBackground) + pixels(modFormat::CurrentFindBackground), 0);

    // A match in the hidden part of a long line marks its ellipsis, in a pane wide enough to show it.
    pane.resize(2400, 1000);
    add(QString(ChatView::ShownCharacters + 100, QLatin1Char('x')) + QStringLiteral("hay"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(pane.setFindText(QStringLiteral("hay")));
    EXPECT_EQ(pane.currentMatch(), std::make_pair(2, ChatView::ShownCharacters + 100));
    EXPECT_GT(pixels(modFormat::CurrentFindBackground), 0);
}
