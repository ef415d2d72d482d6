#pragma once
// The value the profile-writer helper gives the user name on its n-th write. Its length
// changes from write to write, so a partly written profile never looks like a whole one.

#include <QtCore/QByteArray>

inline QByteArray ProfileWriteValue(qint64 n)
{
    return "gen" + QByteArray::number(n) + QByteArray(qsizetype(n % 4) * 4000, 'x');
}
