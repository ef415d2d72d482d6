/*
 * Turns a failed look at the game's files into one line for the user. Unreadable() looks for the
 * first bad file; NotTheGamesOwn() asks it first and blames the content only when the file opens.
 */
#include "GameFileCheck.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace GameFileCheck {

namespace {

QString PutTheGamesOwn(const QString& home, const QString& path, const char* what)
{
    return QStringLiteral("%1 %2: put the game's own %3 there").arg(Shown(home, path), QLatin1String(what), QFileInfo(path).fileName());
}

} // namespace

QString Shown(const QString& home, const QString& path)
{
    // The slash keeps a sibling out: with home /home/a, the path /home/ab/x stays whole.
    const QString prefix = home + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

QString Unreadable(const QString& home, const QStringList& files)
{
    for (const QString& path : files) {
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        // exists() follows links, so a link whose target is gone counts as missing.
        if (!info.exists())
            return PutTheGamesOwn(home, path, "is missing");
        if (info.isDir())
            return PutTheGamesOwn(home, path, "is a folder");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("%1 cannot be read: %2").arg(Shown(home, path), file.errorString());
    }
    return QString();
}

QString NotTheGamesOwn(const QString& home, const QString& exe, const char* problem)
{
    const QString unreadable = Unreadable(home, {exe});
    return unreadable.isEmpty() ? PutTheGamesOwn(home, exe, problem) : unreadable;
}

} // namespace GameFileCheck
