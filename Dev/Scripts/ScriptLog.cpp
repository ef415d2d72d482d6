#include "ScriptLog.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

ScriptLog::ScriptLog(const QString& file, const QString& profile)
    : m_file(file)
    , m_profile(profile)
{
}

ScriptLog::~ScriptLog()
{
    delete m_window;
}

QString ScriptLog::Append(const QString& text, Kind kind)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + text;
    Show(line, kind);
    // Opened for each line: a thousand bots must not hold a thousand descriptors for their logs.
    QFile log(m_file);
    if (!QDir().mkpath(QFileInfo(m_file).path()) || !log.open(QIODevice::Append | QIODevice::Text)
        || log.write(line.toUtf8() + '\n') < 0)
        return QStringLiteral("cannot write %1: %2").arg(m_file, log.errorString());
    return QString();
}

void ScriptLog::Show(const QString& line, Kind kind)
{
    // Windows need a widget application; the headless runner has none.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!m_window) {
        if (kind == Kind::Note)
            return;
        m_window = new frmScriptLog(m_profile);
        m_window->show();
    } else if (kind == Kind::Fault && !m_window->isVisible()) {
        m_window->show();
    }
    m_window->AddLine(line);
}
