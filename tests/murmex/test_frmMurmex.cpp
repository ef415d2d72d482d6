// The chat window on a real bot and profile file: lines with their stamp and colours, Lock
// Chat, the options in the profile, the send box and its history, the Configuration entry
// and the arrangement when resized.

#include "PaneReader.h"
#include "TempHome.h"
#include "TestSupport.h"
#include "clsBot.h"
#include "clsMurmex.h"
#include "frmMurmex.h"
#include "modFormat.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextLayout>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

#include <cmath>


namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { open({}); }
    void TearDown() override
    {
        bot.Cleanup();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A bot on a profile with this [Murmex] section, and Murmex attached to it.
    void open(const QByteArray& murmexSection)
    {
        const QString path = home.addProfile(QStringLiteral("p"), {});
        if (!murmexSection.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("[Murmex]\r\n" + murmexSection);
        }
        bot.setHome(home.path());
        bot.setFile(path);
        reopen();
    }

    // A new Murmex on the same profile.
    void reopen()
    {
        bot.Cleanup();
        plugin = std::make_unique<clsMurmex>();
        bot.AttachInterface(plugin.get(), QStringLiteral("Murmex"));
    }

    frmMurmex& window() { return plugin->Window(); }
    QStringList lines() { return PaneReader::Lines(*window().rtbChat); }
    QStringList history()
    {
        QStringList items;
        for (int i = 0; i < window().cboSend->count(); ++i)
            items.append(window().cboSend->itemText(i));
        return items;
    }
    // Keys go where the keyboard's go: to the widget with the focus, which is the box itself.
    void type(const QString& text, Qt::Key key = Qt::Key_Return)
    {
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        window().cboSend->setFocus();
        window().cboSend->setEditText(text);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }

    TempHome home;
    clsBot bot;
    std::unique_ptr<clsMurmex> plugin;
};

} // namespace

TEST_F(WindowTest, AddChatWritesOneStampedLineOfColouredPieces)
{
    window().AddChat({{modFormat::Yellow, QStringLiteral("<a> ")}, {modFormat::White, QStringLiteral("hi")}});
    EXPECT_EQ(lines(), QStringList{"yellow:<a> |white:hi"});
    // One line per call; the stamp's grey is the palette's disabled-text colour.
    const ChatView& pane = *window().rtbChat;
    EXPECT_EQ(pane.lineCount(), 1);
    EXPECT_EQ(modFormat::ToColor(pane.pieces(0).first().color, pane.palette()), pane.palette().color(QPalette::Disabled, QPalette::Text));
    // Neighbours of one colour read as one piece; empty pieces leave nothing.
    window().AddChat({{modFormat::Green, QStringLiteral("a ")}, {modFormat::Red, QString()}, {modFormat::Green, QStringLiteral(" b ")}});
    EXPECT_EQ(lines().last(), "green:a  b ");
}

TEST_F(WindowTest, WrappedLinesHangClearOfTheStampAndKeepEveryCharacter)
{
    window().show();
    QCoreApplication::processEvents();
    const QString words = QStringLiteral("word ").repeated(60) + QStringLiteral("x").repeated(200) + QStringLiteral("  end ");
    window().AddChat({{modFormat::White, words}});
    const ChatView& pane = *window().rtbChat;
    const std::unique_ptr<QTextLayout> layout = pane.layoutLine(0);
    ASSERT_GT(layout->lineCount(), 2);
    // The indent is 14 characters of the pane's font: the stamp's own width.
    const QFontMetrics metrics(pane.font());
    const int indent = metrics.horizontalAdvance(QString(14, QLatin1Char('0')));
    EXPECT_GE(indent, metrics.horizontalAdvance(pane.pieces(0).first().text) - 1);
    QString shown;
    for (int r = 0; r < layout->lineCount(); ++r) {
        const QTextLine row = layout->lineAt(r);
        EXPECT_EQ(row.x(), r == 0 ? 0 : indent) << r;
        EXPECT_LE(row.x() + row.naturalTextWidth(), pane.viewport()->width()) << r;
        shown += layout->text().mid(row.textStart(), row.textLength());
    }
    EXPECT_EQ(shown, pane.pieces(0).first().text + words);
}

TEST_F(WindowTest, MouseSelectionIsCopiedAsTheTextShown)
{
    window().show();
    QCoreApplication::processEvents();
    window().AddChat({{modFormat::Yellow, QStringLiteral("<a> ")}, {modFormat::White, QStringLiteral("alpha beta")}});
    window().AddChat({{modFormat::Yellow, QStringLiteral("<b> ")}, {modFormat::White, QStringLiteral("gamma <i>delta</i>")}});
    ChatView& pane = *window().rtbChat;
    QCoreApplication::processEvents();
    const QString stamp = pane.pieces(0).first().text;
    // The point at a character of a line: lines are one row each and begin at the margin.
    const auto pointAt = [&](int line, int offset) {
        const std::unique_ptr<QTextLayout> layout = pane.layoutLine(line);
        const QTextLine row = layout->lineAt(0);
        const int top = 4 + line * int(std::ceil(row.height()));
        return QPoint(4 + int(std::round(row.cursorToX(stamp.size() + offset))), top + int(row.height() / 2));
    };
    QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, pointAt(0, 10));
    QTest::mouseMove(pane.viewport(), pointAt(1, 9));
    QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, pointAt(1, 9));
    const QString expected = "beta\n" + stamp + "<b> gamma";
    EXPECT_EQ(pane.selectedText(), expected);
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    // A double click takes the word under the pointer, or a lone character that is none.
    const struct {
        int line, offset;
        QString word;
    } words[] = {{0, 12, "beta"}, {1, 4, "gamma"}, {1, 10, "<"}, {1, 13, "delta"}, {0, 3, " "}};
    for (const auto& w : words) {
        QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, pointAt(w.line, w.offset));
        EXPECT_EQ(pane.selectedText(), w.word) << w.line << ':' << w.offset;
    }

    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), stamp + "<a> alpha beta\n" + stamp + "<b> gamma <i>delta</i>");
}

TEST_F(WindowTest, TimeStampUsesTheTwelveHourClock)
{
    const QLocale locale;
    const struct {
        QTime time;
        QString expected;
    } cases[] = {
        {QTime(0, 5, 9), "12:05:09 " + locale.amText() + " : "},
        {QTime(11, 59, 59), "11:59:59 " + locale.amText() + " : "},
        {QTime(12, 0, 0), "12:00:00 " + locale.pmText() + " : "},
        {QTime(23, 1, 2), "11:01:02 " + locale.pmText() + " : "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modFormat::TimeStamp(c.time), c.expected);
}

TEST_F(WindowTest, LockChatDropsLinesUntilUnchecked)
{
    plugin->OnConnecting();
    window().mnuLockChat->trigger();
    plugin->OnConnected();
    QByteArray m = "lost";
    plugin->OnError(m);
    EXPECT_EQ(lines(), QStringList{"yellow:Connecting.."});
    window().mnuLockChat->trigger();
    plugin->OnDisconnect();
    EXPECT_EQ(lines(), (QStringList{"yellow:Connecting..", "red:Connection to Battle.Net terminated!"}));
}

TEST_F(WindowTest, OptionsAreReadFromTheProfileWhenTheWindowOpens)
{
    struct Case {
        QByteArray section;
        bool lock, hideJL, hidePresent;
    };
    const QList<Case> cases = {
        {QByteArray(), false, false, false},
        {"LockChat=1\r\nHideJL=1\r\nHidePresent=1\r\n", true, true, true},
        {"LockChat=0\r\nHideJL=2\r\nHidePresent=\r\n", false, false, false},
        {"HideJL=1\r\n", false, true, false},
        {"HidePresent= 1\r\nLockChat=yes\r\n", false, false, true},
    };
    for (const Case& c : cases) {
        open(c.section);
        EXPECT_EQ(window().mnuLockChat->isChecked(), c.lock) << c.section.constData();
        EXPECT_EQ(window().HideJL(), c.hideJL) << c.section.constData();
        EXPECT_EQ(window().HidePresent(), c.hidePresent) << c.section.constData();
    }
}

TEST_F(WindowTest, OptionClicksAreStoredAtOnce)
{
    window().mnuHideJL->trigger();
    window().mnuLockChat->trigger();
    window().mnuLockChat->trigger();
    EXPECT_EQ(bot.ReadSetting("Murmex", "HideJL"), "1");
    EXPECT_EQ(bot.ReadSetting("Murmex", "LockChat"), "0");
    EXPECT_TRUE(bot.ReadSetting("Murmex", "HidePresent").isEmpty());
    // A new window reads what the last one stored.
    reopen();
    EXPECT_TRUE(window().HideJL());
    EXPECT_FALSE(window().mnuLockChat->isChecked());
}

TEST_F(WindowTest, EnterSendsTheTextAndKeepsEveryEntryNewestFirst)
{
    bot.Info().Username = "Me";
    type("hello");
    type("/join x", Qt::Key_Enter);
    type("hello");
    EXPECT_EQ(history(), (QStringList{"hello", "/join x", "hello"}));
    EXPECT_TRUE(window().cboSend->currentText().isEmpty());
    // The bot echoes what it sent through OnSendText; commands are not echoed.
    EXPECT_EQ(lines(), (QStringList{"cyan:<Me> |white:hello", "cyan:<Me> |white:hello"}));

    type("");
    EXPECT_EQ(history().size(), 3);
    EXPECT_EQ(lines().size(), 2);
}

TEST_F(WindowTest, ConfigurationOpensTheProfileAndReportsAFailure)
{
    QList<QUrl> opened;
    bool works = true;
    window().setFileOpener([&](const QUrl& url) {
        opened.append(url);
        return works;
    });
    window().mnuConfiguration->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), bot.file());
    EXPECT_EQ(window().findChild<QMessageBox*>(), nullptr);

    works = false;
    window().mnuConfiguration->trigger();
    auto* box = window().findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "No program is set up to open " + bot.file());
    // The window goes on: it still writes lines while the message is up.
    plugin->OnConnecting();
    EXPECT_EQ(lines(), QStringList{"yellow:Connecting.."});
}

TEST_F(WindowTest, TitleNamesTheProfile)
{
    for (const QString& profile : {QStringLiteral("w3xpbot"), QStringLiteral("a[*]b <i>c</i>")}) {
        bot.setProfile(profile);
        reopen();
        window().show();
        ASSERT_NE(window().windowHandle(), nullptr);
        // As the window system shows it: Qt's "[*]" mark is not taken from a profile's name.
        EXPECT_EQ(window().windowHandle()->title(), "Murmex - " + profile);
    }
}

TEST_F(WindowTest, ControlsAreSizedFromTheFontInTheLayoutsProportions)
{
    const QFont standard = QApplication::font();
    for (const double scale : {1.0, 2.5}) {
        QFont font = standard;
        font.setPointSizeF(standard.pointSizeF() * scale);
        QApplication::setFont(font);
        frmMurmex w;
        w.show();
        QCoreApplication::processEvents();
        // Twips to pixels by the font's line height: 225 twips is a line of 15 pixels.
        const double unit = w.fontMetrics().height() / 225.0;
        EXPECT_NEAR(w.lvUsers->width(), 3375 * unit, 1) << scale;
        EXPECT_NEAR(double(w.rtbChat->width()) / w.lvUsers->width(), 7215.0 / 3375, 0.05) << scale;
        EXPECT_NEAR(double(w.rtbChat->height()) / w.rtbChat->width(), 5895.0 / 7215, 0.1) << scale;
        EXPECT_NEAR(w.lvUsers->header()->sectionSize(1), 1000 * unit, 1) << scale;
        // Nothing clips: the label and the send box are at least as high as their text needs.
        EXPECT_GE(w.cboSend->height(), w.cboSend->sizeHint().height()) << scale;
        EXPECT_GE(w.lblChannel->contentsRect().height(), w.lblChannel->fontMetrics().height()) << scale;
    }
    QApplication::setFont(standard);
}

TEST_F(WindowTest, ResizingGrowsThePaneAndTheListAlone)
{
    frmMurmex& w = window();
    EXPECT_EQ(w.lvUsers->model()->headerData(0, Qt::Horizontal), "Username");
    EXPECT_EQ(w.lvUsers->model()->headerData(1, Qt::Horizontal), "Ping");
    QCoreApplication::processEvents();
    const QSize chat = w.rtbChat->size(), list = w.lvUsers->size();
    const int label = w.lblChannel->height(), send = w.cboSend->height();
    w.resize(w.width() + 300, w.height() + 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.rtbChat->width(), chat.width() + 300);
    EXPECT_EQ(w.lvUsers->width(), list.width());
    EXPECT_EQ(w.rtbChat->height(), chat.height() + 200);
    EXPECT_EQ(w.lvUsers->height(), list.height() + 200);
    EXPECT_EQ(w.lblChannel->height(), label);
    EXPECT_EQ(w.cboSend->height(), send);
}

TEST_F(WindowTest, PaneFollowsNewLinesUnlessScrolledBack)
{
    QScrollBar* scroll = window().rtbChat->verticalScrollBar();
    const auto addLines = [this](int count) {
        for (int i = 0; i < count; ++i)
            window().AddChat({{modFormat::White, QStringLiteral("line %1").arg(i)}});
        QCoreApplication::processEvents();
    };
    addLines(100);
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    scroll->setValue(scroll->maximum() / 2);
    const int readingAt = scroll->value();
    addLines(50);
    EXPECT_EQ(scroll->value(), readingAt);
    scroll->setValue(scroll->maximum());
    addLines(50);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    // Ctrl+Home and Ctrl+End take the pane to either end; following stops and resumes with it.
    QTest::keyClick(window().rtbChat, Qt::Key_Home, Qt::ControlModifier);
    addLines(10);
    EXPECT_EQ(scroll->value(), 0);
    QTest::keyClick(window().rtbChat, Qt::Key_End, Qt::ControlModifier);
    addLines(10);
    EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST_F(WindowTest, LayoutsAreKeptBetweenPaintsAndMadeAnewForAnotherWidthOrFont)
{
    window().show();
    for (int i = 0; i < 30; ++i)
        window().AddChat({{modFormat::White, QStringLiteral("line %1 ").arg(i).repeated(i % 4 + 1)}});
    QCoreApplication::processEvents();
    ChatView& pane = *window().rtbChat;
    pane.viewport()->repaint();
    const qint64 made = pane.layoutsMade();
    ASSERT_GT(made, 0);
    // Paints, and a drag over the lines in view, reuse them.
    pane.viewport()->repaint();
    QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(pane.viewport(), QPoint(60, pane.viewport()->height() / 2));
    pane.viewport()->repaint();
    QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, QPoint(60, pane.viewport()->height() / 2));
    EXPECT_EQ(pane.layoutsMade(), made);
    EXPECT_FALSE(pane.selectedText().isEmpty());

    window().resize(window().width() + 120, window().height());
    QCoreApplication::processEvents();
    pane.viewport()->repaint();
    const qint64 afterResize = pane.layoutsMade();
    EXPECT_GT(afterResize, made);
    // The wider pane lays a line out at its new width.
    EXPECT_EQ(pane.layoutLine(0)->lineAt(0).width(), pane.viewport()->width() - 8);

    QFont larger = pane.font();
    larger.setPointSize(larger.pointSize() + 3);
    pane.setFont(larger);
    QCoreApplication::processEvents();
    pane.viewport()->repaint();
    EXPECT_GT(pane.layoutsMade(), afterResize);
}

TEST_F(WindowTest, ALongLineShowsItsStartAndAnEllipsisButCopiesWhole)
{
    // Wide enough for the shown part of the line to fit in the pane.
    window().resize(2400, 1000);
    window().show();
    QCoreApplication::processEvents();
    const QString word = QString(1 << 20, QLatin1Char('x')) + QStringLiteral("END");
    window().AddChat({{modFormat::Yellow, QStringLiteral("<a> ")}, {modFormat::White, word}});
    QCoreApplication::processEvents();
    ChatView& pane = *window().rtbChat;
    pane.viewport()->repaint();

    const QString stamp = pane.pieces(0).first().text;
    const std::unique_ptr<QTextLayout> layout = pane.layoutLine(0);
    EXPECT_EQ(layout->text(), stamp + QStringLiteral("<a> ") + word.left(ChatView::ShownCharacters - 4) + QChar(0x2026));
    // The ellipsis keeps the colour of the piece it cuts.
    EXPECT_EQ(layout->formats().last().start + layout->formats().last().length, layout->text().size());
    EXPECT_EQ(layout->formats().last().format.foreground().color(), modFormat::ToColor(modFormat::White, pane.palette()));
    EXPECT_EQ(pane.pieces(0).last().text, word);

    // A drag from the text to the ellipsis, or below the line, takes everything up to its end,
    // hidden part included.
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    ASSERT_LT(4 + last.y() + last.height(), pane.viewport()->height());
    const QPoint ellipsis(4 + int(last.cursorToX(layout->text().size())) - 1, 4 + int(last.y() + last.height() / 2));
    const QPoint below(20, pane.viewport()->height() - 2);
    for (const QPoint& end : {ellipsis, below}) {
        QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, QPoint(6, 6));
        QTest::mouseMove(pane.viewport(), end);
        QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, end);
        EXPECT_TRUE(pane.selectedText().endsWith(QStringLiteral("xxxEND"))) << end.x() << ',' << end.y();
        EXPECT_GT(pane.selectedText().size(), word.size());
    }
    // Before the ellipsis, the selection ends where the pointer is.
    const QPoint before(4 + int(last.cursorToX(layout->text().size() - 1)) - 1, ellipsis.y());
    QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, QPoint(6, 6));
    QTest::mouseMove(pane.viewport(), before);
    QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, before);
    EXPECT_TRUE(pane.selectedText().endsWith(QStringLiteral("xxx")));
    EXPECT_LE(pane.selectedText().size(), ChatView::ShownCharacters + stamp.size());
    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), stamp + QStringLiteral("<a> ") + word);
}
