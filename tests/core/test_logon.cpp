// The logon up to the chat against the scripted server: client identification, the version
// check over synthetic game files, the key hashing, the server's verdict on SID_AUTH_CHECK and
// the legacy account logon with account creation and password change. The expected packets
// are computed from the hashing library directly, so every field is compared byte for byte.

#include "GameFiles.h"
#include "LogonSession.h"
#include "clsBot.h"
#include "modBncsUtil.h"
#include "modDataHandling.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace tavrix;
using modDataHandling::Int32ToBytes;

// Readable failure messages for texts and lists of texts.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

constexpr qint32 kServerToken = LogonSession::ServerToken;
constexpr qint32 kClientToken = LogonSession::ClientToken;

QByteArray cstring(const QByteArray& text) { return text + '\0'; }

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
        LogonSession s;
        // Only STAR and W2BN may log on spawned; the option must not leak into the others.
        s.make(client, {}, {{"Spawned", "1"}});
        s.acceptLegacyLogon();
        s.bot->Connect();
        ASSERT_TRUE(s.server.waitForPacket(0x0C));

        EXPECT_EQ(s.server.packetIds(), (QList<quint8>{0x50, 0x51, 0x3A, 0x0A, 0x0C}));
        QByteArray product = client;
        std::reverse(product.begin(), product.end());
        EXPECT_EQ(s.payloads(0x50).value(0).mid(4, 8), "68XI" + product);

        const QList<QByteArray> keys = GameFiles::ValidKeys(client);
        const bool spawn = client == "STAR" || client == "W2BN";
        const QByteArray check = s.payloads(0x51).value(0);
        EXPECT_EQ(check.mid(12, 8), Int32ToBytes(qint32(keys.size())) + Int32ToBytes(spawn ? 1 : 0));
        EXPECT_EQ(check, GameFiles::ExpectedAuthCheck(
                             s.home.path(), client,
                             {kClientToken, kServerToken, keys, spawn, "Tester", GameFiles::Archive, GameFiles::Formula}));
        // The executable information names file 1 of the client.
        const QString exe = modBncsUtil::HashFiles(s.home.path(), client)[0];
        EXPECT_TRUE(check.contains(QFile::encodeName(exe.section('/', -1)) + ' ')) << check.toStdString();

        EXPECT_EQ(s.payloads(0x3A).value(0), logonResponse2("Secret"));
        EXPECT_EQ(s.lines.mid(2, 7),
                  (QStringList{"SID_AUTH_INFO Sent!", "SID_AUTH_INFO Response!", "SID_AUTH_CHECK Sent!",
                               "SID_AUTH_CHECK Response!", "SID_LOGONRESPONSE2 Sent!",
                               "SID_LOGONRESPONSE2 Response!", "SID_ENTERCHAT Sent!"}));
        EXPECT_TRUE(s.plugin.named("OnProblem").isEmpty());
    }
}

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
    };
    const auto none = [](const QString&) {};
    const auto removeFile3 = [](const QString& home) { QFile::remove(modBncsUtil::HashFiles(home, "D2DV")[2]); };
    const auto notAnExe = [](const QString& home) {
        QFile f(modBncsUtil::HashFiles(home, "D2DV")[0]);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("plain text, no executable image\x01\x02\x03\x04");
    };
    const QList<Case> cases = {
        {"logon type 1", "D2DV", {}, none, 1, GameFiles::Archive, "OnProblem(0,1)", "Unsupported logon type (0x00000001)!"},
        {"logon type -1", "D2DV", {}, none, -1, GameFiles::Archive, "OnProblem(0,-1)", "Unsupported logon type (0xFFFFFFFF)!"},
        {"missing game file", "D2DV", {}, removeFile3, 0, GameFiles::Archive, "OnProblem(1,)", "Hashes are missing!"},
        {"no lockdown library", "D2DV", {}, none, 0, "lockdown-IX86-05.mpq", "OnProblem(1,)",
         "Hashes, lockdown mpq or video bin is missing!"},
        {"no version resource", "D2DV", {}, notAnExe, 0, GameFiles::Archive, "OnProblem(2,)", "Invalid client version!"},
        {"bad key", "D2DV", {{"Cdkey", "2642172381851"}}, none, 2, GameFiles::Archive, "OnProblem(4,)",
         "Cdkey could not be decoded!"},
        {"bad second key", "D2XP", {{"CdkeyEx", "27FRK9KKFCNDC7T9"}}, none, 0, GameFiles::Archive, "OnProblem(6,)",
         "CdkeyEx could not be decoded!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogonSession s;
        s.make(c.client, c.login);
        c.spoil(s.home.path());
        s.connect();
        s.answer(0x50, GameFiles::AuthInfoReply(c.logonType, kServerToken, c.mpqName), c.text);

        EXPECT_EQ(s.plugin.named("OnProblem"), QStringList{c.problem});
        const qsizetype problem = s.indexOf(c.problem);
        ASSERT_GE(problem, 0);
        EXPECT_LT(problem, s.indexOf("OnDisconnect"));
        EXPECT_EQ(s.timeline.last(), LogonSession::red(c.text));
        EXPECT_TRUE(s.server.packets().isEmpty());
        EXPECT_FALSE(s.bot->SocketConnected());
        EXPECT_FALSE(s.bot->Reconnect());
    }
}

TEST(Logon, LockdownArchiveWithCapitalLTakesTheFlatCheck)
{
    LogonSession s;
    s.make("D2DV");
    s.connect();
    s.answer(0x50, GameFiles::AuthInfoReply(0, kServerToken, "Lockdown-IX86-05.mpq"), "SID_AUTH_CHECK Sent!");
    EXPECT_EQ(s.payloads(0x51).value(0),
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
    LogonSession s;
    s.make("STAR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        s.connect();
        s.answer(0x51, c.payload, c.text);
        EXPECT_EQ(s.timeline.mid(s.timeline.size() - 2), (QStringList{"OnDisconnect", LogonSession::red(c.text)}));
        EXPECT_TRUE(s.plugin.named("OnProblem").isEmpty());
        EXPECT_EQ(s.bot->Reconnect(), c.reconnect);
        EXPECT_TRUE(s.server.packets().isEmpty());
    }
}

TEST(Logon, AuthCheckResultOutsideTheTableIsIgnored)
{
    LogonSession s;
    s.make("STAR", {{"Verbyte", "D3"}});
    s.connect();
    for (const qint32 result : {0xCD, 0x300, -1})
        s.answerQuietly(0x51, Int32ToBytes(result), "SID_AUTH_CHECK Response!");
    EXPECT_TRUE(s.bot->SocketConnected());
    EXPECT_EQ(s.lines, QStringList(3, "SID_AUTH_CHECK Response!"));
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
        {0, "", 0x3A, "SID_LOGONRESPONSE2 Sent!"},
        {0, "NewPass", 0x31, "SID_CHANGEPASSWORD Sent!"},
        {2, "", 0x53, "SID_AUTH_ACCOUNTLOGON Sent!"},
        {2, "NewPass", 0x55, "SID_AUTH_ACCOUNTCHANGE Sent!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.logonType << " " << c.newPassword.toStdString());
        LogonSession s;
        TempHome::Settings login = {{"Email", "old@example.org"}, {"NewEmail", "new@example.org"}};
        if (!c.newPassword.isEmpty())
            login.append({"NewPassword", c.newPassword});
        s.make("W3XP", login, {{"ResetPassword", "1"}});
        s.connect();
        s.server.on(0x51, [](TestServer& server, const QByteArray&) { server.sendPacket(0x51, Int32ToBytes(0)); });
        s.server.sendPacket(0x50, GameFiles::AuthInfoReply(c.logonType, kServerToken));
        ASSERT_TRUE(s.server.waitForPacket(c.logonPacket));

        EXPECT_EQ(s.server.packetIds(), (QList<quint8>{0x51, 0x5B, 0x5A, c.logonPacket}));
        EXPECT_EQ(s.payloads(0x5B).value(0), cstring("Tester") + cstring("old@example.org") + cstring("new@example.org"));
        EXPECT_EQ(s.payloads(0x5A).value(0), cstring("Tester") + cstring("old@example.org"));
        // The requests show no status line of their own.
        EXPECT_EQ(s.lines.mid(2, 2), (QStringList{"SID_AUTH_CHECK Response!", c.sentLine}));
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
        {{{"Email", "a@b.c"}}, false, {0x3A}},
        {{{"NewEmail", "n@b.c"}}, true, {0x3A}},
        {{{"Email", "a@b.c"}}, true, {0x5A, 0x3A}},
        {{{"Email", "a@b.c"}, {"NewEmail", "n@b.c"}}, false, {0x5B, 0x3A}},
    };
    for (const Case& c : cases) {
        LogonSession s;
        s.make("STAR", c.login, {{"ResetPassword", c.reset ? "1" : "0"}});
        s.connect();
        s.server.sendPacket(0x51, Int32ToBytes(0));
        ASSERT_TRUE(s.server.waitForPacket(0x3A));
        EXPECT_EQ(s.server.packetIds(), c.ids);
    }
}

TEST(LegacyLogon, UdpAnswerOnlyForTheOldClients)
{
    for (const QByteArray client : {"W2BN", "D2DV"}) {
        SCOPED_TRACE(client.toStdString());
        LogonSession s;
        s.make(client, {}, {{"Udp", "1"}});
        s.connect();
        s.answer(0x51, Int32ToBytes(0), client == "W2BN" ? "SID_UDPPINGRESPONSE Sent!" : "SID_LOGONRESPONSE2 Sent!");
        ASSERT_TRUE(s.server.waitForPacket(client == "W2BN" ? 0x14 : 0x3A));
        TestServer::waitFor([] { return false; }, 50);
        if (client == "W2BN") {
            EXPECT_TRUE(s.server.received().endsWith(QByteArray::fromHex("ff140800" "74656e62")));
            EXPECT_EQ(s.lines.mid(1), (QStringList{"SID_LOGONRESPONSE2 Sent!", "SID_UDPPINGRESPONSE Sent!"}));
        } else {
            EXPECT_EQ(s.server.packetIds(), QList<quint8>{0x3A});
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
        {"logged on", Int32ToBytes(0), {"SID_LOGONRESPONSE2 Response!", "SID_ENTERCHAT Sent!", "SID_JOINCHANNEL Sent!"}, 0x0A, true},
        // Only the first byte of the status counts.
        {"status 0x100", Int32ToBytes(0x100),
         {"SID_LOGONRESPONSE2 Response!", "SID_ENTERCHAT Sent!", "SID_JOINCHANNEL Sent!"}, 0x0A, true},
        {"no account", Int32ToBytes(1), {"SID_LOGONRESPONSE2 Response!", "SID_CREATEACCOUNT2 Sent!"}, 0x3D, true},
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
        LogonSession s;
        s.make("STAR");
        s.connect();
        s.answer(0x3A, c.payload, c.lines.last());
        if (c.next)
            ASSERT_TRUE(s.server.waitForPacket(c.next));
        else
            TestServer::waitFor([] { return false; }, 50);
        EXPECT_EQ(s.lines.mid(0, c.lines.size()), c.lines);
        EXPECT_EQ(s.bot->SocketConnected(), c.connected);
        EXPECT_EQ(s.server.packetIds().value(0), c.next);
        EXPECT_FALSE(s.bot->Reconnect());
    }
}

TEST(LegacyLogon, CreatesTheAccountWithTheLowerCasedPasswordAndLogsOn)
{
    LogonSession s;
    s.make("SEXP", {{"Password", "SeCret"}});
    s.acceptLegacyLogon();
    s.server.on(0x3A, [](TestServer& server, const QByteArray& payload) {
        // The account exists once it has been created with the lower-cased password.
        const bool created = server.packetIds().contains(0x3D);
        EXPECT_EQ(payload, logonResponse2(created ? "secret" : "SeCret"));
        server.sendPacket(0x3A, Int32ToBytes(created ? 0 : 1));
    });
    s.server.on(0x3D, [](TestServer& server, const QByteArray&) { server.sendPacket(0x3D, Int32ToBytes(0)); });
    s.bot->Connect();
    ASSERT_TRUE(s.server.waitForPacket(0x0C));

    EXPECT_EQ(s.server.packetIds(), (QList<quint8>{0x50, 0x51, 0x3A, 0x3D, 0x3A, 0x0A, 0x0C}));
    EXPECT_EQ(s.payloads(0x3D).value(0), modBncsUtil::SingleHash("secret") + cstring("Tester"));
    EXPECT_EQ(s.setting("Password"), "secret");
    const QStringList tail = s.lines.mid(s.lines.indexOf("SID_LOGONRESPONSE2 Response!"), 6);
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
    LogonSession s;
    s.make("STAR", {{"Password", "SeCret"}});
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        s.connect();
        s.answer(0x3D, Int32ToBytes(status), text);
        EXPECT_EQ(s.timeline.last(), LogonSession::red(text));
        EXPECT_FALSE(s.bot->SocketConnected());
        EXPECT_FALSE(s.bot->Reconnect());
        EXPECT_TRUE(s.server.packets().isEmpty());
    }
    EXPECT_EQ(s.setting("Password"), "SeCret");
}

TEST(LegacyLogon, ChangesThePasswordThenLogsOnWithIt)
{
    LogonSession s;
    s.make("W2BN", {{"Password", "Old"}, {"NewPassword", "NeWPaSS"}});
    s.acceptLegacyLogon();
    s.server.on(0x31, [](TestServer& server, const QByteArray&) { server.sendPacket(0x31, Int32ToBytes(1)); });
    s.bot->Connect();
    ASSERT_TRUE(s.server.waitForPacket(0x0C));

    EXPECT_EQ(s.server.packetIds(), (QList<quint8>{0x50, 0x51, 0x31, 0x3A, 0x0A, 0x0C}));
    EXPECT_EQ(s.payloads(0x31).value(0), Int32ToBytes(kClientToken) + Int32ToBytes(kServerToken)
                                              + modBncsUtil::DoubleHash("Old", quint32(kClientToken), quint32(kServerToken))
                                              + modBncsUtil::SingleHash("newpass") + cstring("Tester"));
    EXPECT_EQ(s.payloads(0x3A).value(0), logonResponse2("newpass"));
    EXPECT_EQ(s.setting("Password"), "newpass");
    EXPECT_FALSE(s.profileText().contains("NewPassword"));
    EXPECT_TRUE(s.lines.contains("SID_CHANGEPASSWORD Sent!"));
    EXPECT_TRUE(s.lines.contains("SID_CHANGEPASSWORD Response!"));
}

TEST(LegacyLogon, FailedPasswordChangeKeepsTheProfile)
{
    // Only the first byte counts: 0x100 is a failure.
    for (const QByteArray& reply : {Int32ToBytes(0), Int32ToBytes(0x100), Int32ToBytes(2), QByteArray()}) {
        LogonSession s;
        s.make("STAR", {{"Password", "Old"}, {"NewPassword", "NewPass"}});
        s.connect();
        s.answer(0x31, reply, "Password change failed!");
        EXPECT_EQ(s.timeline.last(), LogonSession::red("Password change failed!"));
        EXPECT_FALSE(s.bot->SocketConnected());
        EXPECT_EQ(s.setting("Password"), "Old");
        EXPECT_EQ(s.setting("NewPassword"), "NewPass");
    }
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
    const QList<Case> cases = {
        {"empty auth info", 0x50, QByteArray(), "Hashes are missing!", 0},
        {"auth info of 2 bytes", 0x50, QByteArray::fromHex("0200"), "Hashes are missing!", 0},
        {"auth info cut in the file time", 0x50, Int32ToBytes(0) + Int32ToBytes(1) + Int32ToBytes(2) + "abc",
         "Hashes are missing!", 0},
        {"unterminated formula", 0x50, GameFiles::AuthInfoReply(0, kServerToken).chopped(1), "SID_AUTH_CHECK Sent!", 0x51},
        {"empty auth check reply", 0x51, QByteArray(), "SID_LOGONRESPONSE2 Sent!", 0x3A},
        {"auth check reply of 3 bytes", 0x51, QByteArray::fromHex("010100"), "Client version is invalid!", 0},
        {"empty logon reply", 0x3A, QByteArray(), "SID_JOINCHANNEL Sent!", 0x0A},
        {"logon reply of 5 bytes", 0x3A, QByteArray::fromHex("0200000041"), "A", 0},
        {"empty password change reply", 0x31, QByteArray(), "Password change failed!", 0},
        {"empty account reply", 0x3D, QByteArray(), "SID_LOGONRESPONSE2 Sent!", 0x3A},
        {"account reply of 1 byte", 0x3D, QByteArray::fromHex("04"), "Account already exists!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogonSession s;
        s.make("STAR");
        s.connect();
        s.answer(c.id, c.payload, c.lastLine);
        if (c.next) {
            EXPECT_TRUE(s.server.waitForPacket(c.next));
        }
        EXPECT_EQ(s.bot->SocketConnected(), c.next != 0);
    }
}
