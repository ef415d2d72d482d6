// Mentions on the desktop: the window's notifications reach a notification service of the
// test's own on a private session bus, only while the option is on and the window is not the
// active one, as plain text; without a service nothing happens.

#include "FakeNotifications.h"
#include "SessionBus.h"
#include "TempHome.h"
#include "TestSupport.h"
#include "clsBot.h"
#include "Eid.h"
#include "clsMurmex.h"
#include "frmMurmex.h"
#include "modChatHandling.h"

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class NotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        const QString path = home.addProfile(QStringLiteral("p"), {}, {{"Caching", "1"}});
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("[Murmex]\r\nNotifyMention=1\r\n");
        file.close();
        bot.setHome(home.path());
        bot.setFile(path);
        bot.setProfile(QStringLiteral("p"));
        bot.Info().Username = "Me";
        plugin = std::make_unique<clsMurmex>();
        bot.AttachInterface(plugin.get(), QStringLiteral("Murmex"));
        window().setNotificationBus(connection);
        ASSERT_TRUE(window().mnuNotifyMention->isChecked());
        activate(other);
    }
    void TearDown() override
    {
        bot.Cleanup();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    frmMurmex& window() { return plugin->Window(); }
    static void activate(QWidget& w)
    {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    void talk(QByteArray user, QByteArray text)
    {
        qint32 ping = 0, flags = 0;
        plugin->OnUserTalk(user, ping, flags, text);
    }
    // Everything the window sent before now has reached the service, and what it does with the
    // answers too: a call of the test's own on the window's connection comes back after the
    // calls made before it, and the window's handling of their answers is then run.
    void settle()
    {
        for (int round = 0; round < 2; ++round) {
            QDBusPendingCall ping = connection.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
            ASSERT_TRUE(runUntil([&] { return ping.isFinished(); }));
            QCoreApplication::processEvents();
        }
    }
    QStringList bodies(const FakeNotifications& service)
    {
        QStringList texts;
        for (const FakeNotifications::Shown& shown : service.shown())
            texts.append(shown.body);
        return texts;
    }

    SessionBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("murmex"));
    TempHome home;
    clsBot bot;
    std::unique_ptr<clsMurmex> plugin;
    QWidget other;
};

} // namespace

TEST_F(NotifyTest, AMentionWhileTheWindowIsNotActiveIsShownOnTheDesktop)
{
    FakeNotifications service(bus.connect(QStringLiteral("service")), {QStringLiteral("body")});
    ASSERT_TRUE(service.isRegistered()) << service.error().toStdString();
    talk("alice", "hi Me <b>&amp;</b>");
    ASSERT_TRUE(runUntil([&] { return service.shown().size() == 1; }));
    settle();
    const FakeNotifications::Shown first = service.shown().first();
    EXPECT_EQ(first.app, "Murmex");
    EXPECT_EQ(first.summary, "Murmex - p");
    EXPECT_EQ(first.body, "<alice> hi Me <b>&amp;</b>");
    EXPECT_EQ(first.replaces, 0u);

    // Not a mention, the window active, the option off: none of these is shown. Then a burst:
    // its first replaces the first notification, and while that call is out the others wait,
    // the newest in place of the older.
    talk("alice", "nothing for the bot");
    activate(window());
    talk("alice", "me, while you look");
    activate(other);
    window().mnuNotifyMention->trigger();
    EXPECT_EQ(bot.ReadSetting("Murmex", "NotifyMention"), "0");
    talk("alice", "me, with the option off");
    window().mnuNotifyMention->trigger();
    talk("bob", "ME again");
    talk("carol", "me three");
    talk("dave", "me four");
    ASSERT_TRUE(runUntil([&] { return service.shown().size() == 3; }));
    settle();
    EXPECT_EQ(bodies(service), (QStringList{"<alice> hi Me <b>&amp;</b>", "<bob> ME again", "<dave> me four"}));
    EXPECT_EQ(service.shown()[1].replaces, first.id);
    EXPECT_EQ(service.shown()[2].replaces, first.id);
}

TEST_F(NotifyTest, AServiceThatReadsMarkupGetsTheTextEscaped)
{
    FakeNotifications service(bus.connect(QStringLiteral("service")), {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("body-hyperlinks")});
    ASSERT_TRUE(service.isRegistered()) << service.error().toStdString();
    talk("<a href=\"http://x.example\">x</a>", "Me: <img src=\"http://y.example/i.png\"> & more");
    ASSERT_TRUE(runUntil([&] { return service.shown().size() == 1; }));
    EXPECT_EQ(service.shown().first().body,
        "&lt;&lt;a href=&quot;http://x.example&quot;&gt;x&lt;/a&gt;&gt; Me: &lt;img src=&quot;http://y.example/i.png&quot;&gt; &amp; more");
}

TEST_F(NotifyTest, WithoutAServiceNothingHappensUntilOneComes)
{
    talk("alice", "hi me");
    settle();
    // The window goes on; a service started later gets the next mention.
    EXPECT_EQ(window().rtbChat->lineCount(), 1);
    FakeNotifications service(bus.connect(QStringLiteral("service")), {});
    ASSERT_TRUE(service.isRegistered()) << service.error().toStdString();
    talk("alice", "me again");
    ASSERT_TRUE(runUntil([&] { return service.shown().size() == 1; }));
    EXPECT_EQ(service.shown().first().body, "<alice> me again");

    // Without a bus at all, nothing is tried.
    window().setNotificationBus(QDBusConnection(QStringLiteral("no such connection")));
    talk("alice", "me, with no bus");
    settle();
    EXPECT_EQ(service.shown().size(), 1);
}

TEST_F(NotifyTest, MentionsHandedOverAsTheWindowOpensAreNoNews)
{
    FakeNotifications service(bus.connect(QStringLiteral("service")), {});
    ASSERT_TRUE(service.isRegistered()) << service.error().toStdString();
    // A bot in its channel whose cache holds a mention: a new window is handed it at once.
    bot.Cleanup();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    writeFile(home.path() + QStringLiteral("/Cache/p.lrd"), modChatHandling::CacheLine(Eid::Talk, {"alice", 0, 0, "hi Me, earlier"}));
    bot.Info().Online = true;
    plugin = std::make_unique<clsMurmex>();
    window().setNotificationBus(connection);
    bot.AttachInterface(plugin.get(), QStringLiteral("Murmex"));
    ASSERT_EQ(window().rtbChat->lineCount(), 1);
    EXPECT_TRUE(window().rtbChat->isMarked(0));
    activate(other);
    settle();
    EXPECT_TRUE(service.shown().isEmpty());
    talk("bob", "hi Me, now");
    ASSERT_TRUE(runUntil([&] { return service.shown().size() == 1; }));
    settle();
    EXPECT_EQ(bodies(service), QStringList{"<bob> hi Me, now"});
}
