/*
 * Stateless conversions between the bot's bytes and numbers and the texts, colours and links of
 * the chat window. ServerText decodes first and then flattens through OneLine, so a break in any
 * encoding is caught as a character. Links lets an expression propose addresses, has TrimmedEnd
 * shorten each, and leaves the last word to QUrl. The positions it returns count in the string it
 * was given, so they hold only while that text is unchanged.
 */
#include "modFormat.h"

#include <tavrix/ServerText.h>

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtGui/QPalette>

#include <cstdlib>

namespace modFormat {

QColor ToColor(quint32 value, const QPalette& palette)
{
    // Tested before the masks below, which would turn 0x80000011 into red 17, green 0, blue 0,
    // nearly black.
    if (value == Grey)
        return palette.color(QPalette::Disabled, QPalette::Text);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QString ServerText(const QByteArray& bytes)
{
    return OneLine(tavrix::ServerText(bytes));
}

QString OneLine(QString text)
{
    // One space for each break character keeps the length: "\r\n" becomes two spaces.
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u' ';
    }
    return text;
}

QString WindowTitle(const QString& text)
{
    QString title = text;
    // Qt shows a doubled mark as a literal one: "a[*][*]" appears as "a[*]".
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString TimeStamp(const QTime& time)
{
    // Hours 0 and 12 both show as 12; 13 shows as 01.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const QLocale locale;
    const QString designator = time.hour() < 12 ? locale.amText() : locale.pmText();
    return QStringLiteral("%1:%2:%3 %4 : ")
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(designator);
}

namespace {

// Closing brackets end an address unless it opened one of its own, as in a wiki's page names.
qsizetype TrimmedEnd(const QString& text, qsizetype start, qsizetype end)
{
    static const QString punctuation = QStringLiteral(".,;:!?'*");
    static const std::pair<QChar, QChar> brackets[] = {{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}};
    while (end > start) {
        const QChar last = text[end - 1];
        bool trim = punctuation.contains(last);
        for (const auto& [open, close] : brackets) {
            if (last == close) {
                const QStringView address = QStringView(text).mid(start, end - start);
                trim = address.count(open) < address.count(close);
            }
        }
        if (!trim)
            break;
        --end;
    }
    return end;
}

bool IsWordCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

QList<Link> Links(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("\\bhttps?://[^\\s<>\"\\x00-\\x1f\\x7f]+"), QRegularExpression::CaseInsensitiveOption);
    QList<Link> links;
    // Most lines hold no address: a plain search rules them out before the expression runs.
    if (!text.contains(QStringLiteral("://")))
        return links;
    for (QRegularExpressionMatchIterator it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        const qsizetype end = TrimmedEnd(text, start, match.capturedEnd());
        const QUrl url(text.mid(start, end - start));
        if (url.isValid() && !url.host().isEmpty())
            links.append({start, end - start, url});
    }
    return links;
}

bool Mentions(const QString& text, const QString& name)
{
    // An empty string is found at position 0 of any text, so an unset name could otherwise count
    // as mentioned.
    if (name.isEmpty())
        return false;
    // A hit inside a longer word does not end the search: for "ann" in "joanna ann", position 2
    // fails and position 7 matches.
    for (qsizetype at = text.indexOf(name, 0, Qt::CaseInsensitive); at >= 0; at = text.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + name.size();
        if ((at == 0 || !IsWordCharacter(text[at - 1])) && (end == text.size() || !IsWordCharacter(text[end])))
            return true;
    }
    return false;
}

// Text after the number is ignored, and no number gives 0. The result can be huge, so bound it
// before converting to int.
double LeadingNumber(const QByteArray& value)
{
    // constData() is NUL-terminated, so strtod stops inside the value.
    return std::strtod(value.constData(), nullptr);
}

} // namespace modFormat
