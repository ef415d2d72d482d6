#pragma once
// Server texts are bytes in no declared encoding; every plug-in shows them the way the chat
// window does, so a name reads the same everywhere.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringDecoder>

namespace tavrix {

// The bytes as UTF-8 where they are valid UTF-8, else as Latin-1.
inline QString ServerText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

} // namespace tavrix
