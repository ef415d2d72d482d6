#include "ProfileLocks.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

bool ProfileLocks::take(const QString& profileFile, QString* error)
{
    const QString name = QFileInfo(profileFile).absoluteFilePath();
    if (m_held.contains(name))
        return true;
    QString reason;
    const QString path = LockFile(profileFile);
    const int fd = folderFile(path, &reason);
    if (fd >= 0) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = Offset(profileFile);
        lock.l_len = 1;
        // Locks of an open file, not of a process: a second holder in this process is refused too.
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
            m_held.insert(name);
            return true;
        }
        reason = errno == EAGAIN || errno == EACCES ? QStringLiteral("another process runs this profile (lock file %1)").arg(path)
                                                    : QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (error)
        *error = reason;
    return false;
}
