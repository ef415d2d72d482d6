#pragma once
// Small files in a temporary folder of the process, rewritten for every run of a hashing
// target: the hashing library reads its inputs from files by name.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdlib>

class HashFiles {
public:
    // Writes file number index and returns its path in the encoding the library takes.
    QByteArray write(int index, const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("file%1.bin").arg(index));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            std::abort();
        return QFile::encodeName(path);
    }

private:
    QTemporaryDir m_dir;
};
