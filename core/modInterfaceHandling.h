#pragma once
// Finding and opening plug-in libraries. A plug-in named N is the library N.so in the home
// folder's Interfaces or in the program's own plug-in folder; it is opened only when its
// metadata, read before any of its code runs, carries our IID and the class name N.clsN.

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace modInterfaceHandling {

// The program's own plug-in folder: <exe dir>/plugins in the build tree, else the installed
// one relative to the executable. Empty when neither exists.
QString ProgramFolder();
// Replaces the program's plug-in folder (tests; an empty text means none).
void SetProgramFolder(const QString& folder);

// The folders searched, in order: the home folder's Interfaces, then the program's folder.
QStringList Folders(const QString& home);

// The plug-in names found in the folders: each library's file name up to its last ".",
// sorted by name ignoring case; a name found in both folders is offered once (the home
// folder's library is the one loaded).
QStringList List(const QString& home);

// The class name a plug-in named name must declare.
QString ExpectedClassName(const QString& name);

// Opens the library of the named plug-in and returns its factory; nullptr with the reason
// when no folder holds it or it is not a plug-in of this program.
tavrix::IInterfaceFactory* OpenFactory(const QString& home, const QString& name, QString* reason);

} // namespace modInterfaceHandling
