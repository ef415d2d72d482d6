#pragma once
// What to tell a user whose version check failed on this machine: which game file is missing
// or unreadable, or which library the check could not load, in a line that names the file as
// it lies in the home folder and says what to do about it.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace GameFileCheck {

// A path below home as the user finds it there ("Binaries/STAR/StarCraft.exe").
QString Shown(const QString& home, const QString& path);
// The first of files that is missing or cannot be read; empty when all can be read. Empty
// paths (a client without a video file) are skipped.
QString Unreadable(const QString& home, const QStringList& files);
// A game program the check could read yet not use, as problem says ("has no version
// information"): not the game's own. Says instead why it cannot be read, when it cannot.
QString NotTheGamesOwn(const QString& home, const QString& exe, const char* problem);

} // namespace GameFileCheck
