#include "ProcessSetup.h"

#include "EpollEventDispatcher.h"
#include "modFileHandling.h"

#include <QtCore/QCoreApplication>

#include <memory>
#include <sys/resource.h>

namespace ProcessSetup {
namespace {

// Descriptors the program needs beside its bots' sockets: the event loop's own, the cache
// and profile file being read or written, plug-in libraries, and a window system connection.
constexpr qsizetype kSpareFiles = 64;

constexpr char kNoGlib[] = "QT_NO_GLIB";

// The GLib dispatcher walks a list of every socket on each notifier change, so a logon costs
// more the more bots run; Qt's UNIX one keeps that flat (each pass still polls every socket).
void ChooseUnixDispatcher()
{
    if (qEnvironmentVariableIsSet(kNoGlib))
        return;
    qputenv(kNoGlib, "1");
    // Runs once the application object has made its dispatcher: editors, browsers and
    // other programs started later keep their usual one.
    qAddPreRoutine([] { qunsetenv(kNoGlib); });
}

quint64 SoftLimit()
{
    rlimit limit{};
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 ? quint64(limit.rlim_cur) : 0;
}

} // namespace

void PrepareWindow()
{
    ChooseUnixDispatcher();
    RaiseOpenFileLimit();
}

void PrepareHeadless()
{
    auto dispatcher = std::make_unique<EpollEventDispatcher>();
    if (dispatcher->isValid())
        QCoreApplication::setEventDispatcher(dispatcher.release());
    else
        ChooseUnixDispatcher();
    RaiseOpenFileLimit();
}

quint64 RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur != limit.rlim_max) {
        const rlim_t old = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return quint64(old);
    }
    return quint64(limit.rlim_cur);
}

QString OpenFileLimitWarning(qsizetype bots, qsizetype serverFiles)
{
    const quint64 limit = SoftLimit();
    const quint64 needed = quint64(bots) + quint64(kSpareFiles) + quint64(serverFiles);
    if (limit == RLIM_INFINITY || limit >= needed)
        return {};
    return QStringLiteral("The open-file limit of %1 leaves no room for %2 bots (each needs a socket; %3 wanted): "
                          "raise the hard limit (ulimit -Hn, or LimitNOFILE= for a service).")
        .arg(limit)
        .arg(bots)
        .arg(needed);
}

QString OpenFileLimitWarning(const QString& home, const QStringList& named, qsizetype serverFiles)
{
    if (!named.isEmpty())
        return OpenFileLimitWarning(named.size(), serverFiles);
    // Listed as the bot list loads them; an empty folder lists as one empty name.
    const QStringList files = modFileHandling::ListFiles(home + QStringLiteral("/Profiles/*.ini"));
    return OpenFileLimitWarning(files.front().isEmpty() ? 0 : files.size(), serverFiles);
}

} // namespace ProcessSetup
