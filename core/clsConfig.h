#pragma once

#include "ProfileFile.h"

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QString>

#include <functional>

// The "Login" section of a profile. Every property reads or writes the file at the moment
// it is used, so the object holds nothing but the path (a bot of hundreds keeps one each).
class clsConfig final : public tavrix::IConfig {
public:
    QString file() const override;
    void setFile(const QString& path) override;

    // Receives the error text of a failed write; without one the failure goes to the log.
    void setWriteErrorReporter(std::function<void(const QString&)> reporter);
    // Asked before every write: a reason to leave the file alone, or empty to write it.
    void setWriteGuard(std::function<QString()> guard);

    QByteArray Username() const override;
    void setUsername(const QByteArray& value) override;
    QByteArray Password() const override;
    void setPassword(const QByteArray& value) override;
    QByteArray NewPassword() const override;
    void setNewPassword(const QByteArray& value) override;
    QByteArray Email() const override;
    void setEmail(const QByteArray& value) override;
    QByteArray NewEmail() const override;
    void setNewEmail(const QByteArray& value) override;
    QByteArray Server() const override;
    void setServer(const QByteArray& value) override;
    QByteArray Cdkey() const override;
    void setCdkey(const QByteArray& value) override;
    QByteArray CdkeyEx() const override;
    void setCdkeyEx(const QByteArray& value) override;
    QByteArray Client() const override;
    void setClient(const QByteArray& value) override;
    QByteArray Channel() const override;
    void setChannel(const QByteArray& value) override;
    QByteArray Proxy() const override;
    void setProxy(const QByteArray& value) override;
    qint16 SocksVer() const override;
    void setSocksVer(qint16 value) override;
    QByteArray Verbyte() const override;
    void setVerbyte(const QByteArray& value) override;

    // After the server accepted a password change: the new password (lower case) becomes the
    // password and the NewPassword line goes. Without a new password the bot asked for no
    // change, so a server's unasked "changed" leaves the profile as it is.
    void adoptNewPassword();

private:
    QByteArray read(const char* key) const;
    void write(const char* key, const std::optional<QByteArray>& value);

    ProfileFile m_profile;
};
