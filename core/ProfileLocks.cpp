#include "ProfileLocks.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString heldText(const QString& lockFile)
{
    return QStringLiteral("another process runs this profile (lock file %1)").arg(lockFile);
}

} // namespace

ProfileLocks::~ProfileLocks()
{
    for (const int fd : std::as_const(m_files))
        ::close(fd);
}

QString ProfileLocks::LockFile(const QString& profileFile)
{
    return QFileInfo(profileFile).path() + QStringLiteral("/.profiles.lock");
}

qint64 ProfileLocks::Offset(const QString& profileFile)
{
    quint64 hash = 14695981039346656037ull;
    for (const char byte : QFileInfo(profileFile).fileName().toUtf8()) {
        hash ^= quint8(byte);
        hash *= 1099511628211ull;
    }
    return qint64(hash & 0x3FFFFFFFFFFFFFFFull);
}

int ProfileLocks::folderFile(const QString& path, QString* error)
{
    if (const auto it = m_files.constFind(path); it != m_files.cend())
        return *it;
    // Close-on-exec: an editor or browser the window starts must not inherit the locks.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        *error = QStringLiteral("cannot make the lock file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    else
        m_files.insert(path, fd);
    return fd;
}

bool ProfileLocks::lockByte(const QString& profileFile, int command, struct flock& lock, QString* error)
{
    const int fd = folderFile(LockFile(profileFile), error);
    if (fd < 0)
        return false;
    lock.l_whence = SEEK_SET;
    lock.l_start = Offset(profileFile);
    lock.l_len = 1;
    return ::fcntl(fd, command, &lock) == 0;
}

bool ProfileLocks::take(const QString& profileFile, QString* error)
{
    const QString name = QFileInfo(profileFile).absoluteFilePath();
    if (m_held.contains(name))
        return true;
    QString reason;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    // Locks of an open file, not of a process: a second holder in this process is refused too.
    if (lockByte(profileFile, F_OFD_SETLK, lock, &reason)) {
        m_held.insert(name);
        return true;
    }
    const int failure = errno;
    if (reason.isEmpty()) {
        const QString path = LockFile(profileFile);
        reason = failure == EAGAIN || failure == EACCES ? heldText(path)
                                                        : QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(failure)));
    }
    if (error)
        *error = reason;
    return false;
}

bool ProfileLocks::heldElsewhere(const QString& profileFile, QString* reason)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    // Asks which lock would stand in the way of taking it; the kernel leaves our own out.
    QString unused;
    if (!lockByte(profileFile, F_OFD_GETLK, lock, &unused) || lock.l_type == F_UNLCK)
        return false;
    if (reason)
        *reason = heldText(LockFile(profileFile));
    return true;
}

void ProfileLocks::release(const QString& profileFile)
{
    if (!m_held.remove(QFileInfo(profileFile).absoluteFilePath()))
        return;
    struct flock lock {};
    lock.l_type = F_UNLCK;
    QString unused;
    lockByte(profileFile, F_OFD_SETLK, lock, &unused);
}
