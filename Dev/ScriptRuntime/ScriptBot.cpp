#include "ScriptBot.h"

#include "ScriptLimits.h"

#include <tavrix/ServerText.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

ScriptBot::ScriptBot(tavrix::IBot& bot, ScriptOutput& output)
    : m_bot(bot)
    , m_output(output)
    , m_log(Home() + QStringLiteral("/Logs/") + bot.Profile() + QStringLiteral("-scripts.log"), ScriptLimits().logBytes)
{
}

QString ScriptBot::Home() const
{
    return QDir::cleanPath(QFileInfo(m_bot.file()).absolutePath() + QStringLiteral("/.."));
}

bool ScriptBot::Send(const QString& text)
{
    // Chat sent during the logon would reach the server as a protocol error.
    if (!m_bot.Info().Online) {
        Note(QStringLiteral("not sent, the bot is not in chat: ") + text);
        return false;
    }
    // One chat line per line of the text: a line break inside one would be cut by the server.
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        if (end > start) {
            QByteArray bytes = QStringView(text).mid(start, end - start).toUtf8();
            m_bot.SendText(bytes);
        }
        start = end + 1;
    }
    return true;
}

QVariantMap ScriptBot::Info()
{
    const tavrix::IBotInfo& info = m_bot.Info();
    return {{QStringLiteral("username"), tavrix::ServerText(info.Username)},
            {QStringLiteral("channel"), tavrix::ServerText(info.Channel)},
            {QStringLiteral("product"), QString::fromLatin1(m_bot.Config().Client())},
            {QStringLiteral("flags"), info.Flags},
            {QStringLiteral("online"), info.Online}};
}

QVariantList ScriptBot::Users() const
{
    return m_roster.ToVariant();
}

QString ScriptBot::Profile() const
{
    return m_bot.Profile();
}

QString ScriptBot::Setting(const QString& key)
{
    return tavrix::ServerText(m_bot.ReadSetting(Section, key.toUtf8()));
}

void ScriptBot::SetSetting(const QString& key, const QString& value)
{
    // The bot refuses keys and values that would break the profile's lines, on its status line.
    m_bot.WriteSetting(Section, key.toUtf8(), value.toUtf8());
}

void ScriptBot::Connect()
{
    m_bot.Connect();
}

void ScriptBot::Disconnect()
{
    m_bot.Disconnect();
}

void ScriptBot::Log(const QString& text)
{
    Write(text, ScriptOutput::Kind::Script);
}

void ScriptBot::Note(const QString& text)
{
    Write(text, ScriptOutput::Kind::Note);
}

void ScriptBot::Report(const QString& problem)
{
    if (!m_reports.Allow())
        return;
    const int leftOut = m_reports.TakeLeftOut();
    const QString text = leftOut == 0 ? problem : problem + QStringLiteral(" (and %1 more faults not shown)").arg(leftOut);
    Write(text, ScriptOutput::Kind::Fault);
    ShowStatus(tavrix::ColorRed, text);
}

void ScriptBot::ShowStatus(qint32 color, const QString& text)
{
    m_output.ScriptStatus(color, text);
}

void ScriptBot::Write(const QString& text, ScriptOutput::Kind kind)
{
    QString error;
    m_output.ScriptLine(m_log.Append(text, &error), kind);
    // Said once: a script logging every line would otherwise bury the plug-in's note.
    if (!error.isEmpty() && !m_logFailureShown) {
        m_logFailureShown = true;
        ShowStatus(tavrix::ColorRed, error);
    }
}
