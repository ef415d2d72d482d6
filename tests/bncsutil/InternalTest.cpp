// Known answers for the pieces no C function exposes on its own: the broken
// SHA-1 and the SRP exchange with a chosen client secret.

#include "Nls.h"
#include "XSha1.h"
#include "VectorFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray hex(const auto& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex();
}

} // namespace

// The 100-byte row is the reference's one-block behaviour, which we keep.
TEST(XSha1, EveryVector)
{
    for (const VectorRow& row : readVectors("xsha1.tsv")) {
        SCOPED_TRACE(row["note"].toStdString());
        const QByteArray input = vectorHex(row["input_hex"]);
        ASSERT_EQ(input.size(), row["length"].toInt());
        const auto digest =
            bncs::xsha1(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        EXPECT_EQ(hex(digest), row["digest"]);
    }
}

// Includes the cases whose A or S has a zero top byte, which must stay zero-padded.
TEST(NlsExchange, FixedSecretTranscripts)
{
    QFile file(vectorPath(QStringLiteral("nls_fixed_a.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray cases = root[QStringLiteral("cases")].toArray();
    ASSERT_FALSE(cases.isEmpty());
    for (const QJsonValue& value : cases) {
        const QJsonObject c = value.toObject();
        const auto field = [&c](const char* name) {
            return c[QLatin1String(name)].toString().toLatin1();
        };
        SCOPED_TRACE(field("note").toStdString());
        const QByteArray user = QByteArray::fromHex(field("username_hex"));
        const QByteArray password = QByteArray::fromHex(field("password_hex"));
        const QByteArray secret = QByteArray::fromHex(field("a_hex_bigendian"));
        const QByteArray salt = QByteArray::fromHex(field("salt"));
        const QByteArray B = QByteArray::fromHex(field("B"));

        auto client = bncs::NlsClient::createWithSecret(
            user.toStdString(), password.toStdString(),
            {reinterpret_cast<const uint8_t*>(secret.constData()), size_t(secret.size())});
        ASSERT_TRUE(client);
        EXPECT_EQ(hex(client->publicKey()), field("A"));
        bncs::Bytes32 saltBytes;
        std::memcpy(saltBytes.data(), salt.constData(), 32);
        EXPECT_EQ(hex(client->verifier(saltBytes)), field("v"));

        const auto* b = reinterpret_cast<const uint8_t*>(B.constData());
        const auto* s = reinterpret_cast<const uint8_t*>(salt.constData());
        const auto exchange = client->exchange(b, s);
        EXPECT_EQ(hex(exchange.S), field("S"));
        EXPECT_EQ(hex(exchange.K), field("K"));
        EXPECT_EQ(hex(exchange.M1), field("M1"));
        EXPECT_EQ(hex(exchange.M2), field("M2"));

        const auto M1 = client->proof(b, s);
        ASSERT_TRUE(M1);
        EXPECT_EQ(hex(*M1), field("M1"));
        const QByteArray M2 = QByteArray::fromHex(field("M2"));
        EXPECT_TRUE(client->checkServerProof(reinterpret_cast<const uint8_t*>(M2.constData()),
                                             nullptr, nullptr));
    }
}
