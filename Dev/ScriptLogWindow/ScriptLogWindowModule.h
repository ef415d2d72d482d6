#pragma once
// The root object of ScriptLogWindow.so: it makes the log windows of the Scripts plug-in.

#include "ScriptLogView.h"

#include <QtCore/QObject>

class ScriptLogWindowModule final : public QObject, public ScriptLogWindowFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ScriptLogWindow_iid)
    Q_INTERFACES(ScriptLogWindowFactory)

public:
    ScriptLogView* CreateLogView(const QString& profile) override;
};
