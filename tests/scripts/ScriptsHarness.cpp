/*
 * Brings a bot into channel Lobby of the scripted server with a script attached, then feeds it
 * chat events and reads back what it sent or logged. botInChat has to come first, because it makes
 * the bot and, at its end, empties the server's record. chat syncs before it reads that record,
 * while waitForChat and waitForLog poll for output that comes later.
 */
#include "ScriptsHarness.h"

#include "Eid.h"
#include "ScriptLog.h"
#include "Sid.h"
#include "modIniHandling.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <gtest/gtest.h>

using ServerScripts::ChatEvent;

ScriptsHarness::~ScriptsHarness()
{
    if (bots.count())
        bots.bot(1)->Cleanup();
    // The bot deletes the plug-in object once control is back in the event loop.
    QCoreApplication::processEvents();
    // processEvents leaves DeferredDelete events alone, so they are sent by hand here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ScriptsHarness::writeScript(const QString& name, const QByteArray& source)
{
    // A failed ASSERT returns from this function only; the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Scripts")));
    writeFile(home.path() + QStringLiteral("/Scripts/") + name + QStringLiteral(".js"), source);
}

clsBot& ScriptsHarness::botInChat(const QByteArray& script, const QList<QPair<QByteArray, qint32>>& members, const TempHome::Settings& scripts)
{
    // A null script writes no file, so a main.js the test wrote itself stays; an empty but
    // non-null one is still written.
    if (!script.isNull())
        writeScript(QStringLiteral("main"), script);
    clsBot& bot = makeBot();
    for (const auto& setting : scripts)
        EXPECT_TRUE(modIniHandling::WriteIni(profile, "Scripts", setting.first, setting.second));
    connectBot();
    server.sendPacket(Sid::EnterChat, "Tavrix\0RATS 0 0\0acct\0"_qba);
    server.sendPacket(Sid::ChatEvent, ChatEvent(Eid::Channel, 0, 0, "", "Lobby"));
    server.sendPacket(Sid::ChatEvent, ChatEvent(Eid::ShowUser, 0, 0, "Tavrix", "RATS 0 0"));
    for (const auto& member : members)
        server.sendPacket(Sid::ChatEvent, ChatEvent(Eid::ShowUser, member.second, 20, member.first, "PXES 0 0"));
    sync();
    bot.SetInterface(QStringLiteral("Scripts"));
    EXPECT_NE(bot.Interface(), nullptr) << bot.StatusText().toStdString();
    sync();
    // Comes after the sync, so that what the script sent while loading is dropped as well.
    server.clearReceived();
    return bot;
}

void ScriptsHarness::say(const QByteArray& user, const QByteArray& text, qint32 flags)
{
    server.sendPacket(Sid::ChatEvent, ChatEvent(Eid::Talk, flags, 20, user, text));
}

void ScriptsHarness::join(const QByteArray& user, qint32 flags)
{
    server.sendPacket(Sid::ChatEvent, ChatEvent(Eid::Join, flags, 20, user, "PXES 0 0"));
}

void ScriptsHarness::leave(const QByteArray& user)
{
    server.sendPacket(Sid::ChatEvent, ChatEvent(Eid::Leave, 0, 0, user, ""));
}

QList<QByteArray> ScriptsHarness::chat()
{
    sync();
    QList<QByteArray> texts;
    for (const QByteArray& payload : payloads(Sid::ChatCommand))
        texts.append(payload.left(payload.indexOf('\0')));
    return texts;
}

bool ScriptsHarness::waitForChat(qsizetype count)
{
    // Lines already received since the record was last cleared count too.
    return TestServer::waitFor([&] { return payloads(Sid::ChatCommand).size() >= count; });
}

QStringList ScriptsHarness::logLines() const
{
    QStringList logged;
    for (const QString& line : QString::fromUtf8(readFile(home.path() + QStringLiteral("/Logs/main-scripts.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        logged.append(ScriptLog::Text(line));
    return logged;
}

bool ScriptsHarness::waitForLog(const QString& line)
{
    // The whole line must match, without its time stamp.
    return TestServer::waitFor([&] { return logLines().contains(line); });
}
