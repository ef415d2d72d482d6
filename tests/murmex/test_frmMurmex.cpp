// The chat window on a real bot and profile file: lines with their stamp and colours, Lock
// Chat, the options in the profile, the send box and its history, the Configuration entry
// and the arrangement when resized.

#include "ChatLog.h"
#include "FindBar.h"
#include "PaneReader.h"
#include "TempHome.h"
#include "TestSupport.h"
#include "UserListModel.h"
#include "clsBot.h"
#include "clsMurmex.h"
#include "frmMurmex.h"
#include "modFormat.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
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
#include <QtWidgets/QToolButton>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

#include <cmath>


namespace {

// Fixture with one bot, one temporary home and one plugin per test. SetUp opens a profile that has
// no [Murmex] section; a test that needs stored options calls open() again with its own section.
// Members are destroyed in reverse order, so the plugin goes before the bot and the bot before the
// folder its profile lies in.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { open({}); }
    void TearDown() override
    {
        // Cleanup runs while bot and plugin both still exist. No event loop runs between tests, so
        // objects handed to deleteLater would linger; sending the DeferredDelete events here
        // destroys them before the next test starts.
        bot.Cleanup();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A bot on a profile with this [Murmex] section, and Murmex attached to it.
    void open(const QByteArray& murmexSection)
    {
        const QString path = home.addProfile(QStringLiteral("p"), {});
        // A null array means no section at all, which is what {} and QByteArray() give. An empty
        // but non-null array would still write the bare [Murmex] header.
        if (!murmexSection.isNull()) {
            QFile file(path);
            // A fatal assertion returns from this helper alone; the calling test carries on after
            // it.
            ASSERT_TRUE(file.open(QIODevice::Append));
            // The QFile closes at the end of this block, so the bytes are on disk before the bot
            // is pointed at the file below.
            file.write("[Murmex]\r\n" + murmexSection);
        }
        bot.setHome(home.path());
        bot.setFile(path);
        bot.setProfile(QStringLiteral("p"));
        reopen();
    }

    // A new Murmex on the same profile.
    void reopen()
    {
        // The bot lets go of the old plugin first, because the assignment on the next line
        // destroys it. References taken from window() before this call must not be used
        // afterwards.
        bot.Cleanup();
        plugin = std::make_unique<clsMurmex>();
        bot.AttachInterface(plugin.get(), QStringLiteral("Murmex"));
    }

    // Fetched through the plugin on each call, so it follows reopen() to the new window.
    frmMurmex& window() { return plugin->Window(); }
    QStringList lines() { return PaneReader::Lines(*window().rtbChat); }
    QStringList history()
    {
        // Items in the order of the drop-down, index 0 first; the tests expect the newest entry
        // there.
        QStringList items;
        for (int i = 0; i < window().cboSend->count(); ++i)
            items.append(window().cboSend->itemText(i));
        return items;
    }
    // Keys go where the keyboard's go: to the widget with the focus, which is the box itself.
    void type(const QString& text, Qt::Key key = Qt::Key_Return)
    {
        // Qt reports a focus widget just for an active window. Without the activation and the
        // wait, focusWidget() below could be null and the key would have no target.
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        window().cboSend->setFocus();
        // Replaces the whole text, so what an earlier call left in the box does not mix in.
        window().cboSend->setEditText(text);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // Key_Enter is the key of the numeric keypad and a real one arrives with KeypadModifier;
        // Key_Return is the main key and carries none.
        QTest::keyClick(focused, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }

    TempHome home;
    clsBot bot;
    std::unique_ptr<clsMurmex> plugin;
};

// Arguments go by reference, so each call makes its own.
void talk(tavrix::IInterface& p, void (tavrix::IInterface::*event)(QByteArray&, qint32&, qint32&, QByteArray&), QByteArray user, QByteArray text)
{
    // The event's parameters are non-const references, which cannot bind to literals. Ping and
    // flags are therefore named variables, and user and text are by-value parameters the handler
    // may change without touching the caller's data.
    qint32 ping = 0, flags = 0;
    (p.*event)(user, ping, flags, text);
}

} // namespace

TEST_F(WindowTest, AddChatWritesOneStampedLineOfColouredPieces)
{
    // lines() gives each line as colour:text pieces joined by "|" and leaves the stamp out, so the
    // stamp is checked separately through pieces(0).
    window().AddChat({{modFormat::Yellow, QStringLiteral("<a> ")}, {modFormat::White, QStringLiteral("hi")}});
    EXPECT_EQ(lines(), QStringList{"yellow:<a> |white:hi"});
    // One line per call; the stamp's grey is the palette's disabled-text colour.
    const ChatView& pane = *window().rtbChat;
    EXPECT_EQ(pane.lineCount(), 1);
    // Both sides go through the pane's own palette, so the check holds under a light or a dark
    // desktop theme.
    EXPECT_EQ(modFormat::ToColor(pane.pieces(0).first().color, pane.palette()), pane.palette().color(QPalette::Disabled, QPalette::Text));
    // Neighbours of one colour read as one piece; empty pieces leave nothing.
    window().AddChat({{modFormat::Green, QStringLiteral("a ")}, {modFormat::Red, QString()}, {modFormat::Green, QStringLiteral(" b ")}});
    // "a " and " b " join into "a  b " with both inner spaces kept: the empty red piece between
    // the two green ones does not split them.
    EXPECT_EQ(lines().last(), "green:a  b ");
}

TEST_F(WindowTest, WrappedLinesHangClearOfTheStampAndKeepEveryCharacter)
{
    // The viewport has its real width once the window is shown and the pending layout events are
    // delivered; the wrapping depends on that width.
    window().show();
    QCoreApplication::processEvents();
    // 506 characters: 300 of ordinary words that break at spaces, 200 without any break
    // opportunity, which must be split inside the run if it is wider than a row, and 6 with
    // leading, double and trailing spaces that a wrap could swallow.
    const QString words = QStringLiteral("word ").repeated(60) + QStringLiteral("x").repeated(200) + QStringLiteral("  end ");
    window().AddChat({{modFormat::White, words}});
    const ChatView& pane = *window().rtbChat;
    const std::unique_ptr<QTextLayout> layout = pane.layoutLine(0);
    // At least three rows, so that the loop below sees continuation rows and not just the one with
    // the stamp.
    ASSERT_GT(layout->lineCount(), 2);
    // The indent is 14 characters of the pane's font: the stamp's own width.
    const QFontMetrics metrics(pane.font());
    // A stamp such as "12:05:09 AM : " has 8 + 1 + 2 + 3 = 14 characters. The check below allows
    // one pixel for rounding.
    const int indent = metrics.horizontalAdvance(QString(14, QLatin1Char('0')));
    EXPECT_GE(indent, metrics.horizontalAdvance(pane.pieces(0).first().text) - 1);
    QString shown;
    for (int r = 0; r < layout->lineCount(); ++r) {
        const QTextLine row = layout->lineAt(r);
        // Row 0 holds the stamp and starts at the left edge; the rows after it start at the
        // indent, which also takes that much from their usable width.
        EXPECT_EQ(row.x(), r == 0 ? 0 : indent) << r;
        EXPECT_LE(row.x() + row.naturalTextWidth(), pane.viewport()->width()) << r;
        // Joins the character ranges of the rows. If a break dropped or repeated a character,
        // spaces at a row's end included, the result would differ from stamp plus words.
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
    // Offsets given to pointAt count from the end of the stamp, so the table below does not depend
    // on the stamp's length.
    const QString stamp = pane.pieces(0).first().text;
    // The point at a character of a line: lines are one row each and begin at the margin.
    const auto pointAt = [&](int line, int offset) {
        // The layout is held in a variable because the QTextLine taken from it refers back to it
        // and is of no use once it is gone.
        const std::unique_ptr<QTextLayout> layout = pane.layoutLine(line);
        const QTextLine row = layout->lineAt(0);
        const int top = 4 + line * int(std::ceil(row.height()));
        // cursorToX gives the left edge of the character at that index; half the row height puts
        // the point in the middle of the row.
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
        // Offset 12 falls inside beta, 4 on the g of gamma, 10 on the "<" of the literal <i>, 13
        // on the d of delta and 3 on the space after "<a>". The last shows that a space is
        // selected by itself.
        int line, offset;
        QString word;
    } words[] = {{0, 12, "beta"}, {1, 4, "gamma"}, {1, 10, "<"}, {1, 13, "delta"}, {0, 3, " "}};
    for (const auto& w : words) {
        QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, pointAt(w.line, w.offset));
        EXPECT_EQ(pane.selectedText(), w.word) << w.line << ':' << w.offset;
    }

    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    // The tags come back as typed, which shows that the pane treats chat text as plain text and
    // not as markup.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), stamp + "<a> alpha beta\n" + stamp + "<b> gamma <i>delta</i>");
}

TEST_F(WindowTest, TimeStampUsesTheTwelveHourClock)
{
    // The AM and PM words come from the default locale, so the expected strings are built from it
    // instead of being spelled out.
    const QLocale locale;
    const struct {
        // The cases sit at the turns of the clock: hour 0 shows as 12 AM, 11 is the last AM hour,
        // 12 stays 12 but becomes PM, and 23 becomes 11 PM.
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
    // trigger() toggles a checkable action as a click does, so the first call locks and the second
    // one below unlocks.
    window().mnuLockChat->trigger();
    plugin->OnConnected();
    QByteArray m = "lost";
    plugin->OnError(m);
    // The connected and error lines are discarded, not held back: they are still missing after the
    // unlock, where the disconnect line follows "Connecting.." directly.
    EXPECT_EQ(lines(), QStringList{"yellow:Connecting.."});
    window().mnuLockChat->trigger();
    plugin->OnDisconnect();
    EXPECT_EQ(lines(), (QStringList{"yellow:Connecting..", "red:Connection to Battle.Net terminated!"}));
}

TEST_F(WindowTest, OptionsAreReadFromTheProfileWhenTheWindowOpens)
{
    // Just the value 1 switches an option on. 2, yes, an empty value and a missing key all leave
    // it off, while the space in "HidePresent= 1" does no harm.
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
        // The options are read when a window is made, so each case needs a new plugin and not just
        // a changed file.
        open(c.section);
        EXPECT_EQ(window().mnuLockChat->isChecked(), c.lock) << c.section.constData();
        EXPECT_EQ(window().HideJL(), c.hideJL) << c.section.constData();
        EXPECT_EQ(window().HidePresent(), c.hidePresent) << c.section.constData();
    }
}

TEST_F(WindowTest, OptionClicksAreStoredAtOnce)
{
    // One click stores 1. Two clicks on Lock Chat store an explicit 0, and the option that was not
    // clicked gets no entry. The settings are read back before any reopen or cleanup, which is
    // what proves they are written at the click.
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
    // The echoed lines carry this name in angle brackets.
    bot.Info().Username = "Me";
    type("hello");
    type("/join x", Qt::Key_Enter);
    type("hello");
    // The repeated "hello" is kept as an entry of its own and is not merged with or moved from the
    // older one.
    EXPECT_EQ(history(), (QStringList{"hello", "/join x", "hello"}));
    EXPECT_TRUE(window().cboSend->currentText().isEmpty());
    // The bot echoes what it sent through OnSendText; commands are not echoed.
    EXPECT_EQ(lines(), (QStringList{"cyan:<Me> |white:hello", "cyan:<Me> |white:hello"}));

    // An empty text adds neither a history entry nor a line, so both counts stay where they were.
    type("");
    EXPECT_EQ(history().size(), 3);
    EXPECT_EQ(lines().size(), 2);
}

TEST_F(WindowTest, ConfigurationOpensTheProfileAndReportsAFailure)
{
    QList<QUrl> opened;
    bool works = true;
    // Stands in for the desktop's opener, so no outside program starts. It captures by reference:
    // changing works below changes the answer of the opener already installed.
    window().setUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return works;
    });
    window().mnuConfiguration->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), bot.file());
    EXPECT_EQ(window().findChild<QMessageBox*>(), nullptr);

    works = false;
    window().mnuConfiguration->trigger();
    // The box is found as a child of the window right after trigger() has returned, so showing it
    // did not block the caller.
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
        // The name is set before reopen(), so that the new window is made with it.
        bot.setProfile(profile);
        reopen();
        window().show();
        // The native window exists once the widget has been shown. Its title is the one after Qt
        // has handled the "[*]" placeholder, which windowTitle() would not reveal.
        ASSERT_NE(window().windowHandle(), nullptr);
        // As the window system shows it: Qt's "[*]" mark is not taken from a profile's name.
        EXPECT_EQ(window().windowHandle()->title(), "Murmex - " + profile);
    }
}

TEST_F(WindowTest, ControlsAreSizedFromTheFontInTheLayoutsProportions)
{
    // The application font is shared by the whole process, so it is saved here and put back at the
    // end. The checks in the loop are non-fatal, so a failed one does not skip the restoring line.
    const QFont standard = QApplication::font();
    for (const double scale : {1.0, 2.5}) {
        QFont font = standard;
        font.setPointSizeF(standard.pointSizeF() * scale);
        // Set before the window is constructed, because its sizes are worked out from the font.
        // The window here is a bare one with no plugin or bot.
        QApplication::setFont(font);
        frmMurmex w;
        w.show();
        QCoreApplication::processEvents();
        // Twips to pixels by the font's line height: 225 twips is a line of 15 pixels.
        const double unit = w.fontMetrics().height() / 225.0;
        // With a line height of 15 a twip is 1/15 pixel, so 3375 twips are 225 pixels; at a line
        // height of 30 they are 450. One pixel is allowed for rounding.
        EXPECT_NEAR(w.lvUsers->width(), 3375 * unit, 1) << scale;
        // 7215 / 3375 is about 2.14 and 5895 / 7215 about 0.82. These are ratios, so they must
        // hold at both font scales.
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
    // Taken after the pending events, so the layout has settled and these sizes are a true
    // baseline for the differences below.
    const QSize chat = w.rtbChat->size(), list = w.lvUsers->size();
    const int label = w.lblChannel->height(), send = w.cboSend->height();
    // The pane takes all 300 pixels of extra width, and pane and list both take the 200 of height;
    // the label and the send box keep their heights.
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
    // The events are processed after the batch, so that the scroll bar's range and position are up
    // to date when they are read.
    const auto addLines = [this](int count) {
        for (int i = 0; i < count; ++i)
            window().AddChat({{modFormat::White, QStringLiteral("line %1").arg(i)}});
        QCoreApplication::processEvents();
    };
    addLines(100);
    // Without overflow the maximum would be 0 and the comparisons below would hold without proving
    // anything.
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    // Leaving the bottom stops the following: the next 50 lines must not move the position.
    // Setting the maximum again resumes it.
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
    // Each line repeats its text one to four times, which gives lines of different lengths.
    for (int i = 0; i < 30; ++i)
        window().AddChat({{modFormat::White, QStringLiteral("line %1 ").arg(i).repeated(i % 4 + 1)}});
    QCoreApplication::processEvents();
    ChatView& pane = *window().rtbChat;
    // repaint() paints at once, unlike update(), so the counter read next already includes the
    // layouts of this paint.
    pane.viewport()->repaint();
    const qint64 made = pane.layoutsMade();
    ASSERT_GT(made, 0);
    // Paints, and a drag over the lines in view, reuse them.
    pane.viewport()->repaint();
    QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(pane.viewport(), QPoint(60, pane.viewport()->height() / 2));
    pane.viewport()->repaint();
    QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, QPoint(60, pane.viewport()->height() / 2));
    // The count is the same after two more paints and a drag. The check after it makes sure the
    // drag did select something, so the reuse was really exercised.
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
    // The width stays as it is here, so the higher count comes from the font.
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
    // 1048576 characters with END behind them. The tail lies far beyond the shown part, so finding
    // END in a selection proves that hidden text was included.
    const QString word = QString(1 << 20, QLatin1Char('x')) + QStringLiteral("END");
    window().AddChat({{modFormat::Yellow, QStringLiteral("<a> ")}, {modFormat::White, word}});
    QCoreApplication::processEvents();
    ChatView& pane = *window().rtbChat;
    pane.viewport()->repaint();

    const QString stamp = pane.pieces(0).first().text;
    const std::unique_ptr<QTextLayout> layout = pane.layoutLine(0);
    // The limit counts the text behind the stamp: "<a> " uses 4 of the shown characters, and the
    // ellipsis comes on top of the limit.
    EXPECT_EQ(layout->text(), stamp + QStringLiteral("<a> ") + word.left(ChatView::ShownCharacters - 4) + QChar(0x2026));
    // The ellipsis keeps the colour of the piece it cuts.
    EXPECT_EQ(layout->formats().last().start + layout->formats().last().length, layout->text().size());
    EXPECT_EQ(layout->formats().last().format.foreground().color(), modFormat::ToColor(modFormat::White, pane.palette()));
    EXPECT_EQ(pane.pieces(0).last().text, word);

    // A drag from the text to the ellipsis, or below the line, takes everything up to its end,
    // hidden part included.
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    // The last row must end inside the viewport, or the two drag targets below would not lie on
    // the ellipsis and under the line.
    ASSERT_LT(4 + last.y() + last.height(), pane.viewport()->height());
    // cursorToX of the full length is the right edge of the ellipsis; one pixel to the left is
    // inside it.
    const QPoint ellipsis(4 + int(last.cursorToX(layout->text().size())) - 1, 4 + int(last.y() + last.height() / 2));
    const QPoint below(20, pane.viewport()->height() - 2);
    for (const QPoint& end : {ellipsis, below}) {
        // (6, 6) is two pixels inside the 4-pixel margin, at the very start of the first row.
        QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, QPoint(6, 6));
        QTest::mouseMove(pane.viewport(), end);
        QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, end);
        EXPECT_TRUE(pane.selectedText().endsWith(QStringLiteral("xxxEND"))) << end.x() << ',' << end.y();
        // Longer than the word alone, so the selection reaches back before it as well.
        EXPECT_GT(pane.selectedText().size(), word.size());
    }
    // Before the ellipsis, the selection ends where the pointer is.
    const QPoint before(4 + int(last.cursorToX(layout->text().size() - 1)) - 1, ellipsis.y());
    // This end point is one pixel left of the ellipsis, on the last x that is shown. The selection
    // may then hold no more than the stamp and the shown characters.
    QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, QPoint(6, 6));
    QTest::mouseMove(pane.viewport(), before);
    QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, before);
    EXPECT_TRUE(pane.selectedText().endsWith(QStringLiteral("xxx")));
    EXPECT_LE(pane.selectedText().size(), ChatView::ShownCharacters + stamp.size());
    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), stamp + QStringLiteral("<a> ") + word);
}

TEST_F(WindowTest, ScrollbackIsReadFromTheProfileAndSetInItsDialog)
{
    // A number out of range is brought to the nearer limit: 50 to the minimum, 2000000 to the
    // maximum. Text without a number, zero and negative values give the default of 10000, as a
    // missing key does, and "250 lines" counts as its leading 250.
    const struct {
        QByteArray value;
        int lines;
    } cases[] = {{QByteArray(), 10000}, {"500", 500}, {"50", frmMurmex::MinimumScrollback}, {"2000000", frmMurmex::MaximumScrollback},
        {"abc", 10000}, {"0", 10000}, {"-5", 10000}, {"250 lines", 250}};
    for (const auto& c : cases) {
        // A null value leaves out the whole section instead of writing an empty Scrollback key.
        open(c.value.isNull() ? QByteArray() : "Scrollback=" + c.value + "\r\n");
        EXPECT_EQ(window().rtbChat->maximumLines(), c.lines) << c.value.constData();
    }

    open({});
    for (int i = 0; i < 300; ++i)
        window().AddChat({{modFormat::White, QStringLiteral("line %1").arg(i)}});
    ASSERT_EQ(window().mnuScrollback->text(), QStringLiteral("Scrollback\u2026"));
    window().mnuScrollback->trigger();
    // trigger() has returned with the dialog still open, so the test can add a line and then work
    // the dialog itself.
    auto* dialog = window().findChild<QInputDialog*>(QStringLiteral("dlgScrollback"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->intValue(), 10000);
    EXPECT_EQ(dialog->intMinimum(), frmMurmex::MinimumScrollback);
    EXPECT_EQ(dialog->intMaximum(), frmMurmex::MaximumScrollback);
    // The chat goes on while it is up.
    window().AddChat({{modFormat::White, QStringLiteral("line 300")}});
    dialog->setIntValue(250);
    dialog->accept();
    EXPECT_EQ(window().rtbChat->maximumLines(), 250);
    EXPECT_EQ(window().rtbChat->lineCount(), 250);
    EXPECT_EQ(lines().first(), "white:line 51");
    EXPECT_EQ(bot.ReadSetting("Murmex", "Scrollback"), "250");
    reopen();
    EXPECT_EQ(window().rtbChat->maximumLines(), 250);
}

TEST_F(WindowTest, LogChatWritesEachShownLineToTheFileOfItsDay)
{
    // Two seconds before midnight on a leap day, so a small step forward changes both the day and
    // the month.
    const QDateTime start(QDate(2024, 2, 29), QTime(23, 59, 58));
    qint64 now = start.toMSecsSinceEpoch();
    // The clock reads now by reference; adding to the variable later moves the window's time
    // without waiting.
    window().setClock([&now] { return now; });
    plugin->OnConnecting();
    // The log object exists just while the option is on. The "Connecting.." line shown before that
    // does not appear in the file.
    EXPECT_EQ(window().Log(), nullptr);
    window().mnuLogChat->trigger();
    ASSERT_NE(window().Log(), nullptr);
    EXPECT_EQ(bot.ReadSetting("Murmex", "LogChat"), "1");

    // Plain text: the server's bytes as they show, control characters as U+FFFD, nothing else changed.
    talk(*plugin, &tavrix::IInterface::OnUserTalk, "J\xc3\xb6rg", "<b>hi</b> &amp; \x1b[31mred");
    // The line that arrives while the chat is locked is not shown, and so it is not logged either.
    window().mnuLockChat->trigger();
    plugin->OnChannelFull();
    window().mnuLockChat->trigger();
    // 23:59:58 plus 2000 ms is midnight of March 1, so the next line belongs to the next day's
    // file.
    now += 2000;
    plugin->OnConnected();
    // Lines are queued for the log, and the events processed here let them reach the disk before
    // the files are read.
    QCoreApplication::processEvents();

    const QString stampBefore = modFormat::TimeStamp(QTime(23, 59, 58)), stampAfter = modFormat::TimeStamp(QTime(0, 0, 0));
    const QString logs = home.path() + QStringLiteral("/Logs/");
    EXPECT_EQ(QString::fromUtf8(readFile(logs + "p-2024-02-29.log")),
        stampBefore + "<J\u00f6rg> <b>hi</b> &amp; \ufffd[31mred\n");
    EXPECT_EQ(QString::fromUtf8(readFile(logs + "p-2024-03-01.log")), stampAfter + "Connected!\n");
    // The folder is open to its owner alone. Qt's permission flags use one hex digit each for
    // owner, user, group and others, so the mask 0x7777 covers all four classes, and the missing
    // group and other bits are checked too.
    EXPECT_EQ(QFileInfo(logs).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    for (const char* day : {"p-2024-02-29.log", "p-2024-03-01.log"})
        EXPECT_EQ(QFileInfo(logs + day).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser) << day;

    // Switched off, the log takes nothing more; a new window reads the option and logs again,
    // and what is still queued when it closes is written.
    window().mnuLogChat->trigger();
    plugin->OnChannelEmpty();
    QCoreApplication::processEvents();
    EXPECT_EQ(readFile(logs + "p-2024-03-01.log"), stampAfter.toUtf8() + "Connected!\n");
    window().mnuLogChat->trigger();
    reopen();
    ASSERT_NE(window().Log(), nullptr);
    // The test clock belonged to the previous window; the new one needs it again, or its line
    // would go to the file of the real date.
    window().setClock([&now] { return now; });
    plugin->OnChannelRestricted();
    // No events are processed between the line and the closing, so the line is still queued at
    // this point. The expected text also shows that the new window appends to the day's file.
    bot.Cleanup();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(readFile(logs + "p-2024-03-01.log"), (stampAfter + "Connected!\n" + stampAfter + "Channel is restricted!\n").toUtf8());
}

TEST_F(WindowTest, AFailedLogWriteIsReportedOnceOnTheStatusLine)
{
    QStringList statuses;
    // Keeps the red statuses alone, so other messages of the bot do not disturb the counts.
    QObject::connect(&bot, &clsBot::statusChanged, [&](qint16, qint32 colour, const QString& text) {
        if (colour == tavrix::ColorRed)
            statuses.append(text);
    });
    // Values set in advance, so the check below can tell whether reporting the failure disturbed
    // them.
    bot.setReconnect(true);
    bot.setReconnectTime(1234);
    const QString logs = home.path() + QStringLiteral("/Logs");
    // A plain file at the folder's path makes creating the folder fail.
    writeFile(logs, "a file where the folder should be");
    window().mnuLogChat->trigger();
    // The events are processed in each round, so there are three separate failed attempts, yet one
    // status is expected.
    for (int i = 0; i < 3; ++i) {
        plugin->OnConnecting();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(statuses, QStringList{"Murmex: cannot make the folder " + logs});
    // The bot's reconnect stays as it was.
    EXPECT_TRUE(bot.Reconnect());
    EXPECT_EQ(bot.ReconnectTime(), 1234);

    // Once a write works, the next failure is a new one.
    ASSERT_TRUE(QFile::remove(logs));
    plugin->OnConnecting();
    QCoreApplication::processEvents();
    // This test sets no clock of its own, so the log goes by the real date.
    const QString file = window().Log()->FilePath(QDate::currentDate());
    EXPECT_FALSE(readFile(file).isEmpty());
    ASSERT_TRUE(QFile::remove(file));
    // A folder under the log file's own name makes the next write fail after one has worked. Two
    // lines are then written, but the status count rises by one.
    ASSERT_TRUE(QDir().mkdir(file));
    plugin->OnConnecting();
    plugin->OnConnecting();
    QCoreApplication::processEvents();
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_TRUE(statuses[1].startsWith("Murmex: cannot write " + file)) << statuses[1].toStdString();
}

TEST_F(WindowTest, TabCompletesTheNameBeforeTheCursorAndCyclesThroughTheMatches)
{
    // Added out of order on purpose: matches come alphabetically without regard to case, so "al"
    // gives alex before Alicia.
    for (const char* name : {"Alicia", "alex", "Bob", "[NoX]Zed", "bobby"})
        window().UserList->AddUser(QString::fromLatin1(name), 0, 0);
    const struct {
        QString text;
        // The word completed is the one that ends at the cursor. "[" belongs to a word, text
        // behind the cursor is kept, and nothing changes when the cursor follows a space or no
        // name matches. A Tab past the last match wraps: "bob" goes Bob, bobby, Bob.
        int cursor;
        int tabs;
        QString completed;
    } cases[] = {
        {"al", 2, 1, "alex"},
        {"al", 2, 2, "Alicia"},
        {"al", 2, 3, "alex"},
        {"AL", 2, 1, "alex"},
        {"hi b", 4, 1, "hi Bob"},
        {"hi b", 4, 2, "hi bobby"},
        {"/w ali", 6, 1, "/w Alicia"},
        {"[no", 3, 1, "[NoX]Zed"},
        {"al and more", 2, 1, "alex and more"},
        {"bob", 3, 3, "Bob"},
        {"zz", 2, 1, "zz"},
        {"al ", 3, 1, "al "},
        {"", 0, 1, ""},
    };
    for (const auto& c : cases) {
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        window().cboSend->setFocus();
        window().cboSend->setEditText(c.text);
        // setEditText does not place the cursor where the case wants it, so it is set afterwards.
        window().cboSend->lineEdit()->setCursorPosition(c.cursor);
        for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString what = c.text + " with " + QString::number(c.tabs) + " tabs";
        EXPECT_EQ(window().cboSend->currentText(), c.completed) << what.toStdString();
        // The cursor stands after the name, and the focus stays in the box.
        const int end = c.completed == c.text ? c.cursor : int(c.completed.size() - (c.text.size() - c.cursor));
        // The expected position is the new length less the text behind the cursor: for "al and
        // more" with the cursor at 2 that is 13 - 9 = 4, right after "alex".
        EXPECT_EQ(window().cboSend->lineEdit()->cursorPosition(), end) << what.toStdString();
        // Tab would normally move the focus on. It may rest on the combo box or on the line edit
        // inside it, so both are accepted.
        EXPECT_TRUE(window().cboSend->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == window().cboSend) << what.toStdString();
    }
    // A key between two Tabs starts over from the word as it now is.
    window().cboSend->setEditText(QStringLiteral("al"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Leaves "ale". Had the old cycle gone on, the next Tab would have given Alicia; a fresh
    // search for "ale" finds alex.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window().cboSend->currentText(), "alex");
    // Then Return sends it.
    bot.Info().Username = "Me";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(lines().last(), "cyan:<Me> |white:alex");
}

TEST_F(WindowTest, ADoubleClickOnAUserStartsAWhisper)
{
    for (const char* name : {"Alicia", "Bob"})
        window().UserList->AddUser(QString::fromLatin1(name), 0, 0);
    window().show();
    QCoreApplication::processEvents();
    // Row 1 is Bob and row 0 Alicia. The second round also shows that an earlier whisper and typed
    // text are replaced, not added to.
    for (const int row : {1, 0}) {
        window().cboSend->setEditText(QStringLiteral("typed before"));
        // visualRect is in viewport coordinates, so the clicks go to the viewport and not to the
        // view itself.
        const QRect cell = window().lvUsers->visualRect(window().UserList->index(row, 0));
        // As the window system delivers a double-click: a click, then the second press.
        QTest::mouseClick(window().lvUsers->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(window().lvUsers->viewport(), Qt::LeftButton, {}, cell.center());
        const QString expected = row == 0 ? QStringLiteral("/w Alicia ") : QStringLiteral("/w Bob ");
        EXPECT_EQ(window().cboSend->currentText(), expected) << row;
        // The cursor stands behind the trailing space, ready for the message.
        EXPECT_EQ(window().cboSend->lineEdit()->cursorPosition(), expected.size()) << row;
        EXPECT_TRUE(window().cboSend->hasFocus() || window().cboSend->lineEdit()->hasFocus()) << row;
    }
}

TEST_F(WindowTest, CtrlFOpensTheFindBarWhoseKeysMoveThroughTheMatches)
{
    for (const char* text : {"first match", "nothing", "second Match"})
        window().AddChat({{modFormat::White, QString::fromLatin1(text)}});
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    window().cboSend->setFocus();
    ChatView& pane = *window().rtbChat;
    FindBar& bar = *window().findBar;
    EXPECT_FALSE(bar.isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar.isVisible());
    ASSERT_EQ(QApplication::focusWidget(), bar.edtFind);
    QTest::keyClicks(bar.edtFind, QStringLiteral("MATCH"));
    // A match is a line and an offset behind the stamp: "match" follows the 6 characters of "first
    // ". The search ignores case.
    EXPECT_EQ(pane.currentMatch(), std::make_pair(0, 6));
    const struct {
        // The matches are at (0, 6) and (2, 7). Return and F3 go forward, with Shift backward, and
        // both directions wrap round the ends. The steps build on each other, so their order
        // matters.
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::pair<int, int> match;
    } steps[] = {
        {Qt::Key_Return, {}, {2, 7}},
        {Qt::Key_Return, {}, {0, 6}},
        {Qt::Key_Return, Qt::ShiftModifier, {2, 7}},
        {Qt::Key_F3, {}, {0, 6}},
        {Qt::Key_F3, Qt::ShiftModifier, {2, 7}},
    };
    for (const auto& s : steps) {
        QTest::keyClick(bar.edtFind, s.key, s.modifiers);
        EXPECT_EQ(pane.currentMatch(), s.match) << int(s.key) << ' ' << int(s.modifiers);
    }
    QTest::mouseClick(bar.cmdPrevious, Qt::LeftButton);
    EXPECT_EQ(pane.currentMatch(), std::make_pair(0, 6));
    QTest::mouseClick(bar.cmdNext, Qt::LeftButton);
    EXPECT_EQ(pane.currentMatch(), std::make_pair(2, 7));
    EXPECT_TRUE(bar.lblResult->text().isEmpty());
    // The text becomes "MATCHes", which is in no line; a line number of -1 stands for no current
    // match.
    QTest::keyClicks(bar.edtFind, QStringLiteral("es"));
    EXPECT_EQ(bar.lblResult->text(), "No match");
    EXPECT_EQ(pane.currentMatch().first, -1);

    // Escape closes it: the highlights go and the focus is back in the send box.
    QTest::keyClick(bar.edtFind, Qt::Key_Backspace);
    // The second Backspace brings the text back to "MATCH", so that there is a match for Escape to
    // clear.
    QTest::keyClick(bar.edtFind, Qt::Key_Backspace);
    ASSERT_NE(pane.currentMatch().first, -1);
    QTest::keyClick(bar.edtFind, Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(pane.currentMatch().first, -1);
    EXPECT_EQ(lines().size(), 3);
    EXPECT_TRUE(window().cboSend->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == window().cboSend);
    // Opened again, it holds its text selected and finds it at once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    // Selected, so typing a new search replaces the old one.
    EXPECT_EQ(bar.edtFind->selectedText(), "MATCH");
    EXPECT_NE(pane.currentMatch().first, -1);
}

TEST_F(WindowTest, AClickedAddressGoesToTheDesktopAndAFailureIsSaid)
{
    QList<QUrl> opened;
    bool works = true;
    window().setUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return works;
    });
    window().show();
    window().AddChat({{modFormat::White, QStringLiteral("http://a.example/")}});
    QCoreApplication::processEvents();
    ChatView& pane = *window().rtbChat;
    const std::unique_ptr<QTextLayout> layout = pane.layoutLine(0);
    const QTextLine row = layout->lineAt(0);
    // Three characters before the end is inside the address; 4 is the pane's margin in both
    // directions.
    const QPoint onLink(4 + int(row.cursorToX(layout->text().size() - 3)), 4 + int(row.height() / 2));
    // Makes sure the point hits the link, so a click that opens nothing is not put down to a wrong
    // position.
    ASSERT_FALSE(pane.linkAt(onLink).isEmpty());
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, onLink);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("http://a.example/")});
    EXPECT_EQ(window().findChild<QMessageBox*>(), nullptr);
    works = false;
    // The same click with the opener now failing: the address is named in a message box that
    // belongs to the window.
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, onLink);
    auto* box = window().findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "No program is set up to open http://a.example/");
}
