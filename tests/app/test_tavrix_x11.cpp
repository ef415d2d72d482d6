// The real tavrix program on a real X server: its window maps with its title, it reads the
// profiles, and the system's request to end closes it through the shutdown sequence.

#include "TempHome.h"
#include "TestServer.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <csignal>

TEST(TavrixOnX11, WindowMapsWithItsProfilesAndClosesThroughTheShutdown)
{
    XvfbServer x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    TempHome home;
    home.addProfile("one", {});
    const QString cache = home.path() + "/Cache/one.lrd";
    writeFile(cache, "cached line\r\n");

    QProcess tavrix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("XAUTHORITY");
    env.remove("WAYLAND_DISPLAY");
    tavrix.setProcessEnvironment(env);
    tavrix.start(TAVRIX_PROGRAM, {"--home", home.path()});
    ASSERT_TRUE(tavrix.waitForStarted());

    // The program names what it loaded on its error output before it shows the window.
    QString errors;
    const QString loaded = "tavrix: 1 profile in " + home.path() + "/Profiles";
    EXPECT_TRUE(TestServer::waitFor([&] {
        errors += QString::fromLocal8Bit(tavrix.readAllStandardError());
        return errors.contains(loaded) || tavrix.state() != QProcess::Running;
    }, 30000) && errors.contains(loaded)) << errors.toStdString();

    QString window;
    const bool mapped = TestServer::waitFor([&] {
        window = x.run("xdotool", {"search", "--onlyvisible", "--name", "^Tavrix$"});
        return !window.isEmpty() || tavrix.state() != QProcess::Running;
    }, 30000);
    ASSERT_TRUE(mapped && !window.isEmpty()) << errors.toStdString();
    EXPECT_EQ(x.run("xdotool", {"getwindowname", window.section('\n', 0, 0)}), "Tavrix");

    ::kill(pid_t(tavrix.processId()), SIGTERM);
    ASSERT_TRUE(tavrix.waitForFinished(20000));
    EXPECT_EQ(tavrix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavrix.exitCode(), 0);
    EXPECT_EQ(readFile(cache), QByteArray()) << "the shutdown sequence empties every cache file";
}
