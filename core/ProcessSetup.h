#pragma once
// What a process that runs thousands of bots sets up before its application object exists:
// an event dispatcher whose cost per event does not grow with the number of sockets, and an
// open-file limit with room for one socket per bot.

#include <QtCore/QStringList>

namespace ProcessSetup {

// Call before the QCoreApplication (or QApplication) is made. Chooses Qt's own UNIX event
// dispatcher unless the user set QT_NO_GLIB, without passing that choice on to programs
// started later, and raises the soft open-file limit to the hard limit.
void Prepare();

// One line for the user when the open-file limit leaves no room for this many bots, else
// empty.
QString OpenFileLimitWarning(qsizetype bots);

// The same for the profiles of a home folder that are to run: those named, or all of its
// Profiles/*.ini when none are named.
QString OpenFileLimitWarning(const QString& home, const QStringList& named = {});

// The soft open-file limit after raising it to the hard one; the old soft limit where the
// system refused.
quint64 RaiseOpenFileLimit();

} // namespace ProcessSetup
