#pragma once
// Reads the tab-separated vector files: '#' lines are comments, the first other
// line names the columns.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

using VectorRow = QHash<QByteArray, QByteArray>;

inline QString vectorPath(const QString& name)
{
    return QStringLiteral(TAVRIX_VECTORS_DIR) + QLatin1Char('/') + name;
}

inline QList<VectorRow> readVectors(const QString& name)
{
    QFile file(vectorPath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QList<QByteArray> columns;
    QList<VectorRow> rows;
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (columns.isEmpty()) {
            columns = fields;
            continue;
        }
        VectorRow row;
        for (qsizetype i = 0; i < columns.size() && i < fields.size(); ++i)
            row.insert(columns[i], fields[i]);
        rows.append(row);
    }
    EXPECT_FALSE(rows.isEmpty()) << name.toStdString();
    return rows;
}

// "(empty)" stands for an empty value in the files.
inline QByteArray vectorText(const QByteArray& field)
{
    return field == "(empty)" ? QByteArray() : field;
}

inline QByteArray vectorHex(const QByteArray& field)
{
    return QByteArray::fromHex(vectorText(field));
}

inline quint32 vectorU32(const QByteArray& field)
{
    return field.toUInt(nullptr, 16);
}
