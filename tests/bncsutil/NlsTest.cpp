#include "NlsServer.h"
#include "VectorFile.h"
#include "modBncsUtil.h"

#include <QRandomGenerator>

using namespace modBncsUtil;

namespace {

struct Logon
{
    bool serverAccepted = false;
    bool clientAccepted = false;
};

// One logon of `client` against a server holding salt and verifier for `user`.
// Output buffers start full of 0xA5 so that an unpadded value cannot pass.
Logon logOn(NlsHandle client, const QByteArray& user, const QByteArray& salt,
            const QByteArray& verifier, NlsServer& server)
{
    QByteArray A(32, char(0xA5));
    nls_get_A(client, A);
    const QByteArray B = server.Begin(user, salt, verifier, A);
    QByteArray M1(20, char(0xA5));
    nls_get_M1(client, M1, B, salt);
    Logon result;
    result.serverAccepted = server.CheckM1(M1);
    if (result.serverAccepted)
        result.clientAccepted = nls_check_M2(client, server.M2(), B, salt);
    return result;
}

QByteArray randomBytes(int count, QRandomGenerator& random)
{
    QByteArray out(count, '\0');
    for (char& c : out)
        c = char(random.bounded(256));
    return out;
}

QByteArray randomText(int maxLength, QRandomGenerator& random)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-[].";
    QByteArray out;
    for (int i = random.bounded(1, maxLength + 1); i > 0; --i)
        out += kChars[random.bounded(int(sizeof kChars - 1))];
    return out;
}

} // namespace

// The test plays the server with the fixed secret b of each row.  The account
// creation payload carries the name as the caller spelled it; the reference
// upper-cases it there (a quirk the servers then keep as the account's spelling).
TEST(Nls, ProtocolVectors)
{
    for (const VectorRow& row : readVectors("nls_protocol.tsv")) {
        SCOPED_TRACE(row["id"].toStdString());
        const QByteArray user = vectorHex(row["username_hex"]);
        const QByteArray password = vectorHex(row["password_hex"]);
        const QByteArray newPassword = vectorHex(row["new_password_hex"]);
        const QByteArray salt = QByteArray::fromHex(row["salt"]);
        const QByteArray verifier = NlsServer::Verifier(salt, user, password);
        ASSERT_EQ(verifier.toHex(), row["v"]);

        NlsServer server(QByteArray::fromHex(row["b_hex_bigendian"]));
        NlsHandle client = nls_init(user, password);
        ASSERT_NE(client, nullptr);
        const Logon logon = logOn(client, user, salt, verifier, server);
        EXPECT_EQ(server.B().toHex(), row["B"]);
        EXPECT_TRUE(logon.serverAccepted);
        EXPECT_TRUE(logon.clientAccepted);
        QByteArray forged = server.M2();
        forged[7] = char(forged[7] ^ 1);
        EXPECT_FALSE(nls_check_M2(client, forged, server.B(), salt));

        NlsHandle wrong = nls_init(user, password + "x");
        NlsServer other(QByteArray::fromHex(row["b_hex_bigendian"]));
        EXPECT_FALSE(logOn(wrong, user, salt, verifier, other).serverAccepted);
        nls_free(wrong);

        QByteArray payload(user.size() + 65, char(0xA5));
        ASSERT_EQ(nls_account_create(client, payload), quint32(user.size() + 65));
        const auto account = NlsServer::ParseAccountCreate(payload);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->username, user);
        EXPECT_EQ(account->verifier, NlsServer::Verifier(account->salt, user, password));
        QByteArray tooShort(user.size() + 64, '\0');
        EXPECT_EQ(nls_account_create(client, tooShort), 0u);

        // Password change: the proof carries the old password's M1 for this
        // exchange, and the old handle still checks the server's answer.
        NlsServer changeServer;
        NlsHandle fresh = nls_init(user, password);
        QByteArray A(32, '\0');
        nls_get_A(fresh, A);
        const QByteArray B = changeServer.Begin(user, salt, verifier, A);
        QByteArray proofBytes(84, char(0xA5));
        NlsHandle changed = nls_account_change_proof(fresh, proofBytes, newPassword, B, salt);
        ASSERT_NE(changed, nullptr);
        const auto proof = NlsServer::ParseChangeProof(proofBytes);
        ASSERT_TRUE(proof);
        EXPECT_TRUE(changeServer.CheckM1(proof->oldM1));
        EXPECT_TRUE(nls_check_M2(fresh, changeServer.M2(), B, salt));
        EXPECT_EQ(proof->newVerifier, NlsServer::Verifier(proof->newSalt, user, newPassword));
        NlsServer newServer;
        const Logon after = logOn(changed, user, proof->newSalt, proof->newVerifier, newServer);
        EXPECT_TRUE(after.serverAccepted && after.clientAccepted);

        nls_free(changed);
        nls_free(fresh);
        nls_free(client);
    }
}

// One 32-byte value in 256 has a zero top byte; a library that writes only the
// significant bytes leaves 0xA5 there and the logon fails.  Hundreds of runs
// with random names, passwords and salts make such a fault show.
TEST(Nls, ManyCreationsAndLogonsWithDirtyBuffers)
{
    QRandomGenerator random(20240611);
    for (int i = 0; i < 400; ++i) {
        const QByteArray user = randomText(15, random);
        const QByteArray password = randomText(20, random);
        NlsHandle client = nls_init(user, password);
        ASSERT_NE(client, nullptr);

        QByteArray payload(user.size() + 65, char(0xA5));
        ASSERT_EQ(nls_account_create(client, payload), quint32(user.size() + 65));
        const auto account = NlsServer::ParseAccountCreate(payload);
        ASSERT_TRUE(account);
        ASSERT_EQ(account->verifier, NlsServer::Verifier(account->salt, user, password))
            << "creation " << i;

        NlsServer server;
        const QByteArray salt = (i % 2) ? account->salt : randomBytes(32, random);
        const Logon logon =
            logOn(client, user, salt, NlsServer::Verifier(salt, user, password), server);
        ASSERT_TRUE(logon.serverAccepted) << "logon " << i;
        ASSERT_TRUE(logon.clientAccepted) << "logon " << i;
        nls_free(client);
    }
}

TEST(Nls, NameAndPasswordAreCaseInsensitiveOnlyForAscii)
{
    const QByteArray salt(32, '\x11');
    struct Case
    {
        QByteArray storedUser, storedPassword, user, password;
        bool accepted;
    };
    const Case cases[] = {
        {"TestUser", "Secret", "testuser", "SECRET", true},
        {"\xc3\x9cser", "p\xc3\xa4ss", "\xc3\x9cSER", "P\xc3\xa4SS", true},
        {"\xc3\x9cser", "p\xc3\xa4ss", "\xc3\xbcser", "p\xc3\xa4ss", false}, // no UTF-8 folding
        {"TestUser", "Secret", "TestUser", "Secret ", false},
    };
    for (const Case& c : cases) {
        NlsServer server;
        NlsHandle client = nls_init(c.user, c.password);
        const Logon logon = logOn(client, c.storedUser, salt,
                                  NlsServer::Verifier(salt, c.storedUser, c.storedPassword), server);
        EXPECT_EQ(logon.serverAccepted && logon.clientAccepted, c.accepted) << c.user.toStdString();
        nls_free(client);
    }
}

TEST(Nls, SecretIsFreshPerState)
{
    QByteArray first(32, '\0'), second(32, '\0');
    NlsHandle a = nls_init("user", "pass");
    NlsHandle b = nls_init("user", "pass");
    nls_get_A(a, first);
    nls_get_A(b, second);
    EXPECT_NE(first, second);
    nls_free(a);
    nls_free(b);
}
