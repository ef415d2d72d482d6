// Plug-in libraries from the home folder's Interfaces and the program's plug-in folder: one
// object per bot, owned by the bot, a plug-in that lets go of itself from inside its own
// event, and libraries refused before any of their code runs.

#include "TempHome.h"
#include "TestSupport.h"
#include "clsBot.h"
#include "modInterfaceHandling.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class InterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(home.path()).mkpath("Interfaces");
        ASSERT_TRUE(QFile::copy(TAVRIX_TEST_INTERFACE, home.path() + "/Interfaces/TestInterface.so"));
        modInterfaceHandling::SetProgramFolder(QString());
        for (clsBot& bot : bots) {
            bot.setHome(home.path());
            bot.setFile(home.addProfile("p", {}));
        }
    }

    void TearDown() override { modInterfaceHandling::SetProgramFolder(QString()); }

    TempHome home;
    clsBot bots[2];
};

struct RefusedLibrary {
    const char* name;
    // The library copied to Interfaces/<name>.so; nullptr puts a text file there, "" nothing.
    const char* source;
    const char* reason;
};

void PrintTo(const RefusedLibrary& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedLibraryTest : public InterfaceTest, public ::testing::WithParamInterface<RefusedLibrary> {};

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
    // The object is deleted by a call queued for when control is back in the event loop.
    QCoreApplication::sendPostedEvents();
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

// The libraries that would abort the test if loaded show the check runs before their code.
INSTANTIATE_TEST_SUITE_P(Libraries, RefusedLibraryTest, ::testing::Values(
    RefusedLibrary{"Missing", "", "no library Missing.so in "},
    RefusedLibrary{"Junk", nullptr, "it is no Tavrix interface (no plug-in metadata)"},
    RefusedLibrary{"ForeignIid", TAVRIX_TEST_INTERFACE_DIR "/ForeignIid.so",
        "it is no Tavrix interface (IID org.example.IForeign/1.0, expected " TavrixInterface_iid ")"},
    RefusedLibrary{"OldContract", TAVRIX_TEST_INTERFACE_DIR "/OldContract.so",
        "it was built for the interface contract org.tavrix.IInterfaceFactory/0.9, this program speaks " TavrixInterface_iid},
    RefusedLibrary{"Renamed", TAVRIX_TEST_INTERFACE, "its class name is \"TestInterface.clsTestInterface\", expected \"Renamed.clsRenamed\""}));

TEST_P(RefusedLibraryTest, IsRefusedWithItsReasonOnTheStatusLineAndInTheResult)
{
    const RefusedLibrary& c = GetParam();
    const QString path = home.path() + "/Interfaces/" + c.name + ".so";
    if (!c.source) {
        writeFile(path, "not a library\n");
    } else if (*c.source) {
        ASSERT_TRUE(QFile::copy(c.source, path));
    }
    bots[0].SetInterface("TestInterface");
    QString reason;
    EXPECT_FALSE(bots[0].TrySetInterface(c.name, &reason));
    EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
    EXPECT_EQ(bots[0].StatusText(), QString("Cannot load interface %1: %2").arg(c.name, reason));
    EXPECT_EQ(bots[0].Interface(), nullptr);
    EXPECT_TRUE(bots[0].InterfaceName().isEmpty());
    // The plug-in it replaced was terminated on the way.
    EXPECT_EQ(bots[0].ReadSetting("TestInterface", "Terminated"), "1");
}

TEST_F(InterfaceTest, PluginThatThrowsInInitializeIsReleasedWithoutTerminate)
{
    bots[0].WriteSetting("TestInterface", "Fail", "Initialize");
    QString reason;
    EXPECT_FALSE(bots[0].TrySetInterface("TestInterface", &reason));
    EXPECT_EQ(reason, "Initialize failed: refused to start");
    EXPECT_EQ(bots[0].StatusText(), "Cannot load interface TestInterface: Initialize failed: refused to start");
    EXPECT_EQ(bots[0].Interface(), nullptr);
    EXPECT_TRUE(bots[0].InterfaceName().isEmpty());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(bots[0].ReadSetting("TestInterface", "Terminated").isEmpty());
    // The failure belongs to that attach alone: a later one starts clean.
    bots[0].WriteSetting("TestInterface", "Fail", "");
    EXPECT_TRUE(bots[0].TrySetInterface("TestInterface", &reason));
}

TEST_F(InterfaceTest, ProgramFolderIsSearchedAfterTheHomeFolderAndListedOnce)
{
    QTemporaryDir program;
    modInterfaceHandling::SetProgramFolder(program.path());
    ASSERT_TRUE(QFile::copy(TAVRIX_TEST_INTERFACE, program.path() + "/TestInterface.so"));
    ASSERT_TRUE(QFile::copy(TAVRIX_TEST_INTERFACE, program.path() + "/Bundled.so"));
    ASSERT_TRUE(QFile::copy(TAVRIX_TEST_INTERFACE, program.path() + "/a.b.so"));
    ASSERT_TRUE(QFile::copy(TAVRIX_TEST_INTERFACE, home.path() + "/Interfaces/zeta.so"));
    // By name ignoring case, the two folders together.
    EXPECT_EQ(modInterfaceHandling::List(home.path()), QStringList({"a.b", "Bundled", "TestInterface", "zeta"}));

    QFile::remove(home.path() + "/Interfaces/TestInterface.so");
    EXPECT_TRUE(bots[0].TrySetInterface("TestInterface"));
}
