#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <optional>

// One version of a file's content, told apart without reading it: the file itself (device
// and inode) and its change stamp (size and modification time to the nanosecond).
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;

    // A regular file's stamp; nothing for anything else or a failed stat.
    static std::optional<FileStamp> ofPath(const QByteArray& nativePath);
    static std::optional<FileStamp> ofDescriptor(int fd);

    // The clock the kernel stamps a change with (the coarse wall clock), in nanoseconds.
    static qint64 changeClockNs();

    // Whether every later change must move the stamp, given the change clock read before the
    // stamp was taken: a change within the same clock tick, or within the same unit of a file
    // system that keeps whole seconds, could leave it as it is.
    bool settledBefore(qint64 changeClockNs) const;
};
