#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <optional>

// A profile file read and written key by key at the moment of use, for the settings objects
// of its sections. A failed or refused write goes to the error reporter, or to the log when
// there is none; the value never does.
class ProfileFile final {
public:
    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }
    void setWriteErrorReporter(std::function<void(const QString&)> reporter);
    // Asked before every write: a reason to leave the file alone, or empty to write it.
    void setWriteGuard(std::function<QString()> guard);

    QByteArray read(const QByteArray& section, const char* key) const;
    // nullopt removes the key's line.
    void write(const QByteArray& section, const char* key, const std::optional<QByteArray>& value) const;

private:
    QString m_path;
    std::function<void(const QString&)> m_reportWriteError;
    std::function<QString()> m_guard;
};
