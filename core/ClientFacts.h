#pragma once
// What the bot needs to know of each client it can log on as, one row per product code: the
// profile's Client setting, the connect-time key checks, the version check, SID_AUTH_CHECK,
// the legacy logon's UDP answer and the first channel join all read it here.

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

    constexpr int keys() const { return cdkeyExLength == 0 ? 1 : 2; }
};

// The first join of the Diablo II clients is flagged 5, every other client's 1.
inline constexpr ClientFacts kClients[] = {
    {"STAR", {"/Binaries/STAR/StarCraft.exe", "/Binaries/STAR/Storm.dll", "/Binaries/STAR/Battle.snp"},
     "/Binaries/Bin/STAR.bin", 13, 0, true, true, 1},
    {"SEXP", {"/Binaries/STAR/StarCraft.exe", "/Binaries/STAR/Storm.dll", "/Binaries/STAR/Battle.snp"},
     "/Binaries/Bin/STAR.bin", 13, 0, false, true, 1},
    {"W2BN", {"/Binaries/W2BN/WarCraft II BNE.exe", "/Binaries/W2BN/Storm.dll", "/Binaries/W2BN/Battle.snp"},
     "/Binaries/Bin/W2BN.bin", 16, 0, true, true, 1},
    {"D2DV", {"/Binaries/D2DV/Game.exe", "/Binaries/D2DV/Bnclient.dll", "/Binaries/D2DV/D2client.dll"},
     nullptr, 16, 0, false, false, 5},
    {"D2XP", {"/Binaries/D2XP/Game.exe", "/Binaries/D2XP/Bnclient.dll", "/Binaries/D2XP/D2client.dll"},
     nullptr, 16, 16, false, false, 5},
    {"WAR3", {"/Binaries/WAR3/War3.exe", "/Binaries/WAR3/Storm.dll", "/Binaries/WAR3/Game.dll"},
     nullptr, 26, 0, false, false, 1},
    {"W3XP", {"/Binaries/WAR3/War3.exe", "/Binaries/WAR3/Storm.dll", "/Binaries/WAR3/Game.dll"},
     nullptr, 26, 26, false, false, 1},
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
