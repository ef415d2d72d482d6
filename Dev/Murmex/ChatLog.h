#pragma once
// A chat window's log: every shown line with its time stamp, as plain UTF-8, appended to
// FOLDER/PROFILE-YYYY-MM-DD.log, a new file each day; the folder is made 0700 and each file
// 0600. Lines are written together once the event loop's pass is done, each file opened only
// for that: a thousand windows hold no descriptors, and a burst of lines costs one write.

#include <QtCore/QDate>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <vector>

class ChatLog final : public QObject {
    Q_OBJECT

public:
    ChatLog(const QString& folder, const QString& profile, QObject* parent = nullptr);
    // Writes what still waits.
    ~ChatLog() override;

    // Queues one line for the file of its day.
    void Append(const QDate& day, const QString& line);
    // Writes every queued line now; lines that cannot be written are dropped.
    void Flush();
    QString FilePath(const QDate& day) const;

signals:
    // A write failed after the last one that worked (or the first did): once per spell of failures.
    void WriteFailed(const QString& error);

private:
    // The error of writing bytes to the day's file, empty when they were written.
    QString Write(const QDate& day, const QByteArray& bytes) const;

    QString m_folder;
    QString m_profile;
    // Queued text by day, in order; two days meet only around midnight.
    std::vector<std::pair<QDate, QByteArray>> m_pending;
    QTimer m_flush;
    bool m_failing = false;
};
