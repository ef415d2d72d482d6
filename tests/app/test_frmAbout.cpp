// The About window: its texts, the version it shows and the developer kit's address.

#include "WindowHarness.h"

#include "frmAbout.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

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

TEST_F(WindowHarness, AboutClosesByItsCloseButtonAndByEscape)
{
    open();
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        action("mnuAbout")->trigger();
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
        EXPECT_FALSE(about && about->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(about.isNull()) << "a closed About window is deleted";
    }
}
