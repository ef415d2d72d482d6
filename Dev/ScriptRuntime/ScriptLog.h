#pragma once
// One bot's script log, HOME/Logs/PROFILE-scripts.log: time-stamped lines of the script and
// of the runtime. The file is opened for each line, so a thousand bots hold no descriptors.

#include <QtCore/QString>

class ScriptLog {
public:
    explicit ScriptLog(const QString& file);

    // Appends the line with its time stamp; returns what was written, or the file's error in
    // *error (empty when the line was written).
    QString Append(const QString& text, QString* error);

    QString File() const { return m_file; }

private:
    QString m_file;
};
