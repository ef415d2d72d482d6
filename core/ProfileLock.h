#pragma once
// One owner per profile: an exclusive lock on a hidden file beside the profile, held by the
// process that runs the bot. The kernel releases it when that process ends, however it ends.

#include <QtCore/QString>

#include <memory>

class ProfileLock final {
public:
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    // Locks the profile file's lock file without waiting; null with the reason when another
    // process holds it (naming that process) or the lock file cannot be made.
    static std::unique_ptr<ProfileLock> Take(const QString& profileFile, QString* error);
    // "Profiles/.NAME.ini.lock" for "Profiles/NAME.ini": hidden, so no profile list shows it.
    static QString LockFile(const QString& profileFile);

private:
    explicit ProfileLock(int fd);
    int m_fd = -1;
};
