#pragma once
// One owner per profile: the profiles a process runs are locked in one lock file beside them,
// Profiles/.profiles.lock, one byte per profile at an offset hashed from its file name (an
// OFD fcntl lock). One descriptor serves every profile of a folder, so 10,000 bots need no
// 10,000 more descriptors, and the kernel releases every lock when the process ends.
// A lock holds only while the file locked is the one at that path: when the file is removed
// or replaced, the locks are taken again on the file found there now (verify()). The lock file
// is never a symbolic link, so no link can make the runner create a file elsewhere.

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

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
    // Follows lock files that were removed or replaced: the locks held are taken on the file
    // now at the path (made anew when none is there). Returns the profile files whose lock
    // another holder took in between; they are no longer held here.
    QStringList verify();
    // Lets go of a profile held here, so another process may take it.
    void release(const QString& profileFile);

    static QString LockFile(const QString& profileFile);
    // The profile's byte: FNV-1a, 64 bits, of the file name's UTF-8 bytes, kept to 62 bits.
    static qint64 Offset(const QString& profileFile);

private:
    // The open lock file of a folder, made when missing; -1 with the reason when it cannot be.
    int folderFile(const QString& path, QString* error);
    // Takes the locks held in that folder on the file now at path, made anew when missing;
    // false with the reason when none can be made (the old locks then stay).
    bool reopen(const QString& path, QString* error);

    // One open lock file per folder, by its path.
    QHash<QString, int> m_files;
    // The absolute paths of the profile files held.
    QSet<QString> m_held;
    // Profiles whose lock another holder took while their lock file was replaced, until verify().
    QStringList m_lost;
};
