#include "modFileHandling.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace modFileHandling {

namespace {

// Profiles hold passwords and CD-keys, so nothing we create is readable by others.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void setError(QString* error, const QString& what, const QString& path, const QString& reason)
{
    if (error)
        *error = QStringLiteral("%1 %2: %3").arg(what, path, reason);
}

bool refuseEmptyPath(const QString& path, const QString& what, QString* error)
{
    if (!path.isEmpty())
        return false;
    if (error)
        *error = QStringLiteral("%1 the file: no path given").arg(what);
    return true;
}

bool refuseDirectory(const QString& path, const QString& what, QString* error)
{
    if (!QFileInfo(path).isDir())
        return false;
    setError(error, what, path, QStringLiteral("Is a directory"));
    return true;
}

// Opening refuses a folder by itself, so the file is looked at only to word the failure:
// the common case costs no extra system call.
bool open(QFile& file, QIODevice::OpenMode mode, const QString& what, QString* error)
{
    if (file.open(mode, kOwnerOnly))
        return true;
    if (!refuseDirectory(file.fileName(), what, error))
        setError(error, what, file.fileName(), file.errorString());
    return false;
}

} // namespace

QStringList ListFiles(const QString& pattern)
{
    const QFileInfo info(pattern);
    QDir dir(info.path());
    // A single filter, so names holding blanks or ";" are not split into several patterns.
    dir.setNameFilters(QStringList{info.fileName().isEmpty() ? QStringLiteral("*") : info.fileName()});
    dir.setFilter(QDir::Files | QDir::NoDotAndDotDot | QDir::CaseSensitive);
    dir.setSorting(QDir::Unsorted);
    QStringList names = dir.entryList();
    SortNames(names);
    if (names.isEmpty())
        names.append(QString());
    return names;
}

void SortNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), NameBefore);
}

bool NameBefore(const QString& a, const QString& b)
{
    const int order = a.compare(b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

bool EnsureFolder(const QString& path, QString* error, bool privateFolder)
{
    const QString what = QStringLiteral("Cannot create folder");
    if (refuseEmptyPath(path, what, error))
        return false;
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists()) {
        setError(error, what, path, QStringLiteral("A file of that name exists"));
        return false;
    }
    std::error_code ec;
    const std::filesystem::path folder(QFile::encodeName(path).toStdString());
    std::filesystem::create_directories(folder, ec);
    if (ec && !QFileInfo(path).isDir()) {
        setError(error, what, path, QString::fromLocal8Bit(ec.message()));
        return false;
    }
    if (privateFolder)
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    if (ec) {
        setError(error, QStringLiteral("Cannot make private folder"), path, QString::fromLocal8Bit(ec.message()));
        return false;
    }
    return true;
}

bool EnsureFile(const QString& path, QString* error)
{
    const QString what = QStringLiteral("Cannot create");
    if (refuseEmptyPath(path, what, error) || refuseDirectory(path, what, error))
        return false;
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    // NewOnly: should the file appear between the check and here, it is left as it is.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
        return true;
    if (QFileInfo::exists(path))
        return true;
    setError(error, what, path, file.errorString());
    return false;
}

std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error, qint64 maxSize)
{
    const QString what = QStringLiteral("Cannot read");
    if (refuseEmptyPath(path, what, error))
        return std::nullopt;
    QFile file(path);
    // Unbuffered: the content is read in one piece, which a read buffer would only copy.
    if (!open(file, QIODevice::ReadOnly | QIODevice::Unbuffered, what, error))
        return std::nullopt;
    const qint64 size = file.size();
    if (maxSize >= 0 && size > maxSize) {
        setError(error, what, path, QStringLiteral("File too large"));
        return std::nullopt;
    }
    // readAll would look up the size once more; only a file that tells none is read to its end.
    QByteArray data = size > 0 ? file.read(size) : file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, what, path, file.errorString());
        return std::nullopt;
    }
    return data;
}

bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error, std::optional<FileStamp>* written)
{
    const QString what = QStringLiteral("Cannot write");
    if (refuseEmptyPath(path, what, error) || refuseDirectory(path, what, error))
        return false;
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    // QSaveFile carries an existing file's mode over to the new one by itself.
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, what, path, file.errorString());
        return false;
    }
    if (!existed && !file.setPermissions(kOwnerOnly)) {
        setError(error, what, path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (file.write(data) != data.size() || !file.flush()) {
        setError(error, what, path, file.errorString());
        return false;
    }
    // Taken before the rename: afterwards the name could already stand for another's file.
    const std::optional<FileStamp> stamp = written ? FileStamp::ofDescriptor(file.handle()) : std::nullopt;
    if (!file.commit()) {
        setError(error, what, path, file.errorString());
        return false;
    }
    if (written)
        *written = stamp;
    return true;
}

bool CreateFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    const QString what = QStringLiteral("Cannot create");
    if (refuseEmptyPath(path, what, error))
        return false;
    const QFileInfo info(path);
    // Hidden and without the final name's extension, so no folder listing takes it for the file.
    QTemporaryFile file(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!file.open() || !file.setPermissions(kOwnerOnly)) {
        setError(error, what, path, file.errorString());
        return false;
    }
    if (file.write(data) != data.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        setError(error, what, path, file.errorString());
        return false;
    }
    const QByteArray from = QFile::encodeName(file.fileName());
    const QByteArray to = QFile::encodeName(path);
    int result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    // A file system that cannot rename without replacing still links without replacing; the
    // temporary name then goes with the file object.
    if (result != 0 && errno == EINVAL)
        result = ::link(from.constData(), to.constData());
    else if (result == 0)
        file.setAutoRemove(false);
    if (result != 0) {
        setError(error, what, path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool AppendToFile(const QString& path, const QByteArray& data, QString* error)
{
    const QString what = QStringLiteral("Cannot append to");
    if (refuseEmptyPath(path, what, error))
        return false;
    QFile file(path);
    // Unbuffered: the data goes out in one write, which a write buffer would only copy.
    if (!open(file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, what, error))
        return false;
    if (file.write(data) != data.size() || !file.flush()) {
        setError(error, what, path, file.errorString());
        return false;
    }
    return true;
}

bool TruncateFile(const QString& path, QString* error)
{
    const QString what = QStringLiteral("Cannot empty");
    if (refuseEmptyPath(path, what, error))
        return false;
    QFile file(path);
    return open(file, QIODevice::WriteOnly | QIODevice::Truncate, what, error);
}

} // namespace modFileHandling
