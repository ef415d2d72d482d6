#include "VectorFile.h"
#include "modBncsUtil.h"

using namespace modBncsUtil;

// pw09 and pw10 (quirk) show that only the first 64 bytes count; we keep that,
// since it is what the servers compute.
TEST(PasswordHash, EveryVector)
{
    for (const VectorRow& row : readVectors("passwords.tsv")) {
        SCOPED_TRACE(row["id"].toStdString());
        const QByteArray password = vectorHex(row["password_hex"]);
        EXPECT_EQ(SingleHash(password).toHex(), row["hashPassword"]);
        EXPECT_EQ(DoubleHash(password, vectorU32(row["client_token"]),
                             vectorU32(row["server_token"]))
                      .toHex(),
                  row["doubleHashPassword"]);
    }
}

TEST(PasswordHash, OverwritesWholeBufferAndNoMore)
{
    QByteArray out(24, char(0xA5));
    hashPassword("password", out);
    EXPECT_EQ(out.left(20).toHex(), "ecc80d1d76e758c0b9da8c25ff106aff8e242916");
    EXPECT_EQ(out.mid(20), QByteArray(4, char(0xA5)));
}
