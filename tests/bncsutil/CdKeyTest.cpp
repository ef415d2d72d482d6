#include "VectorFile.h"
#include "modBncsUtil.h"

using namespace modBncsUtil;

// Rows where we deliberately differ from the reference: it gives non-alphabet
// characters a value (255 / -1) and so accepts junk keys; we reject any key
// with a character outside its alphabet.
static bool rejectedByUs(const QByteArray& id)
{
    return id == "key13" || id == "key21" || id == "key22";
}

TEST(CdKey, EveryVector)
{
    ASSERT_EQ(kd_init(), 1);
    for (const VectorRow& row : readVectors("cdkeys.tsv")) {
        const QByteArray id = row["id"];
        SCOPED_TRACE(id.toStdString());
        const QByteArray key = vectorText(row["key"]);
        const int handle = kd_create(key, row["length"].toInt());
        const bool accepted = row["expect_create"] == "ok" && !rejectedByUs(id);
        if (!accepted) {
            EXPECT_EQ(handle, -1);
            continue;
        }
        ASSERT_GE(handle, 0);
        EXPECT_EQ(kd_isValid(handle), 1);
        EXPECT_EQ(kd_product(handle), vectorU32(row["product"]));
        EXPECT_EQ(kd_val1(handle), vectorU32(row["public"]));
        QByteArray longPrivate;
        if (key.size() == 26) {
            EXPECT_EQ(kd_longVal2(handle, longPrivate), 10);
            EXPECT_EQ(longPrivate.toHex(), row["private10"]);
            EXPECT_EQ(kd_val2(handle), 0u);
        } else {
            EXPECT_EQ(kd_longVal2(handle, longPrivate), 0);
            EXPECT_EQ(kd_val2(handle), vectorU32(row["private"]));
        }
        QByteArray hash;
        EXPECT_EQ(kd_getHash(handle, hash), 0) << "no hash before kd_calculateHash";
        EXPECT_EQ(kd_calculateHash(handle, vectorU32(row["client_token"]),
                                   vectorU32(row["server_token"])),
                  20);
        EXPECT_EQ(kd_getHash(handle, hash), 20);
        EXPECT_EQ(hash.toHex(), row["hash"]);

        EXPECT_EQ(kd_free(handle), 1);
        EXPECT_EQ(kd_isValid(handle), 0);
        EXPECT_EQ(kd_free(handle), 0);
        EXPECT_EQ(kd_calculateHash(handle, 1, 2), 0) << "a freed handle stays dead";
    }
}

TEST(CdKey, HandlesAreIndependentAndNotReused)
{
    const int star = kd_create("2642172381850");
    const int war3 = kd_create("JN2CRKHYPJ9WXV6VDKGPNEWY7B");
    ASSERT_GE(star, 0);
    ASSERT_GE(war3, 0);
    EXPECT_NE(star, war3);
    EXPECT_EQ(kd_product(star), 1u);
    EXPECT_EQ(kd_product(war3), 0x0Eu);
    ASSERT_EQ(kd_free(star), 1);
    const int next = kd_create("2642172381850");
    EXPECT_NE(next, star);
    EXPECT_EQ(kd_isValid(star), 0);
    EXPECT_EQ(kd_product(war3), 0x0Eu);
    kd_free(next);
    kd_free(war3);
}

// The key hash depends on both tokens in their order; a swap must change it.
TEST(CdKey, HashUsesTokensInOrder)
{
    const int handle = kd_create("27FPK9KKFCNDC7T9");
    ASSERT_GE(handle, 0);
    QByteArray forward, swapped;
    kd_calculateHash(handle, 0x12345678, 0x9abcdef0);
    kd_getHash(handle, forward);
    kd_calculateHash(handle, 0x9abcdef0, 0x12345678);
    kd_getHash(handle, swapped);
    EXPECT_NE(forward, swapped);
    kd_free(handle);
}
