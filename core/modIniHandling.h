#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// The profile file: sections "[name]" and lines "key=value", CR LF line ends, 8-bit text
// kept byte for byte. Names match without regard to ASCII case, and where one occurs twice
// the first section and the first key in it count. Every call sees the file as it is at that
// moment, so an edit made in a text editor is seen by the next read: the last reading of each
// file is kept with the file's device, inode, size and modification time in nanoseconds, and
// reused only while one stat shows all four unchanged. A reading whose time was within the
// clock tick the kernel stamps changes with (two seconds on a file system keeping whole
// seconds) is not reused, since a change within the same tick keeps the time. What cannot be
// seen is a change that keeps the file, its size and its time to the nanosecond: one whose
// time was set back by hand, or made while the wall clock was stepped back or on a network
// file system whose server clock runs behind.
namespace modIniHandling {

// The key's value: the text after the first "=", blanks around it and one pair of enclosing
// quotes removed, at most 255 characters, cut at a NUL, spaces trimmed. A missing file is
// created empty first; a missing file, section or key, or a file that cannot be created or
// read, gives the empty text.
QByteArray ReadIni(const QString& file, const QByteArray& section, const QByteArray& key);

// One change of a profile: the key's new value, or nullopt to remove the key's line.
struct IniEdit {
    QByteArray section;
    QByteArray key;
    std::optional<QByteArray> value;
};

// Sets the key's value, or removes the key's line when value is nullopt. An existing key
// is changed in place; a new key goes after the last non-blank line of its section, and a
// missing section is appended to the end of the file with the key. Everything else in the
// file stays as it was. The new content replaces the file atomically. On failure returns
// false and, when error is given, a text naming the file and the reason (never the value).
[[nodiscard]] bool WriteIni(const QString& file, const QByteArray& section, const QByteArray& key,
              const std::optional<QByteArray>& value, QString* error = nullptr);
// The same for several changes, made in order: the file is replaced once, with all of them
// or (when one is refused) none.
[[nodiscard]] bool WriteIni(const QString& file, const QList<IniEdit>& edits, QString* error = nullptr);

// A profile's text with the changes made as WriteIni makes them, for a file yet to be
// written; nothing when a change is refused, and error then gives the reason.
std::optional<QByteArray> EditIni(const QByteArray& text, const QList<IniEdit>& edits, QString* error = nullptr);

} // namespace modIniHandling
