#pragma once
// What a process that runs thousands of bots sets up before its application object exists:
// an event dispatcher whose cost per event does not grow with the number of sockets, and an
// open-file limit with room for one socket per bot.

#include <QtCore/QStringList>

namespace ProcessSetup {

// Call one of these before the application object is made. Both raise the soft open-file
// limit to the hard limit.
// The windows: Qt's UNIX event dispatcher (the window system needs Qt's own) unless the user
// set QT_NO_GLIB, without passing that choice on to programs started later.
void PrepareWindow();
// The headless runner: an epoll dispatcher, whose cost per event does not depend on the
// number of sockets; the UNIX one where the kernel refuses epoll.
void PrepareHeadless();

// One line for the user when the open-file limit leaves no room for this many bots, else
// empty. serverFiles: descriptors a status server may hold besides.
QString OpenFileLimitWarning(qsizetype bots, qsizetype serverFiles = 0);

// The same for the profiles of a home folder that are to run: those named, or all of its
// Profiles/*.ini when none are named.
QString OpenFileLimitWarning(const QString& home, const QStringList& named = {}, qsizetype serverFiles = 0);

// The soft open-file limit after raising it to the hard one; the old soft limit where the
// system refused.
quint64 RaiseOpenFileLimit();

} // namespace ProcessSetup
