#pragma once
// What the host of a bot's script shows of it. The runtime writes the script log itself and
// hands each line on, so the host can show it where it has room (a log window, a chat pane);
// its own notes and faults go to the bot's status line through the host too, since only the
// host knows how it shares that line with the rest of the plug-in.

#include <QtCore/QString>

class ScriptOutput {
public:
    // Who wrote a line: the runtime's own notes, the script's log(), or a fault of the script.
    enum class Kind { Note, Script, Fault };

    virtual ~ScriptOutput() = default;

    // A time-stamped line just written to the script log.
    virtual void ScriptLine(const QString& line, Kind kind) = 0;
    // A line of the runtime's own for the bot's status line.
    virtual void ScriptStatus(qint32 color, const QString& text) = 0;
};
