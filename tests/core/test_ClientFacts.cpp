// The clients' facts as the protocol documents give them. The logon tests reach the key
// rules, the spawn flag and the game files of every client; the UDP answer and the flags of
// the first join they try on a few, so every row is pinned here.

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
    };
    const Expected expected[] = {
        {"STAR", 13, 0, 1, true, true, 1},
        {"SEXP", 13, 0, 1, false, true, 1},
        {"W2BN", 16, 0, 1, true, true, 1},
        {"D2DV", 16, 0, 1, false, false, 5},
        {"D2XP", 16, 16, 2, false, false, 5},
        {"WAR3", 26, 0, 1, false, false, 1},
        {"W3XP", 26, 26, 2, false, false, 1},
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
