#include "ScriptLog.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

ScriptLog::ScriptLog(const QString& file)
    : m_file(file)
{
}

QString ScriptLog::Append(const QString& text, QString* error)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + text;
    QFile log(m_file);
    if (!QDir().mkpath(QFileInfo(m_file).path()) || !log.open(QIODevice::Append | QIODevice::Text)
        || log.write(line.toUtf8() + '\n') < 0)
        *error = QStringLiteral("cannot write %1: %2").arg(m_file, log.errorString());
    else
        error->clear();
    return line;
}
