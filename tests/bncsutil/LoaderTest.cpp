#include "modBncsUtil.h"

#include <gtest/gtest.h>

using namespace modBncsUtil;

// Without the library every call gives its failure value, never a crash, and the
// library is found again once its name is back.
TEST(Loader, MissingLibraryGivesFailureValues)
{
    ASSERT_TRUE(LibraryLoaded());
    SetLibraryName(QStringLiteral("tavrix_no_such_library"));
    EXPECT_FALSE(LibraryLoaded());

    EXPECT_EQ(kd_init(), 0);
    EXPECT_EQ(kd_create("2642172381850"), -1);
    EXPECT_EQ(kd_calculateHash(0, 1, 2), 0);
    QByteArray hash("keep");
    EXPECT_EQ(kd_getHash(0, hash), 0);
    EXPECT_EQ(extractMPQNumber("IX86ver1.mpq"), -1);
    quint32 checksum = 7;
    EXPECT_FALSE(VersionCheck("A=1 B=2 C=3 1 A=A+S", {}, 0, checksum));
    EXPECT_EQ(checksum, 7u);
    QByteArray text;
    EXPECT_EQ(ExeInfo(QStringLiteral("/bin/sh"), text, 1), 0u);
    EXPECT_EQ(SingleHash("password"), QByteArray(20, '\0'));
    EXPECT_EQ(DoubleHash("password", 1, 2), QByteArray(20, '\0'));
    EXPECT_EQ(nls_init("user", "pass"), nullptr);
    int notAState = 0;
    NlsHandle foreign = reinterpret_cast<NlsHandle>(&notAState);
    QByteArray buffer(84, 'x');
    nls_get_A(foreign, buffer);
    EXPECT_EQ(buffer, QByteArray(84, 'x'));
    EXPECT_FALSE(nls_check_M2(foreign, QByteArray(20, 0), QByteArray(32, 0), QByteArray(32, 0)));
    EXPECT_EQ(nls_account_create(foreign, buffer), 0u);
    EXPECT_EQ(nls_account_change_proof(foreign, buffer, "new", QByteArray(32, 0),
                                       QByteArray(32, 0)),
              nullptr);

    SetLibraryName(QStringLiteral("bncsutil"));
    EXPECT_TRUE(LibraryLoaded());
    EXPECT_EQ(kd_init(), 1);
}

// The project ships no CheckRevision library, so the lockdown check always fails.
TEST(Loader, CheckRevisionExIsAbsent)
{
    quint32 version = 0, checksum = 0;
    QByteArray info(256, '\0');
    EXPECT_NE(CheckRevisionEx(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                              "A=1 B=2 C=3 1 A=A+S", version, checksum, info,
                              QStringLiteral("lockdown-IX86-00.dll"), QString()),
              1);
    EXPECT_EQ(info, QByteArray(256, '\0'));
}
