/*
 * Lists the profiles of a folder and reports later changes to them through an inotify descriptor.
 * After follow(), a readable descriptor leads to readEvents(), which drains it while takeEvent()
 * sorts each event into the pending sets and flags. The timer then runs flush(), which turns what
 * has gathered into signals. follow() calls stop() first, so one object follows one folder at a
 * time.
 */
#include "ProfileFolder.h"

#include "modFileHandling.h"

#include <QtCore/QFile>
#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// What changes a profile: made, written and closed, removed, renamed in or out, rights changed.
constexpr quint32 kFileEvents = IN_CREATE | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
// The folder itself going away ends the watch.
constexpr quint32 kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// A file that appeared.
constexpr quint32 kFileAppeared = IN_CREATE | IN_MOVED_TO;

// Whether path (in the file system's bytes) is an ordinary file, or a link to one, now.
bool IsFileBytes(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

ProfileFolder::ProfileFolder(QObject* parent)
    : QObject(parent)
{
    // Single shot: readEvents() starts it when something is pending, so a quiet folder causes no
    // wake-ups.
    m_batch.setSingleShot(true);
    m_batch.setInterval(BatchMilliseconds);
    connect(&m_batch, &QTimer::timeout, this, &ProfileFolder::flush);
}

ProfileFolder::~ProfileFolder()
{
    stop();
}

bool ProfileFolder::IsProfileName(QByteArrayView name)
{
    return !name.startsWith('.') && name.endsWith(".ini");
}

bool ProfileFolder::IsFile(const QString& path)
{
    return IsFileBytes(QFile::encodeName(path));
}

QString ProfileFolder::ShownName(QByteArrayView name)
{
    QString shown;
    for (const char byte : name) {
        const auto code = uchar(byte);
        // The byte E9 becomes \xE9 and a newline \x0A. Escaping the backslash too keeps a real one
        // from looking like an escape.
        if (code >= 0x20 && code < 0x7F && code != '\\')
            shown += QLatin1Char(byte);
        else
            shown += QStringLiteral("\\x") + QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return shown;
}

QStringList ProfileFolder::List(const QString& folder, QStringList* refused)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        // The entry is a bare name, so the check needs the folder in front. A folder or a dangling
        // link named like a profile drops out here.
        if (!IsProfileName(name) || !IsFileBytes(prefix + entry->d_name))
            continue;
        if (name.isValidUtf8())
            names.append(QString::fromUtf8(name));
        else if (refused)
            refused->append(ShownName(name));
    }
    ::closedir(dir);
    modFileHandling::SortNames(names);
    if (refused)
        refused->sort();
    return names;
}

bool ProfileFolder::follow(const QString& folder, QString* error)
{
    stop();
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0 || ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), kFileEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        // errno is read before stop(), whose close() could overwrite it.
        if (error)
            *error = QStringLiteral("cannot follow %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        stop();
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ProfileFolder::readEvents);
    return true;
}

void ProfileFolder::stop()
{
    // The notifier goes first, so it never watches a closed number that the system may hand out
    // again. The -1 makes a second call harmless.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void ProfileFolder::readEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        // The descriptor does not block, so read() fails once the queue is empty and ends the
        // loop.
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The name is padded with NULs to its length, which the kernel keeps within the read.
            takeEvent(event->mask, QByteArrayView(event->name, qsizetype(::strnlen(event->name, event->len))));
            at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
        }
    }
    // Closed once the batch is handed on, not from inside the notifier's own signal.
    if (m_lost)
        m_notifier->setEnabled(false);
    // A running timer is not restarted, so a steady stream of changes cannot put a batch off for
    // ever.
    if (!m_batch.isActive() && (m_overflowed || m_lost || !m_changed.isEmpty() || !m_refused.isEmpty()))
        m_batch.start();
}

void ProfileFolder::takeEvent(quint32 mask, QByteArrayView name)
{
    if (mask & IN_Q_OVERFLOW) {
        m_overflowed = true;
        return;
    }
    if (mask & kFolderGone) {
        m_lost = true;
        return;
    }
    if ((mask & IN_ISDIR) || !IsProfileName(name))
        return;
    // For an invalid name only the appearance counts; its later writes and removal are passed
    // over.
    if (name.isValidUtf8())
        m_changed.insert(QString::fromUtf8(name));
    else if (mask & kFileAppeared)
        m_refused.insert(ShownName(name));
}

void ProfileFolder::flush()
{
    if (!m_refused.isEmpty()) {
        emit refused(QStringList(m_refused.cbegin(), m_refused.cend()));
        m_refused.clear();
    }
    if (std::exchange(m_overflowed, false)) {
        // The relisting covers these names as well.
        m_changed.clear();
        emit overflowed();
    } else if (!m_changed.isEmpty()) {
        emit changed(QStringList(m_changed.cbegin(), m_changed.cend()));
        m_changed.clear();
    }
    // Handled last, so the final changes are reported before the loss. stop() precedes the signal,
    // so a receiver that calls follow() keeps its new watch.
    if (std::exchange(m_lost, false)) {
        stop();
        emit lost();
    }
}
