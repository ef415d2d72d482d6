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

// In front of every line: "yyyy-MM-dd hh:mm:ss ".
const QString StampFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss ");

bool EnsureFolder(const QString& path)
{
    return QFileInfo(path).isDir() || QDir().mkdir(path, OwnerFolder);
}

} // namespace

ScriptLog::ScriptLog(const QString& file, qint64 limit)
    : m_file(file)
    , m_limit(limit)
{
}

QString ScriptLog::Append(const QString& text, QString* error)
{
    const QString shown = text.size() <= MaxLine ? text : text.left(MaxLine - 1) + QChar(0x2026);
    const QString line = QDateTime::currentDateTime().toString(StampFormat) + shown;
    const QByteArray bytes = line.toUtf8() + '\n';
    const QFileInfo info(m_file);
    if (info.exists() && info.size() + bytes.size() > m_limit) {
        const QString old = m_file + QStringLiteral(".1");
        QFile::remove(old);
        QFile::rename(m_file, old);
    }
    QFile log(m_file);
    if (!EnsureFolder(info.path()) || !log.open(QIODevice::Append, OwnerFile) || log.write(bytes) < 0)
        *error = QStringLiteral("cannot write %1: %2").arg(m_file, log.errorString());
    else
        error->clear();
    return line;
}

QString ScriptLog::Text(const QString& line)
{
    return line.mid(StampFormat.size());
}
