#pragma once
// What a script's bot object reaches: the bot it runs for, its settings, its log and the
// plug-in's note on the bot. ScriptRuntime calls it; ScriptBot serves it from the contract's IBot.

#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // Sends one line as the bot's chat; false when the bot is not in chat.
    virtual bool Send(const QString& text) = 0;
    // { username, channel, product, flags, online }
    virtual QVariantMap Info() = 0;
    // The channel's members, each { name, ping, flags, product }.
    virtual QVariantList Users() const = 0;
    virtual QString Profile() const = 0;
    // A key of the profile's section "Scripts".
    virtual QString Setting(const QString& key) = 0;
    virtual void SetSetting(const QString& key, const QString& value) = 0;
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // A line of the script's log.
    virtual void Log(const QString& text) = 0;
    // A fault of the script: to the log and the plug-in's note on the bot.
    virtual void Report(const QString& problem) = 0;
};
