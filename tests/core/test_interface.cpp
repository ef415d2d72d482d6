// Plug-in libraries from the home folder's Interfaces: one object per bot, owned by the bot,
// and a plug-in that lets go of itself from inside its own event.

#include "TempHome.h"
#include "TestServer.h"
#include "clsBot.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

class InterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(home.path()).mkpath("Interfaces");
        ASSERT_TRUE(QFile::copy(TAVRIX_TEST_INTERFACE, home.path() + "/Interfaces/TestInterface.so"));
        for (clsBot& bot : bots) {
            bot.setHome(home.path());
            bot.setFile(home.addProfile("p", {}));
        }
    }

    TempHome home;
    clsBot bots[2];
};

} // namespace

TEST_F(InterfaceTest, EachBotGetsItsOwnPluginObject)
{
    bots[0].SetInterface("TestInterface");
    bots[1].SetInterface("TestInterface");
    ASSERT_NE(bots[0].Interface(), nullptr);
    ASSERT_NE(bots[1].Interface(), nullptr);
    EXPECT_NE(bots[0].Interface(), bots[1].Interface());
    EXPECT_EQ(bots[0].InterfaceName(), "TestInterface");
}

TEST_F(InterfaceTest, PluginThatDetachesItselfInsideAnEventIsReleasedAfterwards)
{
    bots[0].SetInterface("TestInterface");
    QByteArray text = "detach";
    bots[0].SendText(text);
    EXPECT_EQ(bots[0].Interface(), nullptr);
    EXPECT_TRUE(bots[0].InterfaceName().isEmpty());
    // The object is deleted once control is back in the event loop.
    TestServer::waitFor([] { return false; }, 20);
    bots[0].SetInterface("TestInterface");
    EXPECT_NE(bots[0].Interface(), nullptr);
}

TEST_F(InterfaceTest, MissingLibraryLeavesTheBotWithoutPluginAndSaysWhy)
{
    bots[0].SetInterface("Nothing");
    EXPECT_EQ(bots[0].Interface(), nullptr);
    EXPECT_TRUE(bots[0].InterfaceName().isEmpty());
    EXPECT_TRUE(bots[0].StatusText().startsWith("Cannot load interface Nothing: ")) << bots[0].StatusText().toStdString();
}
