#pragma once
// The log window of a bot's script, made by the module ScriptLogWindow.so of the window program.
// The Scripts plug-in reaches it through these classes alone and loads the module only where a
// widget application runs, so the plug-in itself needs no widgets and runs on servers.

#include <QtCore/QString>
#include <QtCore/QtPlugin>

class ScriptLogView {
public:
    virtual ~ScriptLogView() = default;
    // Adds a line at the end; the window keeps the newest lines only.
    virtual void AddLine(const QString& line) = 0;
    // Shows the window, or raises it when it is shown.
    virtual void Open() = 0;
    // False once the user has closed the window.
    virtual bool IsOpen() const = 0;
};

// The module's root object.
class ScriptLogWindowFactory {
public:
    virtual ~ScriptLogWindowFactory() = default;
    // A new, hidden window titled after the profile; the caller owns it.
    virtual ScriptLogView* CreateLogView(const QString& profile) = 0;
};

#define ScriptLogWindow_iid "org.tavrix.ScriptLogWindow/1.0"
Q_DECLARE_INTERFACE(ScriptLogWindowFactory, ScriptLogWindow_iid)
