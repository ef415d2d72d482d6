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
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>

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
    QString shown;
    for (int r = 0; r < layout->lineCount(); ++r) {
        const QTextLine row = layout->lineAt(r);
        EXPECT_EQ(row.x(), r == 0 ? 0 : 98) << r;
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

TEST_F(WindowTest, ResizingGrowsThePaneAndTheListAlone)
{
    frmMurmex& w = window();
    EXPECT_EQ(w.windowTitle(), "Murmex");
    EXPECT_EQ(w.lvUsers->headerItem()->text(0), "Username");
    EXPECT_EQ(w.lvUsers->headerItem()->text(1), "Ping");
    QCoreApplication::processEvents();
    const QSize chat = w.rtbChat->size(), list = w.lvUsers->size();
    const int label = w.lblChannel->height(), send = w.cboSend->height();
    EXPECT_NEAR(chat.width(), 481, 4);
    EXPECT_NEAR(chat.height(), 393, 4);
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
