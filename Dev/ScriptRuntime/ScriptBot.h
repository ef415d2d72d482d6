#pragma once
// The bot as its script sees it, served from the contract: chat goes out through SendText,
// settings through the bot's accessors in section "Scripts", lines to the script log and on to
// the host's output, faults to the log and the host's note on the bot.

#include "ChannelRoster.h"
#include "ReportThrottle.h"
#include "ScriptHost.h"
#include "ScriptLog.h"
#include "ScriptOutput.h"

#include <tavrix/TavrixPlugin.h>

class ScriptBot final : public ScriptHost {
public:
    // The profile's section the scripts' settings live in.
    static constexpr const char* Section = "Scripts";

    ScriptBot(tavrix::IBot& bot, ScriptOutput& output);

    bool Send(const QString& text) override;
    QVariantMap Info() override;
    QVariantList Users() const override;
    QString Profile() const override;
    QString Setting(const QString& key) override;
    void SetSetting(const QString& key, const QString& value) override;
    void Connect() override;
    void Disconnect() override;
    void Log(const QString& text) override;
    void Report(const QString& problem) override;

    // A line of the runtime's own in the script log.
    void Note(const QString& text);
    // A note of the runtime's own on the bot.
    void ShowStatus(qint32 color, const QString& text);
    // HOME, the folder above the profile's.
    QString Home() const;

    ChannelRoster& Roster() { return m_roster; }
    ScriptLog& LogFile() { return m_log; }

private:
    void Write(const QString& text, ScriptOutput::Kind kind);

    tavrix::IBot& m_bot;
    ScriptOutput& m_output;
    ChannelRoster m_roster;
    ScriptLog m_log;
    ReportThrottle m_reports;
    bool m_logFailureShown = false;
};
