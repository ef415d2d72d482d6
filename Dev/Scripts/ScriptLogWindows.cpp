#include "ScriptLogWindows.h"

#include "ScriptLogView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPluginLoader>

#include <dlfcn.h>

namespace ScriptLogWindows {

namespace {

// The file this code was loaded from: the plug-in's library.
QString OwnLibrary()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&OwnLibrary), &info) == 0 || !info.dli_fname)
        return QString();
    return QFile::decodeName(info.dli_fname);
}

} // namespace

ScriptLogWindowFactory* Factory(QString* why)
{
    why->clear();
    // Asked by name: the plug-in links no widget library, so it cannot name the class.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || !app->inherits("QApplication"))
        return nullptr;
    static QString failure;
    static ScriptLogWindowFactory* factory = [] {
        QPluginLoader loader(QFileInfo(OwnLibrary()).dir().filePath(QStringLiteral("../ScriptLogWindow.so")));
        auto* made = qobject_cast<ScriptLogWindowFactory*>(loader.instance());
        if (!made)
            failure = QStringLiteral("no log window: %1").arg(loader.errorString());
        return made;
    }();
    *why = failure;
    return factory;
}

} // namespace ScriptLogWindows
