#pragma once
// One bot's script log: every line goes to HOME/Logs/PROFILE-scripts.log and, in a program with
// windows, to a log window opened with the script's first line or fault. Once the user closes
// the window only a fault opens it again.

#include "frmScriptLog.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

class ScriptLog {
public:
    ScriptLog(const QString& file, const QString& profile);
    ~ScriptLog();
    ScriptLog(const ScriptLog&) = delete;
    ScriptLog& operator=(const ScriptLog&) = delete;

    // Who wrote a line: the plug-in's own notes open no window.
    enum class Kind { Note, Script, Fault };

    // Writes the time-stamped line; the file's error when it cannot be written, else empty.
    QString Append(const QString& text, Kind kind);

    QString File() const { return m_file; }
    // The window, while there is one (tests).
    frmScriptLog* Window() const { return m_window; }

private:
    void Show(const QString& line, Kind kind);

    QString m_file;
    QString m_profile;
    QPointer<frmScriptLog> m_window;
};
