#include "modFormat.h"

#include <tavrix/ServerText.h>

#include <QtCore/QLocale>
#include <QtGui/QPalette>

#include <cstdlib>

namespace modFormat {

QColor ToColor(quint32 value, const QPalette& palette)
{
    if (value == Grey)
        return palette.color(QPalette::Disabled, QPalette::Text);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QString ServerText(const QByteArray& bytes)
{
    QString text = tavrix::ServerText(bytes);
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u' ';
    }
    return text;
}

QString WindowTitle(const QString& text)
{
    QString title = text;
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString TimeStamp(const QTime& time)
{
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const QLocale locale;
    const QString designator = time.hour() < 12 ? locale.amText() : locale.pmText();
    return QStringLiteral("%1:%2:%3 %4 : ")
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(designator);
}

double LeadingNumber(const QByteArray& value)
{
    // constData() is NUL-terminated, so strtod stops inside the value.
    return std::strtod(value.constData(), nullptr);
}

} // namespace modFormat
