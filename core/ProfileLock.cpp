#include "ProfileLock.h"

#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// The process id the holder wrote into the lock file, for the message; empty when unreadable.
QString holderOf(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return {};
    bool ok = false;
    const qint64 pid = QByteArray(text, n).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? QString::number(pid) : QString();
}

} // namespace

ProfileLock::ProfileLock(int fd)
    : m_fd(fd)
{
}

ProfileLock::~ProfileLock()
{
    ::close(m_fd);
}

QString ProfileLock::LockFile(const QString& profileFile)
{
    const QFileInfo info(profileFile);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

std::unique_ptr<ProfileLock> ProfileLock::Take(const QString& profileFile, QString* error)
{
    const QString path = LockFile(profileFile);
    // Close-on-exec: an editor or browser the window starts must not inherit the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot make the lock file %1: %2").arg(path, systemError(errno));
        return nullptr;
    }
    // flock belongs to the open file, so a second open in this same process is refused as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int number = errno;
        if (error) {
            const QString holder = holderOf(fd);
            *error = number == EWOULDBLOCK
                ? QStringLiteral("another process runs this profile%1 (lock file %2)")
                      .arg(holder.isEmpty() ? QString() : QStringLiteral(", process ") + holder, path)
                : QStringLiteral("cannot lock %1: %2").arg(path, systemError(number));
        }
        ::close(fd);
        return nullptr;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Without this note the lock still holds; only a refused process's message lacks the id.
    [[maybe_unused]] const bool noted = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size();
    return std::unique_ptr<ProfileLock>(new ProfileLock(fd));
}
