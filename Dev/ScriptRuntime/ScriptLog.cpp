#include "ScriptLog.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

// Chat and what scripts write of it are private, like the profiles: a folder and files made
// here are open to their owner only; existing ones keep their rights.
constexpr QFileDevice::Permissions OwnerFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool EnsureFolder(const QString& path)
{
    return QFileInfo(path).isDir() || QDir().mkdir(path, OwnerFolder);
}

} // namespace

ScriptLog::ScriptLog(const QString& file)
    : m_file(file)
{
}

QString ScriptLog::Append(const QString& text, QString* error)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + text;
    QFile log(m_file);
    if (!EnsureFolder(QFileInfo(m_file).path()) || !log.open(QIODevice::Append | QIODevice::Text, OwnerFile)
        || log.write(line.toUtf8() + '\n') < 0)
        *error = QStringLiteral("cannot write %1: %2").arg(m_file, log.errorString());
    else
        error->clear();
    return line;
}
