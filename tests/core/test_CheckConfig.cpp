/*
 * Writes one row of login settings at a time into bot.ini, runs CheckConfig on it through
 * clsConfig, and compares the verdict, the message and the file afterwards. The rows fix which
 * failure is reported when several settings are wrong, so reordering the checks in CheckConfig
 * breaks them. A row's name labels its test and its failure output.
 */
#include "CaseName.h"
#include "SettingsTestSupport.h"

#include "clsConfig.h"
#include "modBotHandling.h"

namespace {

struct CheckCase {
    const char* name;
    QByteArray client, cdkey, cdkeyEx, username, password, server;
    QString message; // empty: the check passes
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of CheckCase;
// otherwise a failure prints the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// What counts is the length; the letters are filler.
const QByteArray k13(13, 'A'), k16(16, 'B'), k26(26, 'C');
const QString kCdkey = "Cdkey is invalid length for this client!";
const QString kCdkeyEx = "CdkeyEx is invalid length for this client!";
const QString kUsername = "Username is null or too long!";
const QString kPassword = "Password is null, please enter a password for this account!";
const QString kServer = "Server is null, please enter a server to connect to!";

class CheckConfigCases : public SettingsTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckConfigCases, ReportsTheFirstFailingSetting)
{
    const CheckCase& c = GetParam();
    clsConfig config;
    // The path is set before the row is written, so the settings have to be read from the file
    // later than this call.
    config.setFile(path("bot.ini"));
    writeRaw("bot.ini", "[Login]\r\nClient=" + c.client + "\r\nCdkey=" + c.cdkey + "\r\nCdkeyEx=" + c.cdkeyEx
                            + "\r\nUsername=" + c.username + "\r\nPassword=" + c.password + "\r\nServer=" + c.server + "\r\n");
    const QByteArray before = readRaw("bot.ini");

    // Stale text proves that a passing check empties the message instead of leaving it untouched.
    QString message = "left over";
    EXPECT_EQ(modBotHandling::CheckConfig(config, message), c.message.isEmpty());
    EXPECT_EQ(message, c.message);
    // Checking must not write to the profile, not even to normalise a value such as the lower-case
    // "war3".
    EXPECT_EQ(readRaw("bot.ini"), before);
}

// Lengths are compared as typed: "AAAA-BBBB-CCCC-DDDD" has 16 letters but 19 characters, so D2DV
// refuses it. With everything empty the client counts as D2DV, and the key of length 0 is reported
// before the empty name, password and server.
INSTANTIATE_TEST_SUITE_P(Connect, CheckConfigCases, ::testing::Values(
    CheckCase{"STAR with 13 and no expansion key", "STAR", k13, "", "bob", "pw", "host", ""},
    CheckCase{"SEXP wants 13", "SEXP", k16, "", "bob", "pw", "host", kCdkey},
    CheckCase{"W2BN wants 16", "W2BN", k13, "", "bob", "pw", "host", kCdkey},
    CheckCase{"D2DV ignores CdkeyEx", "D2DV", k16, "x", "bob", "pw", "host", ""},
    CheckCase{"D2XP 16 and 16", "D2XP", k16, k16, "bob", "pw", "host", ""},
    CheckCase{"D2XP with a 15-character CdkeyEx", "D2XP", k16, QByteArray(15, 'E'), "bob", "pw", "host", kCdkeyEx},
    CheckCase{"WAR3 26", "war3", k26, "", "bob", "pw", "host", ""},
    CheckCase{"W3XP 26 and 26", "W3XP", k26, k26, "bob", "pw", "host", ""},
    CheckCase{"W3XP 24 then 26 reports Cdkey", "W3XP", QByteArray(24, 'C'), k26, "bob", "pw", "host", kCdkey},
    CheckCase{"W3XP both wrong reports Cdkey", "W3XP", QByteArray(24, 'C'), QByteArray(25, 'C'), "bob", "pw", "host", kCdkey},
    CheckCase{"unknown product is D2DV and passes with 16", "xyz", k16, "", "bob", "pw", "host", ""},
    CheckCase{"unknown product is D2DV and fails with 13", "xyz", k13, "", "bob", "pw", "host", kCdkey},
    CheckCase{"separators count", "D2DV", "AAAA-BBBB-CCCC-DDDD", "", "bob", "pw", "host", kCdkey},
    CheckCase{"15-character name passes", "STAR", k13, "", QByteArray(15, 'n'), "pw", "host", ""},
    CheckCase{"16-character name fails", "STAR", k13, "", QByteArray(16, 'n'), "pw", "host", kUsername},
    CheckCase{"empty name fails", "STAR", k13, "", "", "pw", "host", kUsername},
    CheckCase{"key before password", "STAR", k16, "", "bob", "", "host", kCdkey},
    CheckCase{"empty password", "STAR", k13, "", "bob", "", "host", kPassword},
    CheckCase{"empty server", "STAR", k13, "", "bob", "pw", "", kServer},
    CheckCase{"everything empty", "", "", "", "", "", "", kCdkey}),
    NamedCase());

} // namespace
