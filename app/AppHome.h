#pragma once
// The program's home folder, where Profiles, Cache, Binaries and Interfaces lie.

#include <QtCore/QString>

namespace AppHome {

// The folder given with --home when there is one; else the executable's folder when it holds
// Profiles already, or when it is writable and lies outside the system's folders (a portable
// install); else the user's data folder (e.g. ~/.local/share/Tavrix).
QString Resolve(const QString& option, const QString& exeDir);

// True for folders of the installed system (/usr, /opt, ...), where user data never goes.
bool IsSystemPath(const QString& path);

} // namespace AppHome
