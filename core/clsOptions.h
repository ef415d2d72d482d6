#pragma once

#include "ProfileFile.h"

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QString>

#include <functional>

// The "Options" section of a profile: seven on/off switches, each read from the file at the
// moment it is used. The object holds nothing but the path.
class clsOptions final : public tavrix::IOptions {
public:
    QString file() const override;
    void setFile(const QString& path) override;

    // Receives the error text of a failed write; without one the failure goes to the log.
    void setWriteErrorReporter(std::function<void(const QString&)> reporter);

    bool Udp() const override;
    void setUdp(bool on) override;
    bool Caching() const override;
    void setCaching(bool on) override;
    bool Spawned() const override;
    void setSpawned(bool on) override;
    bool Proxied() const override;
    void setProxied(bool on) override;
    bool SendPing() const override;
    void setSendPing(bool on) override;
    bool ReplyPing() const override;
    void setReplyPing(bool on) override;
    bool ResetPassword() const override;
    void setResetPassword(bool on) override;

private:
    bool read(const char* key) const;
    void write(const char* key, bool on);

    ProfileFile m_profile;
};
