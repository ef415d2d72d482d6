#pragma once

#include "FileStamp.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// File and folder chores of the core. Failures come back as a false result and, where the
// caller passes one, a text naming the path and the reason; nothing here throws.
namespace modFileHandling {

// Names (without folder) of the ordinary, non-hidden files matching the last part of
// pattern (wildcards * and ?, case-sensitive), sorted as SortNames does. Element 0 always
// exists: no match gives {""}.
QStringList ListFiles(const QString& pattern);

// Sorts names alphabetically ignoring case (names equal but for case in plain code order),
// as the file system of the platform the profiles come from lists them: a Linux listing
// comes in hash order, which no user can find a profile in.
void SortNames(QStringList& names);
// The order of SortNames: whether a comes before b.
bool NameBefore(const QString& a, const QString& b);

// Creates the folder and its missing parents. A private folder made here is open to its owner
// only (0700); an existing folder keeps its rights.
[[nodiscard]] bool EnsureFolder(const QString& path, QString* error = nullptr, bool privateFolder = false);

// Creates an empty file readable by its owner only when nothing exists at path yet.
bool EnsureFile(const QString& path, QString* error = nullptr);

// The whole content, or nothing when the file cannot be opened or read, or when maxSize is
// not negative and the file is larger than that.
std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error = nullptr, qint64 maxSize = -1);

// Replaces the file's content through a temporary file in the same folder, so a failure
// midway leaves the old content whole. An existing file keeps its mode; a new one is 0600.
// written, when given, receives the new file's stamp, taken before it replaced the old one.
[[nodiscard]] bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr,
                                       std::optional<FileStamp>* written = nullptr);

// Creates the file with the content, owner-only (0600): written to a temporary file in the same
// folder, then renamed to path only while nothing exists there, so no reader ever sees it half
// written and a file that appeared meanwhile is never replaced ("File exists").
[[nodiscard]] bool CreateFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Appends to the file, creating it with mode 0600 when missing.
bool AppendToFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// Leaves an empty file at path, creating it with mode 0600 when missing.
bool TruncateFile(const QString& path, QString* error = nullptr);

} // namespace modFileHandling
