#include "modBotHandling.h"

#include "ClientFacts.h"

#include <QtCore/QFile>

namespace modBotHandling {

bool CheckConfig(const tavrix::IConfig& config, QString& message)
{
    message.clear();
    const QByteArray client = config.Client();
    const QByteArray cdkey = config.Cdkey();
    const QByteArray cdkeyEx = config.CdkeyEx();

    // A code outside the table has no key rule; Client() never reads as one.
    if (const ClientFacts* facts = FindClient(client)) {
        if (cdkey.size() != facts->cdkeyLength) {
            message = QStringLiteral("Cdkey is invalid length for this client!");
            return false;
        }
        if (facts->cdkeyExLength != 0 && cdkeyEx.size() != facts->cdkeyExLength) {
            message = QStringLiteral("CdkeyEx is invalid length for this client!");
            return false;
        }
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

bool ProfileReadable(const QString& file, QString& message)
{
    QFile profile(file);
    if (profile.open(QIODevice::ReadOnly)) {
        message.clear();
        return true;
    }
    message = QStringLiteral("cannot read %1: %2").arg(file, profile.errorString());
    return false;
}

} // namespace modBotHandling
