#pragma once
// One owner per profile: the profiles a process runs are locked in one lock file beside them,
// Profiles/.profiles.lock, one byte per profile at an offset hashed from its file name (an
// OFD fcntl lock). One descriptor serves every profile of a folder, so 10,000 bots need no
// 10,000 more descriptors, and the kernel releases every lock when the process ends.

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

struct flock;

class ProfileLocks final {
public:
    ProfileLocks() = default;
    // Releases every lock taken here.
    ~ProfileLocks();
    ProfileLocks(const ProfileLocks&) = delete;
    ProfileLocks& operator=(const ProfileLocks&) = delete;

    // Locks the profile without waiting; false with the reason when another holder (another
    // process, or another ProfileLocks) has it or the lock file cannot be used. Taking a
    // profile held here already succeeds.
    bool take(const QString& profileFile, QString* error);
    // Whether another holder has the profile now, without taking it; the reason take would
    // give when it has. A profile held here is not held elsewhere.
    bool heldElsewhere(const QString& profileFile, QString* reason);
    // Lets go of a profile held here, so another process may take it.
    void release(const QString& profileFile);

    static QString LockFile(const QString& profileFile);
    // The profile's byte: FNV-1a, 64 bits, of the file name's UTF-8 bytes, kept to 62 bits.
    static qint64 Offset(const QString& profileFile);

private:
    int folderFile(const QString& path, QString* error);
    // One fcntl on the profile's byte of its lock file; false with errno set when it failed.
    bool lockByte(const QString& profileFile, int command, struct flock& lock, QString* error);

    // One open lock file per folder.
    QHash<QString, int> m_files;
    QSet<QString> m_held;
};
