#pragma once
// What the bot needs to know of each client it can log on as, one row per product code: the
// profile's Client setting, the connect-time key checks, the version check, SID_AUTH_CHECK,
// the legacy logon's UDP answer, the first channel join and the profile form all read it here.

#include <QtCore/QByteArrayView>
#include <QtCore/QtGlobal>

#include <array>

struct ClientFacts {
    const char* client;                   // product code, as the profile's Client setting reads
    std::array<const char*, 3> hashFiles; // version-check files 1 to 3, below the program's folder
    const char* videoBinFile;             // video bin of the lockdown check, below the program's folder; nullptr: none
    qsizetype cdkeyLength;                // characters of Cdkey
    qsizetype cdkeyExLength;              // characters of CdkeyEx; 0: the client logs on with Cdkey alone
    bool spawn;                           // may log on spawned when the Spawned option is set
    bool udp;                             // answers the server's UDP test when the Udp option is set
    qint32 voidJoinFlags;                 // SID_JOINCHANNEL flags when the profile names no channel
    const char* game;                     // the game's name, as the profile form lists the client
    const char* verbyte;                  // version byte of the game's last patch, as Verbyte holds it
    // Product values the key decoder gives for the client's Cdkey and CdkeyEx (a game with one
    // value names it twice; {0, 0}: no CdkeyEx).
    std::array<quint32, 2> cdkeyProducts;
    std::array<quint32, 2> cdkeyExProducts;

    constexpr int keys() const { return cdkeyExLength == 0 ? 1 : 2; }
};

// The first join of the Diablo II clients is flagged 5, every other client's 1. The key
// products are those the protocol documents list: StarCraft keys serve both StarCraft clients,
// and an expansion logs on with the original game's key beside its own.
inline constexpr ClientFacts kClients[] = {
    {"STAR", {"/Binaries/STAR/StarCraft.exe", "/Binaries/STAR/Storm.dll", "/Binaries/STAR/Battle.snp"},
     "/Binaries/Bin/STAR.bin", 13, 0, true, true, 1, "StarCraft", "D3", {0x01, 0x02}, {}},
    {"SEXP", {"/Binaries/STAR/StarCraft.exe", "/Binaries/STAR/Storm.dll", "/Binaries/STAR/Battle.snp"},
     "/Binaries/Bin/STAR.bin", 13, 0, false, true, 1, "StarCraft: Brood War", "D3", {0x01, 0x02}, {}},
    {"W2BN", {"/Binaries/W2BN/WarCraft II BNE.exe", "/Binaries/W2BN/Storm.dll", "/Binaries/W2BN/Battle.snp"},
     "/Binaries/Bin/W2BN.bin", 16, 0, true, true, 1, "WarCraft II: Battle.net Edition", "4F", {0x04, 0x04}, {}},
    {"D2DV", {"/Binaries/D2DV/Game.exe", "/Binaries/D2DV/Bnclient.dll", "/Binaries/D2DV/D2client.dll"},
     nullptr, 16, 0, false, false, 5, "Diablo II", "0E", {0x06, 0x07}, {}},
    {"D2XP", {"/Binaries/D2XP/Game.exe", "/Binaries/D2XP/Bnclient.dll", "/Binaries/D2XP/D2client.dll"},
     nullptr, 16, 16, false, false, 5, "Diablo II: Lord of Destruction", "0E", {0x06, 0x07}, {0x0A, 0x0C}},
    {"WAR3", {"/Binaries/WAR3/War3.exe", "/Binaries/WAR3/Storm.dll", "/Binaries/WAR3/Game.dll"},
     nullptr, 26, 0, false, false, 1, "WarCraft III: Reign of Chaos", "1C", {0x0E, 0x0F}, {}},
    {"W3XP", {"/Binaries/WAR3/War3.exe", "/Binaries/WAR3/Storm.dll", "/Binaries/WAR3/Game.dll"},
     nullptr, 26, 26, false, false, 1, "WarCraft III: The Frozen Throne", "1C", {0x0E, 0x0F}, {0x12, 0x13}},
};

// The client the Client setting reads as for any code outside the table.
inline constexpr const char* kDefaultClient = "D2DV";

// The row of a product code (case counts), or nullptr for a code outside the table.
inline const ClientFacts* FindClient(QByteArrayView code)
{
    for (const ClientFacts& facts : kClients) {
        if (code == QByteArrayView(facts.client))
            return &facts;
    }
    return nullptr;
}

// The row of the client a profile logs on as: a code outside the table is the default client,
// just as the Client setting reads it.
inline const ClientFacts& ClientOrDefault(QByteArrayView code)
{
    const ClientFacts* facts = FindClient(code);
    return facts ? *facts : *FindClient(kDefaultClient);
}
