// The clients' facts as the protocol documents give them. The logon tests reach the key
// rules, the spawn flag and the game files of every client; the UDP answer, the flags of the
// first join, the version byte and the key products are tried on a few, so every row is pinned here.

#include "ClientFacts.h"

#include <gtest/gtest.h>

TEST(ClientFacts, EachClientAsDocumented)
{
    struct Expected {
        const char* client;
        qsizetype cdkeyLength;
        qsizetype cdkeyExLength;
        int keys;
        bool spawn;
        bool udp;
        qint32 voidJoinFlags;
        const char* verbyte;
        std::array<quint32, 2> cdkeyProducts;
        std::array<quint32, 2> cdkeyExProducts;
    };
    const Expected expected[] = {
        {"STAR", 13, 0, 1, true, true, 1, "D3", {0x01, 0x02}, {}},
        {"SEXP", 13, 0, 1, false, true, 1, "D3", {0x01, 0x02}, {}},
        {"W2BN", 16, 0, 1, true, true, 1, "4F", {0x04, 0x04}, {}},
        {"D2DV", 16, 0, 1, false, false, 5, "0E", {0x06, 0x07}, {}},
        {"D2XP", 16, 16, 2, false, false, 5, "0E", {0x06, 0x07}, {0x0A, 0x0C}},
        {"WAR3", 26, 0, 1, false, false, 1, "1C", {0x0E, 0x0F}, {}},
        {"W3XP", 26, 26, 2, false, false, 1, "1C", {0x0E, 0x0F}, {0x12, 0x13}},
    };
    ASSERT_EQ(std::size(kClients), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.client);
        const ClientFacts* facts = FindClient(e.client);
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(facts->cdkeyLength, e.cdkeyLength);
        EXPECT_EQ(facts->cdkeyExLength, e.cdkeyExLength);
        EXPECT_EQ(facts->keys(), e.keys);
        EXPECT_EQ(facts->spawn, e.spawn);
        EXPECT_EQ(facts->udp, e.udp);
        EXPECT_EQ(facts->voidJoinFlags, e.voidJoinFlags);
        EXPECT_STREQ(facts->verbyte, e.verbyte);
        EXPECT_EQ(facts->cdkeyProducts, e.cdkeyProducts);
        EXPECT_EQ(facts->cdkeyExProducts, e.cdkeyExProducts);
    }
}

TEST(ClientFacts, OnlyTheExactCodeIsFoundAndAnyOtherLogsOnAsD2DV)
{
    for (const char* code : {"star", "STAR ", "JSTR", ""}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FindClient(code), nullptr);
        EXPECT_STREQ(ClientOrDefault(code).client, "D2DV");
    }
    EXPECT_STREQ(ClientOrDefault("W3XP").client, "W3XP");
}
