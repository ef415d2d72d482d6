// The NLS account logon against a server that does the real SRP arithmetic: it keeps each
// account's verifier, checks the bot's proofs and proves itself, so a wrong key, proof or
// password fails. The logon is started by a SID_AUTH_CHECK reply on a bot set to NLS.

#include "BotHarness.h"
#include "NlsAccounts.h"
#include "Sid.h"
#include "modBncsUtil.h"
#include "modDataHandling.h"

#include <gtest/gtest.h>

using namespace tavrix;
using modDataHandling::Int32ToBytes;

namespace {

// A bot of W3XP against a server with its accounts.
struct Session : BotHarness {
    // The server belongs to the base, so it exists before the accounts are attached to it and
    // outlives them. Every session starts without accounts.
    NlsAccounts accounts{server};

    clsBot& make(const TempHome::Settings& login)
    {
        // The client entry is the same for all tests, so a test lists only the settings it is
        // about.
        return makeProfileBot(QStringLiteral("nls"), TempHome::Settings{{"Client", "W3XP"}} + login);
    }

    // Connects and leaves the bot where the server has just accepted SID_AUTH_CHECK, with
    // the record of everything before cleared.
    void connect(bool logon = true)
    {
        connectBot();
        // Must be set before the reply below goes out, because the bot picks its kind of logon
        // when it handles that reply. Setting it here covers a second connection of the same bot
        // as well.
        bot().Hash().UsingNLS = true;
        // Status 0 accepts the check and sets the logon going. Without it the bot stays connected
        // but has no NLS state, which the tests of replies out of turn rely on.
        if (logon)
            server.sendPacket(Sid::AuthCheck, Int32ToBytes(0));
    }

    // Accounts, prepared replies and handlers must be in place before this call, since it sends
    // the reply that starts the logon.
    clsBot& start(const TempHome::Settings& login)
    {
        make(login);
        connect();
        return bot();
    }

    // The channel join is the last packet of every successful logon here, so once it has arrived
    // the packets before it can be compared.
    bool waitForChat() { return server.waitForPacket(Sid::JoinChannel); }
    // Looks through all lines shown so far, so it also finds a line that came before the call or
    // that others have followed.
    bool waitForLine(const StatusLine& line)
    {
        return TestServer::waitFor([&] { return lines.contains(line); });
    }
};

// The lines common to the end of every plain successful logon. "SID_AUTH_ACCOUNTLOGON Sent!" is
// not among them, because the logon after a password change does not show it.
const QStringList kLogonTail = {"SID_AUTH_ACCOUNTLOGON Response!", "SID_AUTH_ACCOUNTLOGONPROOF Sent!",
                                "SID_AUTH_ACCOUNTLOGONPROOF Response!", "SID_ENTERCHAT Sent!",
                                "SID_JOINCHANNEL Sent!"};

} // namespace

TEST(NlsLogon, ProvesThePasswordAndEntersChat)
{
    Session s;
    s.accounts.addAccount("Tester", "secret");
    // The hashes upper-case the password, so its case in the profile does not matter.
    s.start({{"Username", "Tester"}, {"Password", "SeCrEt"}});
    ASSERT_TRUE(s.waitForChat());

    EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthAccountLogon, Sid::AuthAccountLogonProof, Sid::EnterChat, Sid::JoinChannel}));
    const QByteArray logon = s.payloads(Sid::AuthAccountLogon).value(0);
    // A client key of 32 bytes, then the name with its NUL: 6 + 1 = 7.
    EXPECT_EQ(logon.size(), 32 + 7);
    EXPECT_EQ(logon.mid(32), cstring("Tester"));
    EXPECT_EQ(s.payloads(Sid::AuthAccountLogonProof).value(0).size(), 20);
    EXPECT_EQ(s.accounts.proofsChecked, QList<bool>{true});
    EXPECT_EQ(s.texts(), QStringList({"SID_AUTH_CHECK Response!", "SID_AUTH_ACCOUNTLOGON Sent!"}) + kLogonTail);
    EXPECT_TRUE(s.plugin.named("OnProblem").isEmpty());
    // A plain logon leaves the spelling in the profile alone, whereas creating an account or
    // changing the password stores it in lower case.
    EXPECT_EQ(s.setting("Password"), "SeCrEt");
}

TEST(NlsLogon, WrongPasswordIsRefusedByTheServer)
{
    Session s;
    s.accounts.addAccount("Tester", "secret");
    s.start({{"Username", "Tester"}, {"Password", "guess"}});
    ASSERT_TRUE(s.waitForStatus({ColorRed, "Password is incorrect!"}));
    // The bot cannot know that the password is wrong. It sends its proof as usual, and the server
    // finds that it does not fit the verifier.
    EXPECT_EQ(s.accounts.proofsChecked, QList<bool>{false});
    EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthAccountLogon, Sid::AuthAccountLogonProof}));
    EXPECT_TRUE(s.plugin.named("OnProblem").isEmpty());
    EXPECT_FALSE(s.bot().SocketConnected());
}

TEST(NlsLogon, CreatesAMissingAccountThenLogsOnWithTheSameState)
{
    Session s;
    // No account was added for this name, so the server answers the first logon request by asking
    // for its creation.
    s.start({{"Username", "Bob"}, {"Password", "MiXeD"}});
    ASSERT_TRUE(s.waitForChat());

    EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthAccountLogon, Sid::AuthAccountCreate, Sid::AuthAccountLogon, Sid::AuthAccountLogonProof, Sid::EnterChat, Sid::JoinChannel}));
    const QByteArray create = s.payloads(Sid::AuthAccountCreate).value(0);
    // Salt and verifier take 32 bytes each, and "Bob" with its NUL takes 4: 64 + 4 = 68.
    ASSERT_EQ(create.size(), 68);
    EXPECT_EQ(create.mid(64), cstring("Bob"));
    const NlsAccounts::Account* account = s.accounts.account("Bob");
    ASSERT_NE(account, nullptr);
    // Recomputing the verifier from the stored salt shows that the bot built it from this very
    // name and password.
    EXPECT_EQ(account->verifier, NlsServer::Verifier(account->salt, "Bob", "mixed"));
    EXPECT_EQ(s.setting("Password"), "mixed");

    const QList<QByteArray> logons = s.payloads(Sid::AuthAccountLogon);
    ASSERT_EQ(logons.size(), 2);
    // The client key is made from a random number, so two equal requests mean that the bot kept
    // its first NLS state through the account creation.
    EXPECT_EQ(logons[1], logons[0]);
    EXPECT_EQ(s.accounts.proofsChecked, QList<bool>{true});
    EXPECT_EQ(s.texts(), QStringList({"SID_AUTH_CHECK Response!", "SID_AUTH_ACCOUNTLOGON Sent!",
                                      "SID_AUTH_ACCOUNTLOGON Response!", "SID_AUTH_ACCOUNTCREATE Sent!",
                                      "SID_AUTH_ACCOUNTCREATE Response!", "SID_AUTH_ACCOUNTLOGON Sent!"})
                             + kLogonTail);
}

TEST(NlsLogon, UpgradesTheAccountThenLogsOnWithTheNewServerToken)
{
    // An empty newPassword makes the bot begin with a logon, a set one with a password change.
    // request is the packet whose reply then asks for the upgrade.
    struct Case {
        const char* newPassword;
        quint8 request;
        qint32 upgradeStatus;
        const char* response;
    };
    // The logon reply asks for an upgrade with status 5, the password change reply with 2.
    for (const Case& c : {Case{"", Sid::AuthAccountLogon, 5, "SID_AUTH_ACCOUNTLOGON Response!"},
                          Case{"fresh", Sid::AuthAccountChange, 2, "SID_AUTH_ACCOUNTCHANGE Response!"}}) {
        SCOPED_TRACE(c.response);
        Session s;
        s.accounts.addAccount("Tester", "secret");
        // A prepared reply serves one request. The logon after the upgrade therefore reaches the
        // real accounts and has to pass the arithmetic.
        s.accounts.replyOnce(c.request, Int32ToBytes(c.upgradeStatus));
        s.accounts.replyOnce(Sid::AuthAccountUpgrade, Int32ToBytes(0) + Int32ToBytes(0x12345678));
        s.start({{"Username", "Tester"}, {"Password", "secret"}, {"NewPassword", c.newPassword}});
        // In the second case the change goes no further on this connection. The account still
        // holds "secret", and the bot logs on with that although NewPassword is set.
        ASSERT_TRUE(s.waitForChat());

        EXPECT_EQ(s.server.packetIds(), (QList<quint8>{c.request, Sid::AuthAccountUpgrade, Sid::AuthAccountLogon, Sid::AuthAccountLogonProof, Sid::EnterChat, Sid::JoinChannel}));
        // An upgrade request is a bare header: 0x57 is its id, and 0400 is the length 4 in
        // little-endian order. The ff53 behind it is the start of the next logon request, so
        // nothing was sent in between.
        EXPECT_TRUE(s.server.received().contains(QByteArray::fromHex("ff570400ff53")));
        EXPECT_EQ(s.bot().Hash().ServerToken, 0x12345678);
        // The client key of the second request comes from the state of the first.
        EXPECT_EQ(s.payloads(Sid::AuthAccountLogon).last().left(32), s.payloads(c.request).first().left(32));
        const QStringList texts = s.texts();
        const qsizetype reply = texts.indexOf(QString::fromLatin1(c.response));
        // Without this check a missing line would give -1, and the two lookups below would start
        // from the top of the list.
        ASSERT_GE(reply, 0);
        EXPECT_EQ(texts.value(reply + 1), "SID_AUTH_ACCOUNTUPGRADE Response!");
        EXPECT_EQ(texts.value(reply + 2), "SID_AUTH_ACCOUNTLOGON Sent!");
    }
}

TEST(NlsLogon, ChangesThePasswordThenLogsOnWithTheNewOne)
{
    Session s;
    s.accounts.addAccount("Tester", "OldPass");
    s.start({{"Username", "Tester"}, {"Password", "OldPass"}, {"NewPassword", "NeWPass"}});
    ASSERT_TRUE(s.waitForChat());

    EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthAccountChange, Sid::AuthAccountChangeProof, Sid::AuthAccountLogon, Sid::AuthAccountLogonProof, Sid::EnterChat, Sid::JoinChannel}));
    // The proof of the old password takes 20 bytes, and the salt and verifier for the new one take
    // 32 each: 20 + 64 = 84.
    EXPECT_EQ(s.payloads(Sid::AuthAccountChangeProof).value(0).size(), 84);
    // The old password's proof and the new password's logon both convinced the server.
    EXPECT_EQ(s.accounts.proofsChecked, (QList<bool>{true, true}));
    const NlsAccounts::Account* account = s.accounts.account("Tester");
    EXPECT_EQ(account->verifier, NlsServer::Verifier(account->salt, "Tester", "newpass"));
    // Another password needs another NLS state, so the client key must change here, unlike after
    // an account creation or an upgrade.
    EXPECT_NE(s.payloads(Sid::AuthAccountLogon).value(0).left(32), s.payloads(Sid::AuthAccountChange).value(0).left(32));
    EXPECT_EQ(s.texts(), QStringList({"SID_AUTH_CHECK Response!", "SID_AUTH_ACCOUNTCHANGE Sent!",
                                      "SID_AUTH_ACCOUNTCHANGE Response!", "SID_AUTH_ACCOUNTCHANGEPROOF Response!"})
                             + kLogonTail);
    EXPECT_EQ(s.setting("Password"), "newpass");
    // The entry has to be gone, or the next connection would begin with a password change again.
    EXPECT_FALSE(s.profileText().contains("NewPassword"));

    // The next connection logs on normally with what the profile now holds.
    s.connect();
    ASSERT_TRUE(s.waitForChat());
    // connect() clears the record, so these are the packets of the second connection alone.
    EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthAccountLogon, Sid::AuthAccountLogonProof, Sid::EnterChat, Sid::JoinChannel}));
    EXPECT_EQ(s.accounts.proofsChecked.last(), true);
}

TEST(NlsLogon, AFailedPasswordChangeLeavesTheProfileForTheNextTry)
{
    struct Case {
        const char* name;
        const char* password;
        bool spoilServerProof;
        const char* text;
        QStringList problems;
    };
    // In the first row the server refuses the bot's proof. In the second the password is right but
    // the server's own proof is spoiled, which only the bot can detect, so that row alone expects
    // an OnProblem event.
    for (const Case& c : {Case{"wrong old password", "OldPasz", false, "Cannot change, incorrect password!", {}},
                          Case{"server proof not valid", "OldPass", true, "Change password proof rejected!",
                               {"OnProblem(9,Password)"}}}) {
        SCOPED_TRACE(c.name);
        Session s;
        s.accounts.addAccount("Tester", "OldPass");
        s.accounts.spoilServerProof = c.spoilServerProof;
        s.start({{"Username", "Tester"}, {"Password", c.password}, {"NewPassword", "NeWPass"}});
        ASSERT_TRUE(s.waitForStatus({ColorRed, c.text}));
        EXPECT_EQ(s.plugin.named("OnProblem"), c.problems);
        EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthAccountChange, Sid::AuthAccountChangeProof}));
        // Both entries stay as they were, so the next connection can ask for the same change
        // again.
        EXPECT_EQ(s.setting("Password"), c.password);
        EXPECT_EQ(s.setting("NewPassword"), "NeWPass");
    }
}

TEST(NlsLogon, AChangeCutShortIsTriedAgainOnTheNextConnection)
{
    Session s;
    s.accounts.addAccount("Tester", "OldPass");
    bool cut = false;
    // The server hangs up where its answer is due, so the bot never learns whether the new
    // password was taken.
    s.server.on(Sid::AuthAccountChangeProof, [&](TestServer& server, const QByteArray&) {
        cut = true;
        server.closeClient();
    });
    // The bot holds the old and the new password's state when the connection ends.
    s.start({{"Username", "Tester"}, {"Password", "OldPass"}, {"NewPassword", "NeWPass"}});
    ASSERT_TRUE(s.waitForStatus({ColorRed, "Offline"}));
    // "Offline" would also be shown if the connection had ended earlier; the flag shows that it
    // got as far as the change proof.
    ASSERT_TRUE(cut);
    EXPECT_EQ(s.setting("NewPassword"), "NeWPass");

    // A fresh set of accounts takes over from the handler that hangs up. It holds the old
    // password, as if the cut change had never been applied.
    NlsAccounts again(s.server);
    again.addAccount("Tester", "OldPass");
    s.connect();
    ASSERT_TRUE(s.waitForChat());
    EXPECT_EQ(s.server.packetIds(), (QList<quint8>{Sid::AuthAccountChange, Sid::AuthAccountChangeProof, Sid::AuthAccountLogon, Sid::AuthAccountLogonProof, Sid::EnterChat, Sid::JoinChannel}));
    EXPECT_EQ(s.setting("Password"), "newpass");
}

TEST(NlsLogon, ProofRepliesOtherThanRefusalsEnterChatOnAValidProof)
{
    struct Case {
        qint32 status;
        const char* email;
    };
    for (const Case& c : {Case{14, ""}, Case{14, "bot@example.com"}, Case{6, ""}, Case{6, "bot@example.com"}}) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.email);
        Session s;
        s.accounts.addAccount("Tester", "secret");
        s.accounts.proofStatus = c.status;
        QString lineAtSetEmail;
        // 59 is 0x3b, the id of SID_SETEMAIL. Taking the last line at the moment of the event
        // shows that the bot displays its line before it reports the packet to the plug-in.
        s.plugin.onEvent = [&](const QString&) {
            if (s.plugin.events.last().startsWith("OnPacketSent(59"))
                lineAtSetEmail = s.lines.last().text;
        };
        s.start({{"Username", "Tester"}, {"Password", "secret"}, {"Email", c.email}});
        ASSERT_TRUE(s.waitForChat());

        // Only status 14 asks for the address, and only a set one is sent.
        const bool asked = c.status == 14 && *c.email;
        // The address has its place between the proof and the entry into chat. Without it the
        // sequence is that of a plain logon.
        const QList<quint8> ids = asked ? QList<quint8>{Sid::AuthAccountLogon, Sid::AuthAccountLogonProof, Sid::SetEmail, Sid::EnterChat, Sid::JoinChannel} : QList<quint8>{Sid::AuthAccountLogon, Sid::AuthAccountLogonProof, Sid::EnterChat, Sid::JoinChannel};
        EXPECT_EQ(s.server.packetIds(), ids);
        if (asked) {
            EXPECT_EQ(s.payloads(Sid::SetEmail).value(0), cstring(c.email));
            EXPECT_EQ(lineAtSetEmail, "SID_SETEMAIL Sent!");
        }
        EXPECT_EQ(s.texts().contains("SID_SETEMAIL Sent!"), asked);
    }
}

TEST(NlsLogon, AServerProofThatFailsIsReportedBeforeItsInfoText)
{
    for (const QByteArray& info : {QByteArray(), QByteArray("Try again later")}) {
        SCOPED_TRACE(info.toStdString());
        Session s;
        s.accounts.addAccount("Tester", "secret");
        s.accounts.spoilServerProof = true;
        s.accounts.proofInfo = info;
        s.start({{"Username", "Tester"}, {"Password", "secret"}});
        const StatusLine rejected{ColorRed, "Password rejected by Battle.Net!"};
        // Waits for whichever line comes last, so that the comparison of the tail below does not
        // run too early.
        ASSERT_TRUE(s.waitForStatus(info.isEmpty() ? rejected : StatusLine{ColorRed, QString::fromLatin1(info)}));
        ASSERT_TRUE(s.waitForClose());

        QList<StatusLine> tail = {{ColorRed, "Offline"}, rejected};
        if (!info.isEmpty())
            tail.append({ColorRed, QString::fromLatin1(info)});
        // Only the end of the record matters: "Offline", the rejection, then the server's text if
        // it sent one.
        EXPECT_EQ(s.lines.mid(s.lines.size() - tail.size()), tail);
        const qsizetype problem = s.plugin.events.indexOf("OnProblem(9,M2)");
        ASSERT_GE(problem, 0);
        // The events run the other way round from the lines: the plug-in hears of the problem
        // before the disconnect, while the red text is shown after "Offline".
        EXPECT_LT(problem, s.plugin.events.indexOf("OnDisconnect"));
        EXPECT_FALSE(s.server.packetIds().contains(Sid::EnterChat));
        EXPECT_FALSE(s.bot().Reconnect());
    }
}

// Every refusal of the logon steps: the replies the server gives instead of the real ones,
// the red exit that ends the logon, and the plug-in event before it.
TEST(NlsLogon, EachRefusalEndsTheLogonWithItsText)
{
    // Create leaves the account out, so that the server asks for it to be made. Change sets
    // NewPassword, and Logon does neither.
    enum Profile { Logon, Create, Change };
    struct Case {
        const char* name;
        Profile profile;
        // Each reply is given to the first request with that id; requests not listed are answered
        // by the real accounts. A Create row therefore needs no reply for the logon request that
        // comes first.
        QList<QPair<quint8, QByteArray>> replies;
        QString text;
    };
    const auto create = [](qint32 status) { return QList<QPair<quint8, QByteArray>>{{Sid::AuthAccountCreate, Int32ToBytes(status)}}; };
    // A proof reply has 4 bytes of status and 20 of server proof before any text, so status 15
    // with just 24 bytes ends in an empty red line. The refused upgrade takes two replies, because
    // the logon reply 5 must first make the bot ask for it. The numbers in the "Unexpected" texts
    // are the ids of the packets answered.
    const QList<Case> cases = {
        {"logon reply 2", Logon, {{Sid::AuthAccountLogon, Int32ToBytes(2)}}, "Unexpected 0x53 response!"},
        {"proof reply 15, 24 bytes", Logon, {{Sid::AuthAccountLogonProof, Int32ToBytes(15) + QByteArray(20, '\0')}}, ""},
        {"proof reply 15, info", Logon, {{Sid::AuthAccountLogonProof, Int32ToBytes(15) + QByteArray(20, '\0') + cstring("Account closed")}}, "Account closed"},
        {"create 4", Create, create(4), "Account already exists!"},
        {"create 7", Create, create(7), "Account length is too short!"},
        {"create 8", Create, create(8), "Account contains an illegal character!"},
        {"create 9", Create, create(9), "Account contains an illegal word!"},
        {"create 10", Create, create(10), "Account contains too few alphanumeric characters!"},
        {"create 11", Create, create(11), "Account contains adjacent punctuation characters!"},
        {"create 1", Create, create(1), "Unexpected 0x52 response!"},
        {"change reply 3", Change, {{Sid::AuthAccountChange, Int32ToBytes(3)}}, "Unexpected 0x55 response!"},
        {"change proof reply 1", Change, {{Sid::AuthAccountChangeProof, Int32ToBytes(1)}}, "Unexpected 0x56 response!"},
        {"upgrade refused", Logon, {{Sid::AuthAccountLogon, Int32ToBytes(5)}, {Sid::AuthAccountUpgrade, Int32ToBytes(1)}}, "Upgrade request was rejected!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        if (c.profile != Create)
            s.accounts.addAccount("Tester", "secret");
        for (const auto& [id, payload] : c.replies)
            s.accounts.replyOnce(id, payload);
        s.start({{"Username", "Tester"}, {"Password", "secret"}, {"NewPassword", c.profile == Change ? "other" : ""}});
        ASSERT_TRUE(s.waitForStatus({ColorRed, c.text}));
        EXPECT_FALSE(s.bot().SocketConnected());
        EXPECT_FALSE(s.bot().Reconnect());
        EXPECT_TRUE(s.plugin.named("OnProblem").isEmpty());
        EXPECT_FALSE(s.server.packetIds().contains(Sid::EnterChat));
    }
}

TEST(NlsLogon, AMissingLibraryCannotInitializeNls)
{
    // The library name is set for the whole process, and a failed ASSERT returns early. The
    // destructor puts the name back on every way out, so that later tests can load the library
    // again.
    struct Restore {
        ~Restore() { modBncsUtil::SetLibraryName(QStringLiteral("bncsutil")); }
    } restore;
    modBncsUtil::SetLibraryName(QStringLiteral("bncsutil-not-installed"));
    // The two values cover both requests that need a new NLS state: the logon and the password
    // change.
    for (const char* newPassword : {"", "other"}) {
        SCOPED_TRACE(newPassword);
        Session s;
        s.start({{"Username", "Tester"}, {"Password", "secret"}, {"NewPassword", newPassword}});
        ASSERT_TRUE(s.waitForStatus({ColorRed, "Cannot initialize NLS!"}));
        QStringList expected = {"SID_AUTH_CHECK Response!", "Offline", "Cannot initialize NLS!"};
        // The change request announces itself before the state is made.
        if (*newPassword)
            expected.insert(1, "SID_AUTH_ACCOUNTCHANGE Sent!");
        EXPECT_EQ(s.texts(), expected);
        EXPECT_EQ(s.plugin.named("OnProblem"), QStringList{"OnProblem(8,)"});
        EXPECT_LT(s.plugin.events.indexOf("OnProblem(8,)"), s.plugin.events.indexOf("OnDisconnect"));
        // No request may leave the bot without a key, not even the change request, whose "Sent!"
        // line has already been shown.
        EXPECT_TRUE(s.server.packetIds().isEmpty());
    }
}

// Replies out of turn, short or long: none may crash the bot or make the library read past
// what the server sent.
TEST(NlsLogon, HostileRepliesAreReadSafely)
{
    struct Case {
        const char* name;
        quint8 id;
        QByteArray payload;
        // The line that shows the bot has handled the packet and is still running, whether it
        // gives up or goes on.
        StatusLine shown;
        QStringList problems;
    };
    const StatusLine nlsFailed{ColorRed, "Cannot initialize NLS!"};
    // Missing bytes count as zero. An empty proof reply is thus a status 0 without a valid server
    // proof and is rejected, and an upgrade reply of two bytes is an acceptance with token 0.
    // Bytes beyond the 64 of salt and server key do not stop the logon reply from being answered.
    const QList<Case> cases = {
        // No logon has started, so there is no state to answer with.
        {"create asked for without a state", Sid::AuthAccountLogon, Int32ToBytes(1), nlsFailed, {"OnProblem(8,)"}},
        {"change keys without a state", Sid::AuthAccountChange, Int32ToBytes(0) + QByteArray(7, 'k'), nlsFailed, {"OnProblem(8,)"}},
        {"empty proof reply", Sid::AuthAccountLogonProof, QByteArray(), {ColorRed, "Password rejected by Battle.Net!"}, {"OnProblem(9,M2)"}},
        {"short proof reply", Sid::AuthAccountLogonProof, Int32ToBytes(0) + QByteArray(3, 'p'), {ColorRed, "Password rejected by Battle.Net!"}, {"OnProblem(9,M2)"}},
        {"info without its NUL", Sid::AuthAccountLogonProof, Int32ToBytes(15) + QByteArray(20, 'p') + "closed", {ColorRed, "closed"}, {}},
        {"empty change proof reply", Sid::AuthAccountChangeProof, QByteArray(), {ColorRed, "Change password proof rejected!"}, {"OnProblem(9,Password)"}},
        {"upgrade without its token", Sid::AuthAccountUpgrade, QByteArray(2, '\0'), {ColorWhite, "SID_AUTH_ACCOUNTLOGON Sent!"}, {}},
        {"long logon reply", Sid::AuthAccountLogon, Int32ToBytes(0) + QByteArray(500, 'x'), {ColorWhite, "SID_AUTH_ACCOUNTLOGONPROOF Sent!"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.make({{"Username", "Tester"}, {"Password", "secret"}});
        // The reply that would start a logon is held back, so the row's packet meets a bot that
        // has sent no request.
        s.connect(false);
        // Any value but 0 would do. It lets the upgrade row show that the token was overwritten
        // and had not been 0 all along.
        s.bot().Hash().ServerToken = 77;
        s.server.sendPacket(c.id, c.payload);
        ASSERT_TRUE(s.waitForLine(c.shown));
        EXPECT_EQ(s.plugin.named("OnProblem"), c.problems);
        if (c.id == Sid::AuthAccountUpgrade) {
            EXPECT_EQ(s.bot().Hash().ServerToken, 0);
        }
    }

    // A salt and server key cut short in a real logon are still answered with a proof of
    // full width, which the server refuses.
    Session s;
    s.accounts.addAccount("Tester", "secret");
    // Only 10 of the 64 bytes for salt and server key are sent.
    s.accounts.replyOnce(Sid::AuthAccountLogon, Int32ToBytes(0) + QByteArray(10, 's'));
    s.start({{"Username", "Tester"}, {"Password", "secret"}});
    // The bot's proof rests on the shortened values and the server's check on the real ones, so
    // even the right password fails.
    ASSERT_TRUE(s.waitForStatus({ColorRed, "Password is incorrect!"}));
    EXPECT_EQ(s.payloads(Sid::AuthAccountLogonProof).value(0).size(), 20);
}
