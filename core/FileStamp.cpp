#include "FileStamp.h"

#include <sys/stat.h>
#include <time.h>

namespace {

constexpr qint64 kNsPerSecond = 1000000000;
// FAT keeps modification times in steps of two seconds, the coarsest of the file systems.
constexpr qint64 kCoarsestStepNs = 2 * kNsPerSecond;

std::optional<FileStamp> stampOf(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
                     static_cast<qint64>(st.st_mtim.tv_sec) * kNsPerSecond + st.st_mtim.tv_nsec};
}

} // namespace

std::optional<FileStamp> FileStamp::ofPath(const QByteArray& nativePath)
{
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

std::optional<FileStamp> FileStamp::ofDescriptor(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

qint64 FileStamp::changeClockNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<qint64>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

bool FileStamp::settledBefore(qint64 clockNs) const
{
    // A time of whole seconds most likely comes from a file system that keeps no more.
    const qint64 step = modifiedNs % kNsPerSecond == 0 ? kCoarsestStepNs : 1;
    return modifiedNs + step <= clockNs;
}
