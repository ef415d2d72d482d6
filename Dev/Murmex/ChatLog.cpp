/*
 * Gathers log lines in memory by day and appends them to one file per day. Append cleans a line
 * and starts a zero-length timer, whose timeout runs Flush. Flush passes each day's bytes to Write
 * and turns the results into at most one WriteFailed; the destructor flushes too.
 */
#include "ChatLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

ChatLog::ChatLog(const QString& folder, const QString& profile, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_profile(profile)
{
    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &ChatLog::Flush);
}

ChatLog::~ChatLog() { Flush(); }

QString ChatLog::FilePath(const QDate& day) const
{
    return m_folder + QLatin1Char('/') + m_profile + QLatin1Char('-') + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

void ChatLog::Append(const QDate& day, const QString& line)
{
    if (m_pending.empty() || m_pending.back().first != day)
        m_pending.emplace_back(day, QByteArray());
    // Control characters would act on a terminal that shows the log: they are written as U+FFFD.
    QString text = line;
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    m_pending.back().second += text.toUtf8() + '\n';
    m_flush.start();
}

void ChatLog::Flush()
{
    m_flush.stop();
    QString error;
    // The queue is emptied before the first write, so a batch that fails is not tried again.
    for (const auto& [day, bytes] : std::exchange(m_pending, {})) {
        if (const QString failed = Write(day, bytes); !failed.isEmpty())
            error = failed;
    }
    // Flushes that fail, fail, work and fail signal on the first and the fourth.
    if (!error.isEmpty() && !m_failing)
        emit WriteFailed(error);
    m_failing = !error.isEmpty();
}

QString ChatLog::Write(const QDate& day, const QByteArray& bytes) const
{
    constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QDir folder(m_folder);
    if (!folder.exists() && !QDir().mkdir(m_folder, OwnerOnly | QFile::ExeOwner))
        return QStringLiteral("cannot make the folder %1").arg(m_folder);
    QFile file(FilePath(day));
    // QFile buffers what it is given: flushing here brings out an error such as a full disk while
    // it can still be returned.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, OwnerOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
    return {};
}
