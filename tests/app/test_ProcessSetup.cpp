// The process set-up both programs make before their application object: windows, posted
// events, timers and sockets on the dispatcher it chooses, and the open-file limit.

#include "ProcessSetup.h"
#include "TempHome.h"
#include "TestSupport.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>

namespace {

// Prepares the process in main before the application object exists, then checks what that set-up
// did. The order in main matters: the dispatcher flag is read from the environment first,
// PrepareWindow runs next, and the QApplication is built last, because its construction creates
// the dispatcher that the first test inspects. The limit tests do not depend on that dispatcher;
// they lower the process-wide open-file limit through a guard object that restores it, so no test
// passes a lowered limit on to the next.
bool g_userChoseDispatcher = false;

// Types text into a widget through the event queue, as the window system would.
void postKeys(QWidget* target, const QString& text)
{
    // The event queue takes ownership of a posted event and deletes it after delivery, hence the
    // plain new. Nothing is typed when this returns: the text appears only once events are
    // processed.
    for (const QChar c : text) {
        QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
        QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c)));
    }
}

// Sets the soft open-file limit for one test and puts the old one back after it.
class SoftFileLimit {
public:
    explicit SoftFileLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        set(soft);
    }
    ~SoftFileLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool set(rlim_t soft) const
    {
        // Works from the saved pair, so the hard limit stays as it was; an unprivileged process
        // could not raise it again. The kernel refuses a soft limit above the hard one, so the
        // request is capped: with a hard limit of 4096, asking for 10000 sets 4096 and still
        // returns true.
        rlimit limit = m_saved;
        limit.rlim_cur = std::min(soft, m_saved.rlim_max);
        return setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    rlim_t hard() const { return m_saved.rlim_max; }

private:
    rlimit m_saved{};
};

} // namespace

TEST(ProcessSetup, WindowsSocketsAndTimersRunOnTheChosenDispatcher)
{
    const QByteArray dispatcher = QCoreApplication::eventDispatcher()->metaObject()->className();
    if (!g_userChoseDispatcher) {
        EXPECT_FALSE(dispatcher.contains("Glib")) << dispatcher.constData();
    }
    // Child processes inherit the environment, so the set-up may not leave this variable behind
    // unless the user had set it.
    EXPECT_EQ(qEnvironmentVariableIsSet("QT_NO_GLIB"), g_userChoseDispatcher) << "programs started later keep their own dispatcher";

    // A main window and a plug-in's window, both shown, both typed into.
    QWidget main;
    auto* layout = new QVBoxLayout(&main);
    auto* mainEdit = new QLineEdit(&main);
    layout->addWidget(mainEdit);
    QWidget pluginWindow;
    auto* pluginEdit = new QLineEdit(&pluginWindow);
    main.show();
    pluginWindow.show();
    postKeys(mainEdit, QStringLiteral("hello"));
    postKeys(pluginEdit, QStringLiteral("chat"));
    EXPECT_TRUE(runUntil([&] { return mainEdit->text() == "hello" && pluginEdit->text() == "chat"; }))
        << mainEdit->text().toStdString() << " / " << pluginEdit->text().toStdString();

    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });

    QTcpServer server;
    // No port is given, so the system picks a free one and parallel runs do not collide; the
    // client asks the server for it below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    QByteArray echoed;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [peer] { peer->write(peer->readAll()); });
    });
    // Appends, because TCP may deliver the four bytes in more than one piece.
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { echoed += client.readAll(); });
    QObject::connect(&client, &QTcpSocket::connected, [&] { client.write("ping"); });
    client.connectToHost(server.serverAddress(), server.serverPort());
    EXPECT_TRUE(runUntil([&] { return fired && echoed == "ping"; })) << "timer " << fired << ", echo " << echoed.constData();
}

TEST(ProcessSetup, SoftOpenFileLimitRisesToTheHardLimit)
{
    const SoftFileLimit saved(64);
    EXPECT_EQ(ProcessSetup::RaiseOpenFileLimit(), quint64(saved.hard()));
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, saved.hard());
}

TEST(ProcessSetup, WarnsWhenTheLimitLeavesNoRoomForEveryBot)
{
    const SoftFileLimit limit(200);
    if (limit.hard() < 200)
        GTEST_SKIP() << "hard open-file limit below 200";
    // 64 descriptors stay free for the program itself.
    const struct {
        qsizetype bots;
        bool warned;
    } cases[] = {{0, false}, {136, false}, {137, true}, {10000, true}};
    // With a limit of 200 and 64 kept back, 136 bots fit: 136 is the last silent row and 137 the
    // first that warns.
    for (const auto& c : cases) {
        const QString warning = ProcessSetup::OpenFileLimitWarning(c.bots);
        EXPECT_EQ(!warning.isEmpty(), c.warned) << c.bots;
        if (c.warned) {
            EXPECT_TRUE(warning.contains(QStringLiteral("open-file limit of 200"))) << warning.toStdString();
            EXPECT_TRUE(warning.contains(QString::number(c.bots))) << warning.toStdString();
        }
    }

    // A home folder counts its profiles, or only those named.
    TempHome home;
    for (const char* name : {"a", "b", "c"})
        home.addProfile(name, {});
    // 66 less the 64 kept back leaves room for two bots, so three profiles warn and two named ones
    // do not.
    ASSERT_TRUE(limit.set(66));
    EXPECT_FALSE(ProcessSetup::OpenFileLimitWarning(home.path()).isEmpty());
    EXPECT_TRUE(ProcessSetup::OpenFileLimitWarning(home.path(), {"a", "b"}).isEmpty());
    TempHome empty;
    EXPECT_TRUE(ProcessSetup::OpenFileLimitWarning(empty.path()).isEmpty());
}

int main(int argc, char** argv)
{
    g_userChoseDispatcher = qEnvironmentVariableIsSet("QT_NO_GLIB");
    // A platform the user chose wins; otherwise offscreen lets the windows open without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProcessSetup::PrepareWindow();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
