// The logon up to the chat against the scripted server: client identification, the version
// check over synthetic game files, the key hashing, the server's verdict on SID_AUTH_CHECK and
// the legacy account logon with account creation and password change. The expected packets
// are computed from the hashing library directly, so every field is compared byte for byte.

#include "BotHarness.h"
#include "GameFiles.h"
#include "Sid.h"
#include "clsBot.h"
#include "modBncsUtil.h"
#include "modDataHandling.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace tavrix;
using modDataHandling::Int32ToBytes;

namespace {

constexpr qint32 kServerToken = BotHarness::ServerToken;
constexpr qint32 kClientToken = BotHarness::ClientToken;

QByteArray logonResponse2(const QByteArray& password, const QByteArray& user = "Tester")
{
    return Int32ToBytes(kClientToken) + Int32ToBytes(kServerToken)
        + modBncsUtil::DoubleHash(password, quint32(kClientToken), quint32(kServerToken)) + cstring(user);
}

} // namespace

TEST(Logon, EveryClientLogsOnToTheChat)
{
    for (const QByteArray& client : GameFiles::Clients()) {
        SCOPED_TRACE(client.toStdString());
        BotHarness s;
        // Only STAR and W2BN may log on spawned; the option must not leak into the others.
        s.makeLogonBot(client, {}, {{"Spawned", "1"}});
        s.acceptLegacyLogon();
        s.bot().Connect();
        ASSERT_TRUE(s.server.waitForPacket(Sid::JoinChannel));

        EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthInfo, Sid::AuthCheck, Sid::LogonResponse2, Sid::EnterChat, Sid::JoinChannel}));
        QByteArray product = client;
        std::reverse(product.begin(), product.end());
        EXPECT_EQ(s.payloads(Sid::AuthInfo).value(0).mid(4, 8), "68XI" + product);

        const QList<QByteArray> keys = GameFiles::ValidKeys(client);
        const bool spawn = client == "STAR" || client == "W2BN";
        const QByteArray check = s.firstPayload(Sid::AuthCheck);
        EXPECT_EQ(check.mid(12, 8), Int32ToBytes(qint32(keys.size())) + Int32ToBytes(spawn ? 1 : 0));
        EXPECT_EQ(check, GameFiles::ExpectedAuthCheck(
                             s.home.path(), client,
                             {kClientToken, kServerToken, keys, spawn, "Tester", GameFiles::Archive, GameFiles::Formula}));
        // The executable information names file 1 of the client.
        const QString exe = modBncsUtil::HashFiles(s.home.path(), client)[0];
        EXPECT_TRUE(check.contains(QFile::encodeName(exe.section('/', -1)) + ' ')) << check.toStdString();

        EXPECT_EQ(s.payloads(Sid::LogonResponse2).value(0), logonResponse2("Secret"));
        EXPECT_EQ(s.texts().mid(2, 7),
                  (QStringList{"SID_AUTH_INFO Sent!", "SID_AUTH_INFO Response!", "SID_AUTH_CHECK Sent!",
                               "SID_AUTH_CHECK Response!", "SID_LOGONRESPONSE2 Sent!",
                               "SID_LOGONRESPONSE2 Response!", "SID_ENTERCHAT Sent!"}));
        EXPECT_TRUE(s.plugin.named("OnProblem").isEmpty());
    }
}

// A failure on this machine is followed by a second red line naming what to put right.
TEST(Logon, EachFailureOfTheVersionCheckAndKeysTellsThePluginFirst)
{
    struct Case {
        const char* name;
        QByteArray client;
        TempHome::Settings login;
        std::function<void(const QString& home)> spoil;
        qint32 logonType;
        QByteArray mpqName;
        QString problem;
        QString text;
        QString cure;
    };
    const auto none = [](const QString&) {};
    const auto file = [](const QString& home, const QByteArray& client, int n) { return modBncsUtil::HashFiles(home, client)[size_t(n)]; };
    const auto removeFile3 = [&](const QString& home) { QFile::remove(file(home, "D2DV", 2)); };
    const auto folderFile2 = [&](const QString& home) {
        QFile::remove(file(home, "D2DV", 1));
        QDir().mkpath(file(home, "D2DV", 1));
    };
    const auto notAnExe = [&](const QString& home) { writeFile(file(home, "STAR", 0), "plain text, no executable image\x01\x02\x03\x04"); };
    const QList<Case> cases = {
        {"logon type 1", "D2DV", {}, none, 1, GameFiles::Archive, "OnProblem(0,1)", "Unsupported logon type (0x00000001)!", {}},
        {"logon type -1", "D2DV", {}, none, -1, GameFiles::Archive, "OnProblem(0,-1)", "Unsupported logon type (0xFFFFFFFF)!", {}},
        {"missing game file", "D2DV", {}, removeFile3, 0, GameFiles::Archive, "OnProblem(1,)", "Hashes are missing!",
         "Binaries/D2DV/D2client.dll is missing: put the game's own D2client.dll there"},
        {"a folder for a game file", "D2DV", {}, folderFile2, 0, GameFiles::Archive, "OnProblem(1,)", "Hashes are missing!",
         "Binaries/D2DV/Bnclient.dll is a folder: put the game's own Bnclient.dll there"},
        {"a check the server asks that cannot run", "D2DV", {}, none, 0, "ver-IX86-9.mpq", "OnProblem(1,)", "Hashes are missing!",
         "The game files in Binaries/D2DV can all be read: the server's version check (ver-IX86-9.mpq) fails over them"},
        {"no lockdown library", "D2DV", {}, none, 0, "lockdown-IX86-05.mpq", "OnProblem(1,)",
         "Hashes, lockdown mpq or video bin is missing!",
         "Binaries/Lockdown/lockdown-IX86-05.dll is missing: put the game's own lockdown-IX86-05.dll there"},
        {"no version resource", "STAR", {}, notAnExe, 0, GameFiles::Archive, "OnProblem(2,)", "Invalid client version!",
         "Binaries/STAR/StarCraft.exe has no version information: put the game's own StarCraft.exe there"},
        {"bad key", "D2DV", {{"Cdkey", "2642172381851"}}, none, 2, GameFiles::Archive, "OnProblem(4,)",
         "Cdkey could not be decoded!", {}},
        {"bad second key", "D2XP", {{"CdkeyEx", "27FRK9KKFCNDC7T9"}}, none, 0, GameFiles::Archive, "OnProblem(6,)",
         "CdkeyEx could not be decoded!", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BotHarness s;
        s.makeLogonBot(c.client, c.login);
        c.spoil(s.home.path());
        s.connectBot();
        s.answer(Sid::AuthInfo, GameFiles::AuthInfoReply(c.logonType, kServerToken, c.mpqName), c.cure.isEmpty() ? c.text : c.cure);

        EXPECT_EQ(s.plugin.named("OnProblem"), QStringList{c.problem});
        const qsizetype problem = s.timeline.indexOf(c.problem);
        ASSERT_GE(problem, 0);
        EXPECT_LT(problem, s.timeline.indexOf("OnDisconnect"));
        QStringList last = {BotHarness::red(c.text)};
        if (!c.cure.isEmpty())
            last.append(BotHarness::red(c.cure));
        EXPECT_EQ(s.timeline.mid(s.timeline.size() - last.size()), last);
        EXPECT_TRUE(s.server.packets().isEmpty());
        EXPECT_FALSE(s.bot().SocketConnected());
        EXPECT_FALSE(s.bot().Reconnect());
    }
}

TEST(Logon, LockdownArchiveWithCapitalLTakesTheFlatCheck)
{
    BotHarness s;
    s.makeLogonBot("D2DV");
    s.connectBot();
    s.answer(Sid::AuthInfo, GameFiles::AuthInfoReply(0, kServerToken, "Lockdown-IX86-05.mpq"), "SID_AUTH_CHECK Sent!");
    EXPECT_EQ(s.firstPayload(Sid::AuthCheck),
              GameFiles::ExpectedAuthCheck(s.home.path(), "D2DV",
                                           {kClientToken, kServerToken, GameFiles::ValidKeys("D2DV"), false,
                                            "Tester", "Lockdown-IX86-05.mpq", GameFiles::Formula}));
}

TEST(Logon, RefusalsOfTheAuthCheck)
{
    struct Case {
        QByteArray payload;
        QString text;
        bool reconnect;
    };
    const QList<Case> cases = {
        {Int32ToBytes(0x100), "Client version is too old ()!", false},
        {Int32ToBytes(0x100) + cstring("1.16.1"), "Client version is too old (1.16.1)!", false},
        {Int32ToBytes(0x101), "Client version is invalid!", false},
        {Int32ToBytes(0x102) + cstring("2.0"), "Client version is too new (2.0)!", false},
        // No terminating NUL: the info text is what is there.
        {Int32ToBytes(0x102) + "2.1", "Client version is too new (2.1)!", false},
        {Int32ToBytes(0x200), "Cdkey is invalid!", false},
        {Int32ToBytes(0x201), "Cdkey is in use!", true},
        {Int32ToBytes(0x202), "Cdkey is banned!", false},
        {Int32ToBytes(0x203) + cstring("ignored"), "Cdkey is for another client!", false},
        {Int32ToBytes(0x210), "CdkeyEx is invalid!", false},
        {Int32ToBytes(0x211), "CdkeyEx is in use!", true},
        {Int32ToBytes(0x212), "CdkeyEx is banned!", false},
        {Int32ToBytes(0x213), "CdkeyEx is for another client!", false},
        {Int32ToBytes(0xCD), "Invalid version byte specified!", false},
    };
    BotHarness s;
    s.makeLogonBot("STAR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        s.connectBot();
        s.answer(Sid::AuthCheck, c.payload, c.text);
        EXPECT_EQ(s.timeline.mid(s.timeline.size() - 2), (QStringList{"OnDisconnect", BotHarness::red(c.text)}));
        EXPECT_TRUE(s.plugin.named("OnProblem").isEmpty());
        EXPECT_EQ(s.bot().Reconnect(), c.reconnect);
        EXPECT_TRUE(s.server.packets().isEmpty());
    }
}

TEST(Logon, AuthCheckResultOutsideTheTableIsIgnored)
{
    BotHarness s;
    s.makeLogonBot("STAR", {{"Verbyte", "D3"}});
    s.connectBot();
    for (const qint32 result : {0xCD, 0x300, -1}) {
        s.answer(Sid::AuthCheck, Int32ToBytes(result), "SID_AUTH_CHECK Response!");
        s.sync();
    }
    EXPECT_TRUE(s.bot().SocketConnected());
    EXPECT_EQ(s.texts(), QStringList(3, "SID_AUTH_CHECK Response!"));
    EXPECT_TRUE(s.server.packets().isEmpty());
}

TEST(Logon, AcceptedCheckSendsTheEmailRequestsThenTheLogonPacketOfTheScheme)
{
    struct Case {
        qint32 logonType;
        QByteArray newPassword;
        quint8 logonPacket;
        QString sentLine;
    };
    const QList<Case> cases = {
        {0, "", Sid::LogonResponse2, "SID_LOGONRESPONSE2 Sent!"},
        {0, "NewPass", Sid::ChangePassword, "SID_CHANGEPASSWORD Sent!"},
        {2, "", Sid::AuthAccountLogon, "SID_AUTH_ACCOUNTLOGON Sent!"},
        {2, "NewPass", Sid::AuthAccountChange, "SID_AUTH_ACCOUNTCHANGE Sent!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.logonType << " " << c.newPassword.toStdString());
        BotHarness s;
        TempHome::Settings login = {{"Email", "old@example.org"}, {"NewEmail", "new@example.org"}};
        if (!c.newPassword.isEmpty())
            login.append({"NewPassword", c.newPassword});
        s.makeLogonBot("W3XP", login, {{"ResetPassword", "1"}});
        s.connectBot();
        s.server.on(Sid::AuthCheck, [](TestServer& server, const QByteArray&) { server.sendPacket(Sid::AuthCheck, Int32ToBytes(0)); });
        s.server.sendPacket(Sid::AuthInfo, GameFiles::AuthInfoReply(c.logonType, kServerToken));
        ASSERT_TRUE(s.server.waitForPacket(c.logonPacket));

        EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthCheck, Sid::ChangeEmail, Sid::ResetPassword, c.logonPacket}));
        EXPECT_EQ(s.payloads(Sid::ChangeEmail).value(0), cstring("Tester") + cstring("old@example.org") + cstring("new@example.org"));
        EXPECT_EQ(s.payloads(Sid::ResetPassword).value(0), cstring("Tester") + cstring("old@example.org"));
        // The requests show no status line of their own.
        EXPECT_EQ(s.texts().mid(2, 2), (QStringList{"SID_AUTH_CHECK Response!", c.sentLine}));
    }
}

TEST(Logon, EmailRequestsNeedTheirSettings)
{
    struct Case {
        TempHome::Settings login;
        bool reset;
        QList<quint8> ids;
    };
    const QList<Case> cases = {
        {{{"Email", "a@b.c"}}, false, {Sid::LogonResponse2}},
        {{{"NewEmail", "n@b.c"}}, true, {Sid::LogonResponse2}},
        {{{"Email", "a@b.c"}}, true, {Sid::ResetPassword, Sid::LogonResponse2}},
        {{{"Email", "a@b.c"}, {"NewEmail", "n@b.c"}}, false, {Sid::ChangeEmail, Sid::LogonResponse2}},
    };
    for (const Case& c : cases) {
        BotHarness s;
        s.makeLogonBot("STAR", c.login, {{"ResetPassword", c.reset ? "1" : "0"}});
        s.connectBot();
        s.server.sendPacket(Sid::AuthCheck, Int32ToBytes(0));
        ASSERT_TRUE(s.server.waitForPacket(Sid::LogonResponse2));
        EXPECT_EQ(s.server.packetIds(), c.ids);
    }
}

TEST(LegacyLogon, UdpAnswerOnlyForTheOldClients)
{
    for (const QByteArray client : {"W2BN", "D2DV"}) {
        SCOPED_TRACE(client.toStdString());
        BotHarness s;
        s.makeLogonBot(client, {}, {{"Udp", "1"}});
        s.connectBot();
        s.answer(Sid::AuthCheck, Int32ToBytes(0), client == "W2BN" ? "SID_UDPPINGRESPONSE Sent!" : "SID_LOGONRESPONSE2 Sent!");
        ASSERT_TRUE(s.server.waitForPacket(client == "W2BN" ? Sid::UdpPingResponse : Sid::LogonResponse2));
        s.sync();
        if (client == "W2BN") {
            EXPECT_TRUE(s.server.received().endsWith(QByteArray::fromHex("ff140800" "74656e62")));
            EXPECT_EQ(s.texts().mid(1), (QStringList{"SID_LOGONRESPONSE2 Sent!", "SID_UDPPINGRESPONSE Sent!"}));
        } else {
            EXPECT_EQ(s.server.packetIds(), QList<quint8>{Sid::LogonResponse2});
        }
    }
}

TEST(LegacyLogon, LogonResponses)
{
    struct Case {
        const char* name;
        QByteArray payload;
        QStringList lines;
        quint8 next; // packet the bot sends in answer; 0 = none
        bool connected;
    };
    const QList<Case> cases = {
        {"logged on", Int32ToBytes(0), {"SID_LOGONRESPONSE2 Response!", "SID_ENTERCHAT Sent!", "SID_JOINCHANNEL Sent!"}, Sid::EnterChat, true},
        // Only the first byte of the status counts.
        {"status 0x100", Int32ToBytes(0x100),
         {"SID_LOGONRESPONSE2 Response!", "SID_ENTERCHAT Sent!", "SID_JOINCHANNEL Sent!"}, Sid::EnterChat, true},
        {"no account", Int32ToBytes(1), {"SID_LOGONRESPONSE2 Response!", "SID_CREATEACCOUNT2 Sent!"}, Sid::CreateAccount2, true},
        {"wrong password", Int32ToBytes(2), {"SID_LOGONRESPONSE2 Response!", "Offline", "Password is incorrect!"}, 0, false},
        {"info text wins", Int32ToBytes(2) + cstring("Account closed."),
         {"SID_LOGONRESPONSE2 Response!", "Offline", "Account closed."}, 0, false},
        {"info text with status 0", Int32ToBytes(0) + cstring("Go away"),
         {"SID_LOGONRESPONSE2 Response!", "Offline", "Go away"}, 0, false},
        {"status 6", Int32ToBytes(6), {"SID_LOGONRESPONSE2 Response!"}, 0, true},
        {"empty info text", Int32ToBytes(6) + cstring(""), {"SID_LOGONRESPONSE2 Response!"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BotHarness s;
        s.makeLogonBot("STAR");
        s.connectBot();
        s.answer(Sid::LogonResponse2, c.payload, c.lines.last());
        if (c.next)
            ASSERT_TRUE(s.server.waitForPacket(c.next));
        else if (c.connected)
            s.sync();
        else
            ASSERT_TRUE(s.waitForClose());
        EXPECT_EQ(s.texts().mid(0, c.lines.size()), c.lines);
        EXPECT_EQ(s.bot().SocketConnected(), c.connected);
        EXPECT_EQ(s.server.packetIds().value(0), c.next);
        EXPECT_FALSE(s.bot().Reconnect());
    }
}

TEST(LegacyLogon, CreatesTheAccountWithTheLowerCasedPasswordAndLogsOn)
{
    BotHarness s;
    s.makeLogonBot("SEXP", {{"Password", "SeCret"}});
    s.acceptLegacyLogon();
    s.server.on(Sid::LogonResponse2, [](TestServer& server, const QByteArray& payload) {
        // The account exists once it has been created with the lower-cased password.
        const bool created = server.packetIds().contains(Sid::CreateAccount2);
        EXPECT_EQ(payload, logonResponse2(created ? "secret" : "SeCret"));
        server.sendPacket(Sid::LogonResponse2, Int32ToBytes(created ? 0 : 1));
    });
    s.server.on(Sid::CreateAccount2, [](TestServer& server, const QByteArray&) { server.sendPacket(Sid::CreateAccount2, Int32ToBytes(0)); });
    s.bot().Connect();
    ASSERT_TRUE(s.server.waitForPacket(Sid::JoinChannel));

    EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthInfo, Sid::AuthCheck, Sid::LogonResponse2, Sid::CreateAccount2, Sid::LogonResponse2, Sid::EnterChat, Sid::JoinChannel}));
    EXPECT_EQ(s.payloads(Sid::CreateAccount2).value(0), modBncsUtil::SingleHash("secret") + cstring("Tester"));
    EXPECT_EQ(s.setting("Password"), "secret");
    const QStringList tail = s.texts().mid(s.texts().indexOf("SID_LOGONRESPONSE2 Response!"), 6);
    EXPECT_EQ(tail, (QStringList{"SID_LOGONRESPONSE2 Response!", "SID_CREATEACCOUNT2 Sent!", "SID_CREATEACCOUNT2 Response!",
                                 "SID_LOGONRESPONSE2 Sent!", "SID_LOGONRESPONSE2 Response!", "SID_ENTERCHAT Sent!"}));
}

TEST(LegacyLogon, AccountCreationRefusals)
{
    const QList<QPair<qint32, QString>> cases = {
        {2, "Account contained illegal characters!"}, {3, "Account contained a banned word!"},
        {4, "Account already exists!"},               {6, "Account length was too short!"},
        {1, "Unexpected 0x3D response!"},             {5, "Unexpected 0x3D response!"},
        {0x100, "Unexpected 0x3D response!"},
    };
    BotHarness s;
    s.makeLogonBot("STAR", {{"Password", "SeCret"}});
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        s.connectBot();
        s.answer(Sid::CreateAccount2, Int32ToBytes(status), text);
        EXPECT_EQ(s.timeline.last(), BotHarness::red(text));
        EXPECT_FALSE(s.bot().SocketConnected());
        EXPECT_FALSE(s.bot().Reconnect());
        EXPECT_TRUE(s.server.packets().isEmpty());
    }
    EXPECT_EQ(s.setting("Password"), "SeCret");
}

TEST(LegacyLogon, ChangesThePasswordThenLogsOnWithIt)
{
    BotHarness s;
    s.makeLogonBot("W2BN", {{"Password", "Old"}, {"NewPassword", "NeWPaSS"}});
    s.acceptLegacyLogon();
    s.server.on(Sid::ChangePassword, [](TestServer& server, const QByteArray&) { server.sendPacket(Sid::ChangePassword, Int32ToBytes(1)); });
    s.bot().Connect();
    ASSERT_TRUE(s.server.waitForPacket(Sid::JoinChannel));

    EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthInfo, Sid::AuthCheck, Sid::ChangePassword, Sid::LogonResponse2, Sid::EnterChat, Sid::JoinChannel}));
    EXPECT_EQ(s.payloads(Sid::ChangePassword).value(0), Int32ToBytes(kClientToken) + Int32ToBytes(kServerToken)
                                              + modBncsUtil::DoubleHash("Old", quint32(kClientToken), quint32(kServerToken))
                                              + modBncsUtil::SingleHash("newpass") + cstring("Tester"));
    EXPECT_EQ(s.payloads(Sid::LogonResponse2).value(0), logonResponse2("newpass"));
    EXPECT_EQ(s.setting("Password"), "newpass");
    EXPECT_FALSE(s.profileText().contains("NewPassword"));
    EXPECT_TRUE(s.texts().contains("SID_CHANGEPASSWORD Sent!"));
    EXPECT_TRUE(s.texts().contains("SID_CHANGEPASSWORD Response!"));
}

TEST(LegacyLogon, FailedPasswordChangeKeepsTheProfile)
{
    // Only the first byte counts: 0x100 is a failure.
    for (const QByteArray& reply : {Int32ToBytes(0), Int32ToBytes(0x100), Int32ToBytes(2), QByteArray()}) {
        BotHarness s;
        s.makeLogonBot("STAR", {{"Password", "Old"}, {"NewPassword", "NewPass"}});
        s.connectBot();
        s.answer(Sid::ChangePassword, reply, "Password change failed!");
        EXPECT_EQ(s.timeline.last(), BotHarness::red("Password change failed!"));
        EXPECT_FALSE(s.bot().SocketConnected());
        EXPECT_EQ(s.setting("Password"), "Old");
        EXPECT_EQ(s.setting("NewPassword"), "NewPass");
    }
}

// The bot asked for no change, so a server's "changed" must not blank the stored password.
TEST(LegacyLogon, AnUnaskedPasswordChangeReplyKeepsThePassword)
{
    BotHarness s;
    s.makeLogonBot("STAR", {{"Password", "Old"}});
    s.connectBot();
    s.answer(Sid::ChangePassword, Int32ToBytes(1), "SID_LOGONRESPONSE2 Sent!");
    EXPECT_TRUE(s.server.waitForPacket(Sid::LogonResponse2));
    EXPECT_EQ(s.setting("Password"), "Old");
}

// Short, empty and unterminated payloads read as zeros and empty texts; nothing is read
// outside the packet (the sanitizer build checks that) and the bot reaches a sound state.
TEST(Logon, ShortAndOddPayloads)
{
    struct Case {
        const char* name;
        quint8 id;
        QByteArray payload;
        QString lastLine;
        quint8 next;
    };
    // "Hashes are missing!" comes first; the files are all there, so the server's check is named.
    const QString noCheck = "The game files in Binaries/STAR can all be read: the server's version check () fails over them";
    const QList<Case> cases = {
        {"empty auth info", Sid::AuthInfo, QByteArray(), noCheck, 0},
        {"auth info of 2 bytes", Sid::AuthInfo, QByteArray::fromHex("0200"), noCheck, 0},
        {"auth info cut in the file time", Sid::AuthInfo, Int32ToBytes(0) + Int32ToBytes(1) + Int32ToBytes(2) + "abc", noCheck, 0},
        {"unterminated formula", Sid::AuthInfo, GameFiles::AuthInfoReply(0, kServerToken).chopped(1), "SID_AUTH_CHECK Sent!", Sid::AuthCheck},
        {"empty auth check reply", Sid::AuthCheck, QByteArray(), "SID_LOGONRESPONSE2 Sent!", Sid::LogonResponse2},
        {"auth check reply of 3 bytes", Sid::AuthCheck, QByteArray::fromHex("010100"), "Client version is invalid!", 0},
        {"empty logon reply", Sid::LogonResponse2, QByteArray(), "SID_JOINCHANNEL Sent!", Sid::EnterChat},
        {"logon reply of 5 bytes", Sid::LogonResponse2, QByteArray::fromHex("0200000041"), "A", 0},
        {"empty password change reply", Sid::ChangePassword, QByteArray(), "Password change failed!", 0},
        {"empty account reply", Sid::CreateAccount2, QByteArray(), "SID_LOGONRESPONSE2 Sent!", Sid::LogonResponse2},
        {"account reply of 1 byte", Sid::CreateAccount2, QByteArray::fromHex("04"), "Account already exists!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BotHarness s;
        s.makeLogonBot("STAR");
        s.connectBot();
        s.answer(c.id, c.payload, c.lastLine);
        if (c.next) {
            EXPECT_TRUE(s.server.waitForPacket(c.next));
        }
        EXPECT_EQ(s.bot().SocketConnected(), c.next != 0);
    }
}
