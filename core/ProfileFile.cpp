/*
 * Reads and writes go straight to the ini helper with the current path and nothing is cached, so
 * setPath() takes effect at the next call.
 */
#include "ProfileFile.h"

#include "modIniHandling.h"

#include <QtCore/QDebug>

void ProfileFile::setWriteErrorReporter(std::function<void(const QString&)> reporter)
{
    m_reportWriteError = std::move(reporter);
}

void ProfileFile::setWriteGuard(std::function<QString()> guard)
{
    m_guard = std::move(guard);
}

QByteArray ProfileFile::read(const QByteArray& section, const char* key) const
{
    return modIniHandling::ReadIni(m_path, section, key);
}

void ProfileFile::write(const QByteArray& section, const char* key, const std::optional<QByteArray>& value) const
{
    // Without a guard the reason stays empty and the write goes ahead.
    QString error = m_guard ? m_guard() : QString();
    if (!error.isEmpty())
        error = QStringLiteral("%1 not written: %2").arg(m_path, error);
    else if (modIniHandling::WriteIni(m_path, section, key, value, &error))
        return;
    // Reached after a refusal as well as after a failed WriteIni().
    if (m_reportWriteError)
        m_reportWriteError(error);
    else
        qWarning().noquote() << error;
}
