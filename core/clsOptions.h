#pragma once

#include "ProfileFile.h"

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QString>

#include <functional>

// The "Options" section of a profile: its switches and numbers, each read from the file at
// the moment it is used. The object holds nothing but the path.
class clsOptions final : public tavrix::IOptions {
public:
    QString file() const override;
    void setFile(const QString& path) override;

    // Receives the error text of a failed write; without one the failure goes to the log.
    void setWriteErrorReporter(std::function<void(const QString&)> reporter);
    // Asked before every write: a reason to leave the file alone, or empty to write it.
    void setWriteGuard(std::function<QString()> guard);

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

    // The core's own options, beyond the plug-in contract; all off or at their defaults when missing.
    // Chat lines wait in a queue paced by the server's flood rule.
    bool Queue() const;
    // The rule: at most QueueLines units (a unit per 40 bytes begun) in any QueueSeconds.
    qint32 QueueLines() const;
    qint32 QueueSeconds() const;
    // Reconnect after the server closes the connection or a connect fails, with a growing wait.
    bool Reconnect() const;

private:
    bool read(const char* key) const;
    // The whole number of the key, or fallback when it is missing or outside 1 to max.
    qint32 readCount(const char* key, qint32 fallback, qint32 max) const;
    void write(const char* key, bool on);

    ProfileFile m_profile;
};
