#pragma once
// One bot's script log, HOME/Logs/PROFILE-scripts.log: time-stamped lines of the script and of
// the runtime. The file is opened for each line, so a thousand bots hold no descriptors. A file
// that would grow past its limit moves to PROFILE-scripts.log.1, replacing the one there, so a
// script that logs in a loop fills at most twice the limit.

#include <QtCore/QString>

class ScriptLog {
public:
    // A longer line is cut: one line must not fill the log by itself.
    static constexpr qsizetype MaxLine = 4000;

    ScriptLog(const QString& file, qint64 limit);

    // Appends the line with its time stamp; returns what was written, or the file's error in
    // *error (empty when the line was written).
    QString Append(const QString& text, QString* error);
    // The text of a line Append returned, without its time stamp, for a host that stamps its own.
    static QString Text(const QString& line);
    void SetLimit(qint64 limit) { m_limit = limit; }

    QString File() const { return m_file; }

private:
    QString m_file;
    qint64 m_limit;
};
