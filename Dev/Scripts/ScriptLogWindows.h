#pragma once
// Finds the log-window module of the window program, ScriptLogWindow.so in the folder above the
// plug-in's own (the build's bin/, the installed lib/tavrix/), and loads it once per process.

#include <QtCore/QString>

class ScriptLogWindowFactory;

namespace ScriptLogWindows {

// The module's factory; null in a program without widgets (the headless runner), and null with
// the reason in *why where a widget application runs but the module cannot be loaded.
ScriptLogWindowFactory* Factory(QString* why);

} // namespace ScriptLogWindows
