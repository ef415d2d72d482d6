/*
 * Reads the running process's own memory, CPU time and descriptor figures from /proc and the C
 * library, afresh on each call.
 */
#include "ProcessFigures.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <sys/resource.h>
#include <unistd.h>

namespace ProcessFigures {

qint64 ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // The second field counts resident pages, not bytes: 2500 pages of 4096 bytes give 10240000. A
    // missing field reads as empty text, which fails the conversion and ends as -1.
    const qint64 pages = statm.readAll().split(' ').value(1).toLongLong(&ok);
    return ok ? pages * qint64(::sysconf(_SC_PAGESIZE)) : -1;
}

double CpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 OpenDescriptors()
{
    QDir fds(QStringLiteral("/proc/self/fd"));
    if (!fds.exists())
        return -1;
    // The listing's own descriptor is counted too, as any reader of /proc counts it.
    return fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

qint64 DescriptorLimit()
{
    rlimit limit {};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? qint64(limit.rlim_cur) : -1;
}

} // namespace ProcessFigures
