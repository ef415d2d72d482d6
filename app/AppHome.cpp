/*
 * Chooses the folder for the program's data, using IsSystemPath to keep a writable system folder
 * from counting as a portable install.
 */
#include "AppHome.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace AppHome {

bool IsSystemPath(const QString& path)
{
    static const char* const kSystemFolders[] = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/etc", "/var", "/snap"};
    // Cleaned first, so "/usr/../home/x" is tested as "/home/x".
    const QString clean = QDir::cleanPath(path);
    for (const char* folder : kSystemFolders) {
        const QString prefix = QLatin1String(folder);
        // The added slash keeps "/optional" from matching "/opt".
        if (clean == prefix || clean.startsWith(prefix + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString Resolve(const QString& option, const QString& exeDir)
{
    if (!option.isEmpty())
        return QDir(option).absolutePath();
    const QFileInfo exe(exeDir);
    // An existing Profiles folder decides alone, even under /opt or in a folder that cannot be
    // written.
    if (QFileInfo(exeDir + QStringLiteral("/Profiles")).isDir() || (exe.isWritable() && !IsSystemPath(exe.absoluteFilePath())))
        return exe.absoluteFilePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace AppHome
