// Logon steps our hashing library never takes: the lockdown version check of the separate
// CheckRevision library, and keys that decode but cannot be hashed or hash to another length.
// This test runs from a directory of its own beside stand-in libraries with predictable answers
// (tests/core/stubs), which the core loads by name as it would load the real ones.

#include "BotHarness.h"
#include "GameFiles.h"
#include "Sid.h"
#include "clsBot.h"
#include "modBncsUtil.h"
#include "modDataHandling.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibrary>

#include <gtest/gtest.h>

using modDataHandling::Int32ToBytes;

namespace {

// The arguments of the stand-in lockdown check's last call, joined by '|'.
QString LastLockdownCall()
{
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libCheckRevision.so"));
    const auto fn = reinterpret_cast<const char* (*)()>(library.resolve("StubLastCall"));
    return fn ? QString::fromUtf8(fn()) : QString();
}

// The stand-in's key block for a key whose first digit is d.
QByteArray KeyBlock(const QByteArray& key)
{
    const int d = key.at(0) - '0';
    QByteArray hash;
    for (int i = 0; i < d * 4; ++i)
        hash.append(char(0xA0 + i));
    return Int32ToBytes(qint32(key.size())) + Int32ToBytes(d * 0x100) + Int32ToBytes(d * 0x10000) + Int32ToBytes(0) + hash;
}

QByteArray AuthCheckHead(qint32 version, qint32 checksum, qint32 keys)
{
    return Int32ToBytes(BotHarness::ClientToken) + Int32ToBytes(version) + Int32ToBytes(checksum) + Int32ToBytes(keys)
        + Int32ToBytes(0);
}

} // namespace

TEST(StubbedLogon, LockdownCheckGetsItsLibraryAndVideoFileFromTheArchiveAndClient)
{
    struct Case {
        QByteArray client;
        QByteArray archive;
        QString library;
        QString video;
    };
    const QList<Case> cases = {
        {"D2DV", "lockdown-IX86-05.mpq", "lockdown-IX86-05.dll", ""},
        {"STAR", "lockdown.mpq-x.mpq", "lockdown.dll-x.dll", "/Binaries/Bin/STAR.bin"},
        {"SEXP", "lockdown-IX86-02.mpq", "lockdown-IX86-02.dll", "/Binaries/Bin/STAR.bin"},
        // Folders in the name from the server never lead out of Binaries/Lockdown.
        {"W2BN", "../../lockdown-IX86-01.mpq", "lockdown-IX86-01.dll", "/Binaries/Bin/W2BN.bin"},
        {"W3XP", "..\\lockdown-IX86-03.mpq", "lockdown-IX86-03.dll", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        BotHarness s;
        s.makeLogonBot(c.client, {{"Cdkey", "1111111111111"}, {"CdkeyEx", "2222222222222"}});
        s.connectBot();
        s.answer(Sid::AuthInfo, GameFiles::AuthInfoReply(0, BotHarness::ServerToken, c.archive, "A=1 B=2 C=3 1 A=A+S"),
                 "SID_AUTH_CHECK Sent!");

        const QString home = s.home.path();
        const auto files = modBncsUtil::HashFiles(home, c.client);
        const QString video = c.video.isEmpty() ? QString() : home + c.video;
        EXPECT_EQ(LastLockdownCall(), QStringList({files[0], files[1], files[2], "A=1 B=2 C=3 1 A=A+S",
                                                   home + "/Binaries/Lockdown/" + c.library, "0", video})
                                          .join('|'));
        const bool twoKeys = c.client == "W3XP";
        QByteArray expected = AuthCheckHead(0x0A0B0C0D, 0xC0FFEE, twoKeys ? 2 : 1) + KeyBlock("1111111111111");
        if (twoKeys)
            expected += KeyBlock("2222222222222");
        // The information text ends at its first NUL.
        EXPECT_EQ(s.firstPayload(Sid::AuthCheck), expected + "lockdown.exe 1024" + '\0' + "Tester" + '\0');
    }
}

TEST(StubbedLogon, KeyBlocksCarryAsManyHashBytesAsTheLibraryReports)
{
    BotHarness s;
    s.makeLogonBot("D2XP", {{"Cdkey", "1234567890123456"}, {"CdkeyEx", "5555555555555555"}});
    s.connectBot();
    s.answer(Sid::AuthInfo, GameFiles::AuthInfoReply(0, BotHarness::ServerToken), "SID_AUTH_CHECK Sent!");
    EXPECT_EQ(s.firstPayload(Sid::AuthCheck), AuthCheckHead(0x01020304, 0x5EED, 2) + KeyBlock("1234567890123456")
                                             + KeyBlock("5555555555555555") + "stub.exe 1024" + '\0' + "Tester" + '\0');
}

TEST(StubbedLogon, FailuresOnlyAStandInLibraryShows)
{
    struct Case {
        QByteArray client;
        TempHome::Settings keys;
        QByteArray archive;
        QByteArray formula;
        QString problem;
        QString text;
        // The line after it, for a failure on this machine.
        QString cure;
    };
    const QList<Case> cases = {
        {"D2DV", {{"Cdkey", "1111111111111111"}}, "lockdown-IX86-00.mpq", "fail", "OnProblem(1,)",
         "Hashes, lockdown mpq or video bin is missing!",
         "Binaries/Lockdown/lockdown-IX86-00.dll is missing: put the game's own lockdown-IX86-00.dll there"},
        {"D2DV", {{"Cdkey", "1111111111111111"}}, "lockdown-IX86-00.mpq", "nodigest", "OnProblem(3,)",
         "Unable to get digest!", "Binaries/D2DV/Game.exe gives no executable information: put the game's own Game.exe there"},
        {"D2DV", {{"Cdkey", "9111111111111111"}}, GameFiles::Archive, GameFiles::Formula, "OnProblem(5,)",
         "Cdkey could not be hashed!", {}},
        {"D2XP", {{"Cdkey", "1111111111111111"}, {"CdkeyEx", "9111111111111111"}}, GameFiles::Archive,
         GameFiles::Formula, "OnProblem(7,)", "CdkeyEx could not be hashed!", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        BotHarness s;
        s.makeLogonBot(c.client, c.keys);
        s.connectBot();
        const QString last = c.cure.isEmpty() ? c.text : c.cure;
        s.answer(Sid::AuthInfo, GameFiles::AuthInfoReply(0, BotHarness::ServerToken, c.archive, c.formula), last);
        EXPECT_EQ(s.plugin.named("OnProblem"), QStringList{c.problem});
        EXPECT_LT(s.timeline.indexOf(c.problem), s.timeline.indexOf("OnDisconnect"));
        EXPECT_TRUE(s.timeline.contains(BotHarness::red(c.text)));
        EXPECT_EQ(s.timeline.last(), BotHarness::red(last));
        EXPECT_TRUE(s.server.packets().isEmpty());
        EXPECT_FALSE(s.bot().Reconnect());
    }
}
