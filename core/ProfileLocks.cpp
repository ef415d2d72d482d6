#include "ProfileLocks.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString heldText(const QString& lockFile)
{
    return QStringLiteral("another process runs this profile (lock file %1)").arg(lockFile);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int openLockFile(const QString& path, QString* error)
{
    // Close-on-exec: an editor or browser the window starts must not inherit the locks. No
    // link is followed: one pointing nowhere would make the file wherever it points.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        *error = errno == ELOOP ? QStringLiteral("the lock file %1 is a symbolic link, which is never followed: remove it").arg(path)
                                : QStringLiteral("cannot make the lock file %1: %2").arg(path, systemError(errno));
    return fd;
}

// Whether fd is the file at path, and not one removed or replaced since.
bool isFileAt(int fd, const QString& path)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

// One fcntl on the profile's byte of the open lock file: 0, or its errno.
int onByte(int fd, const QString& profileFile, int command, struct flock& lock)
{
    lock.l_whence = SEEK_SET;
    lock.l_start = ProfileLocks::Offset(profileFile);
    lock.l_len = 1;
    return ::fcntl(fd, command, &lock) == 0 ? 0 : errno;
}

// Locks the profile's byte; 0, or the errno of the refusal.
int lockByte(int fd, const QString& profileFile)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    // Locks of an open file, not of a process: a second holder in this process is refused too.
    return onByte(fd, profileFile, F_OFD_SETLK, lock);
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
    const auto it = m_files.constFind(path);
    if (it == m_files.cend()) {
        const int fd = openLockFile(path, error);
        if (fd >= 0)
            m_files.insert(path, fd);
        return fd;
    }
    if (!isFileAt(*it, path) && !reopen(path, error))
        return -1;
    return m_files.value(path);
}

bool ProfileLocks::reopen(const QString& path, QString* error)
{
    const int fd = openLockFile(path, error);
    // Where no lock file can be made, no other process can lock one either: the old locks stay.
    if (fd < 0)
        return false;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (LockFile(*it) != path || lockByte(fd, *it) == 0) {
            ++it;
            continue;
        }
        m_lost.append(*it);
        it = m_held.erase(it);
    }
    // The new locks stand before the old file lets go of its own.
    ::close(m_files.value(path));
    m_files.insert(path, fd);
    return true;
}

QStringList ProfileLocks::verify()
{
    for (const QString& path : m_files.keys()) {
        QString error;
        if (!isFileAt(m_files.value(path), path))
            reopen(path, &error);
    }
    return std::exchange(m_lost, {});
}

bool ProfileLocks::take(const QString& profileFile, QString* error)
{
    const QString name = QFileInfo(profileFile).absoluteFilePath();
    if (m_held.contains(name))
        return true;
    QString reason;
    const QString path = LockFile(name);
    const int fd = folderFile(path, &reason);
    if (fd >= 0) {
        const int refusal = lockByte(fd, name);
        if (refusal == 0) {
            m_held.insert(name);
            return true;
        }
        reason = refusal == EAGAIN || refusal == EACCES ? heldText(path)
                                                         : QStringLiteral("cannot lock %1: %2").arg(path, systemError(refusal));
    }
    if (error)
        *error = reason;
    return false;
}

bool ProfileLocks::heldElsewhere(const QString& profileFile, QString* reason)
{
    QString unused;
    const QString path = LockFile(profileFile);
    const int fd = folderFile(path, &unused);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    // Asks which lock would stand in the way of taking it; the kernel leaves our own out.
    if (fd < 0 || onByte(fd, profileFile, F_OFD_GETLK, lock) != 0 || lock.l_type == F_UNLCK)
        return false;
    if (reason)
        *reason = heldText(path);
    return true;
}

void ProfileLocks::release(const QString& profileFile)
{
    const QString name = QFileInfo(profileFile).absoluteFilePath();
    if (!m_held.remove(name))
        return;
    const auto file = m_files.constFind(LockFile(name));
    if (file == m_files.cend())
        return;
    struct flock lock {};
    lock.l_type = F_UNLCK;
    onByte(*file, name, F_OFD_SETLK, lock);
}
