#include "modBotHandling.h"

namespace modBotHandling {

bool CheckConfig(const tavrix::IConfig& config, QString& message)
{
    message.clear();
    const QByteArray client = config.Client();
    const QByteArray cdkey = config.Cdkey();
    const QByteArray cdkeyEx = config.CdkeyEx();

    // Key lengths per product; 0 means the product has no rule for that key. Client()
    // already maps an unknown code to "D2DV", so the table is complete.
    struct KeyRule {
        const char* client;
        qsizetype cdkey;
        qsizetype cdkeyEx;
    };
    static constexpr KeyRule kRules[] = {
        {"STAR", 13, 0}, {"SEXP", 13, 0}, {"W2BN", 16, 0}, {"D2DV", 16, 0},
        {"D2XP", 16, 16}, {"WAR3", 26, 0}, {"W3XP", 26, 26},
    };
    for (const KeyRule& rule : kRules) {
        if (client != rule.client)
            continue;
        if (cdkey.size() != rule.cdkey) {
            message = QStringLiteral("Cdkey is invalid length for this client!");
            return false;
        }
        if (rule.cdkeyEx != 0 && cdkeyEx.size() != rule.cdkeyEx) {
            message = QStringLiteral("CdkeyEx is invalid length for this client!");
            return false;
        }
        break;
    }

    const qsizetype username = config.Username().size();
    if (username == 0 || username > 15) {
        message = QStringLiteral("Username is null or too long!");
        return false;
    }
    if (config.Password().isEmpty()) {
        message = QStringLiteral("Password is null, please enter a password for this account!");
        return false;
    }
    if (config.Server().isEmpty()) {
        message = QStringLiteral("Server is null, please enter a server to connect to!");
        return false;
    }
    return true;
}

} // namespace modBotHandling
