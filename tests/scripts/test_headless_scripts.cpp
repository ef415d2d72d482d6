// The runner with --interface Scripts: the bundled plug-in is found in the program's own
// plug-in folder, as the window finds it, and the example answers !time on a logged-on bot.
// The plug-in's own text reaches the runner's output.

#include "GameFiles.h"
#include "HeadlessProcess.h"
#include "ServerScripts.h"
#include "Sid.h"
#include "TempHome.h"
#include "TestServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

TEST(ScriptsHeadless, TheRunnerAttachesTheBundledPluginAndTheCommandsExampleAnswers)
{
    TestServer server;
    ServerScripts::AcceptLogon(server, 0);
    ServerScripts::AcceptChat(server, "Alice", "!time");
    TempHome home;
    ASSERT_FALSE(GameFiles::InstallRunnerProfile(home, server.host()).isEmpty());
    ASSERT_TRUE(QDir(home.path()).mkpath("Scripts"));
    ASSERT_TRUE(QFile::copy(TAVRIX_SCRIPTS_EXAMPLES "/commands.js", home.path() + "/Scripts/default.js"));

    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", home.path(), "--interface", "Scripts"}));
    ASSERT_TRUE(runner.waitForLine("p1: #Tavrix (0x00000000) [green]")) << runner.lines.join('\n').toStdString();
    ASSERT_TRUE(server.waitForPacket(Sid::ChatCommand)) << runner.lines.join('\n').toStdString();
    QByteArray said;
    for (const TestPacket& packet : server.packets())
        if (packet.id == Sid::ChatCommand)
            said = packet.payload;
    EXPECT_TRUE(said.startsWith("The time is ")) << said.toStdString();

    QFile changed(home.path() + "/Scripts/default.js");
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    changed.write("function OnUserTalk() {}\n");
    changed.close();
    ASSERT_TRUE(runner.waitForLine("p1: Scripts: loaded Scripts/default.js [white]")) << runner.lines.join('\n').toStdString();
}
