// Bots beside another process that runs one of their profiles (another ProfileLocks stands
// for that process): nothing of that profile is written here.

#include "Bots.h"
#include "ProfileLocks.h"
#include "TempHome.h"
#include "TestServer.h"
#include "TestSupport.h"
#include "clsBot.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tavrix;

// Nothing of a profile another process runs is written here: its settings, its cache, its
// connection. The same bot writes and connects once that process is gone.
TEST(BotsBesideAnotherProcess, LeaveItsProfileAloneUntilItLetsGo)
{
    TestServer server;
    ASSERT_TRUE(server.isListening());
    TempHome home;
    const QString file = home.addProfile("beta", {{"Server", server.host().toLatin1()}, {"Username", "Beta"}});
    const QString cache = home.path() + "/Cache/beta.lrd";
    writeFile(cache, "its cache\r\n");
    auto other = std::make_unique<ProfileLocks>();
    QString error;
    ASSERT_TRUE(other->take(file, &error)) << error.toStdString();

    Bots bots;
    ASSERT_TRUE(bots.Load(home.path()));
    clsBot& beta = *bots.find("beta");
    const QByteArray profile = readFile(file);
    const QString held = QStringLiteral("another process runs this profile (lock file %1)").arg(ProfileLocks::LockFile(file));
    const struct {
        const char* what;
        std::function<void()> act;
        QString status;
    } writes[] = {
        {"a plug-in's setting", [&] { beta.WriteSetting("Plugin", "Key", "value"); }, file + " not written: " + held},
        {"a login setting", [&] { beta.Config().setUsername("Other"); }, file + " not written: " + held},
        {"an option", [&] { beta.Options().setProxied(true); }, file + " not written: " + held},
        {"the cache", [&] { beta.ClearCache(); }, cache + " not written: " + held},
        {"a connect", [&] { beta.Connect(); }, "Not connected: " + held},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.what);
        write.act();
        EXPECT_EQ(beta.StatusText(), write.status);
        EXPECT_EQ(beta.StatusColor(), ColorRed);
    }
    EXPECT_FALSE(beta.Claimed());
    EXPECT_TRUE(beta.HeldElsewhere());
    bots.Shutdown();
    EXPECT_EQ(readFile(file), profile);
    EXPECT_EQ(readFile(cache), "its cache\r\n");
    EXPECT_FALSE(server.waitForConnection(1, 50));

    other.reset();
    EXPECT_FALSE(beta.HeldElsewhere());
    beta.WriteSetting("Plugin", "Key", "value");
    EXPECT_EQ(beta.ReadSetting("Plugin", "Key"), "value");
    beta.Connect();
    EXPECT_TRUE(server.waitForConnection());
    EXPECT_TRUE(beta.Claimed());
    bots.Shutdown();
    EXPECT_EQ(readFile(cache), "") << "a bot this process ran is ended in full";
}
