// Two bots of one home folder, each with its own script: one engine per bot, so neither
// script sees the other's globals, and each writes its own profile and log.

#include "TempHome.h"
#include "TestSupport.h"
#include "Bots.h"
#include "clsBot.h"
#include "modIniHandling.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <gtest/gtest.h>

// Loads two profiles from one temporary home, attaches the Scripts plug-in to each bot in turn and
// calls OnChannel directly, with no server involved. Each script logs what it can see of three
// globals that a.js alone sets. The logs and the ini files then show whether anything crossed
// over.
TEST(ScriptsIsolation, TwoBotsWithDifferentScriptsDoNotSeeEachOthersGlobals)
{
    TempHome home;
    ASSERT_TRUE(QDir(home.path()).mkpath("Scripts"));
    // Three ways to leak: a declared variable, an undeclared assignment and a change to a built-in
    // prototype.
    writeFile(home.path() + "/Scripts/a.js", "var secret = 'A'; leaked = 'from A'; Object.prototype.polluted = 'A';\n"
                                             "function OnChannel() { log([typeof secret, typeof leaked, String(({}).polluted)].join(' ')); }\n");
    writeFile(home.path() + "/Scripts/b.js", "function OnChannel() { log([typeof secret, typeof leaked, String(({}).polluted)].join(' ')); bot.setSetting('said', 'B'); }\n");
    home.addProfile("a", {{"Username", "A"}});
    home.addProfile("b", {{"Username", "B"}});
    Bots bots;
    ASSERT_TRUE(bots.Load(home.path()));
    // Bot a goes first, so its globals already exist when b's script runs.
    for (clsBot* bot : {bots.find("a"), bots.find("b")}) {
        ASSERT_NE(bot, nullptr);
        bot->SetInterface("Scripts");
        ASSERT_NE(bot->Interface(), nullptr) << bot->StatusText().toStdString();
        QByteArray channel = "Lobby";
        qint32 flags = 0;
        bot->Interface()->OnChannel(channel, flags);
    }
    const auto log = [&](const char* profile) { return QString::fromUtf8(readFile(home.path() + "/Logs/" + profile + "-scripts.log")); };
    EXPECT_TRUE(log("a").contains(" string string A\n")) << log("a").toStdString();
    EXPECT_TRUE(log("b").contains(" undefined undefined undefined\n")) << log("b").toStdString();
    EXPECT_EQ(modIniHandling::ReadIni(home.path() + "/Profiles/b.ini", "Scripts", "said"), "B");
    EXPECT_EQ(modIniHandling::ReadIni(home.path() + "/Profiles/a.ini", "Scripts", "said"), "");
    for (clsBot* bot : {bots.find("a"), bots.find("b")})
        bot->Cleanup();
    // No event loop runs here, so deferred deletions are delivered by hand while the home folder
    // still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
