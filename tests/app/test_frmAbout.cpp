// The About window: its texts, the version it shows and the developer kit's address.

#include "WindowHarness.h"

#include "frmAbout.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtGui/QTextLayout>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>

// Checks the About window at two levels: its static text helpers are called directly, and the
// window itself is opened from the main window's menu action and closed as a user would close it.
// Between these, a layout helper breaks the developer kit text into lines without showing a
// window, so that many widths can be tried. The helpers' results also serve as the expected label
// texts, which ties the window to the version and update address built into the program.
TEST(frmAbout, VersionTextAndDevKitLocation)
{
    struct Case {
        const char* version;
        const char* text;
    };
    for (const Case& c : {Case{"1.4", "Tavrix v1.4"}, Case{"1.4.2", "Tavrix v1.4"}, Case{"2.10", "Tavrix v2.10"}, Case{"1", "Tavrix v1.0"}})
        EXPECT_EQ(frmAbout::VersionText(c.version), c.text) << c.version;
    EXPECT_EQ(frmAbout::DevKitLocation("https://updates.example.org"), "https://updates.example.org/tavrix/devkit1.3.zip");
    EXPECT_EQ(frmAbout::DevKitLocation("https://updates.example.org/"), "https://updates.example.org/tavrix/devkit1.3.zip");
    EXPECT_TRUE(frmAbout::DevKitLocation("").contains("tavrix-dev"));
}

TEST_F(WindowHarness, AboutOpensModalWithTheRunningVersionAndItsTexts)
{
    open();
    action("mnuAbout")->trigger();
    // The action returns while the window is still open, so the test can go on to inspect it as a
    // child of the main window.
    auto* about = window->findChild<frmAbout*>();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(about->windowTitle(), "About");
    auto label = [&](const char* name) { return about->findChild<QLabel*>(name)->text(); };
    EXPECT_EQ(label("lblVersion"), frmAbout::VersionText(TAVRIX_VERSION));
    EXPECT_TRUE(label("lblVersion").startsWith("Tavrix v"));
    EXPECT_EQ(label("Label1"), "Tavrix was designed to be a plugin-oriented multi loading bot which has the ability to set each bot to be "
                               "unique depending on the interface used. ");
    EXPECT_TRUE(label("Label3").startsWith("The plugins are able to interact with Tavrix"));
    EXPECT_EQ(label("Label2"), "Developers interested in making plugins are encouraged to download the developer kit from: "
            + frmAbout::DevKitLocation(TAVRIX_UPDATE_URL));
    about->close();
}

// The lines of a word-wrapped plain text at a width, laid out as a label lays it out.
QStringList WrappedLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    // Each paragraph gets its own layout, because a text layout does not start a new line at a
    // newline character.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's length is read: it decides how much text the
            // line takes and where the next one starts.
            line.setLineWidth(width);
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

// The header's path is one thing to type: at the window's width, or any narrower one that
// still holds the path, it never breaks at its slash.
TEST(frmAbout, TheSdkHeadersPathStaysOnOneLine)
{
    frmAbout about;
    const QFont font = about.findChild<QLabel*>("Label2")->font();
    const QString path = "tavrix/TavrixPlugin.h";
    // Uses the text for an empty update address, whatever address this build has, because that one
    // names the header's path.
    const QString text = "Developers interested in making plugins are encouraged to download the developer kit from: " + frmAbout::DevKitLocation("");
    ASSERT_TRUE(text.contains(path));
    // Begins just above the path's own width, where a break inside it is most likely, and widens
    // in steps of 3 pixels up to 600.
    for (int width = QFontMetrics(font).horizontalAdvance(path) + 10; width <= 600; width += 3) {
        const QStringList lines = WrappedLines(text, font, width);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(path); }))
            << "at " << width << " px: " << lines.join(" | ").toStdString();
    }
}

TEST_F(WindowHarness, AboutClosesByItsCloseButtonAndByEscape)
{
    open();
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        action("mnuAbout")->trigger();
        // This pointer clears itself when the window is deleted, which the end of the loop relies
        // on. The second pass also shows that the action opens a window again after the first was
        // destroyed.
        QPointer<frmAbout> about = window->findChild<frmAbout*>();
        ASSERT_FALSE(about.isNull());
        ASSERT_TRUE(about->isVisible());
        if (escape) {
            QTest::keyClick(about, Qt::Key_Escape);
        } else {
            QPushButton* close = about->findChild<QDialogButtonBox*>("cmdClose")->button(QDialogButtonBox::Close);
            ASSERT_NE(close, nullptr);
            QTest::mouseClick(close, Qt::LeftButton);
        }
        // The window may already be gone here, so the pointer is tested before it is used.
        EXPECT_FALSE(about && about->isVisible());
        // Deferred deletions normally wait for the event loop, which this test does not run, so
        // they are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(about.isNull()) << "a closed About window is deleted";
    }
}
