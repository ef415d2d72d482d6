#pragma once
// Texts and colours of the chat pane: server bytes to display text, colour values to QColor,
// and the time stamp in front of every line.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QList>
#include <QtCore/QTime>
#include <QtCore/QUrl>
#include <QtGui/QColor>

class QPalette;

namespace modFormat {

// Colours are 24-bit values with red in the lowest byte; Grey is the system's colour for
// disabled text, which the pane takes from its palette.
constexpr quint32 Red = 0x0000FF;
constexpr quint32 Green = 0x00FF00;
constexpr quint32 Yellow = 0x00FFFF;
constexpr quint32 Cyan = 0xFFFF00;
constexpr quint32 White = 0xFFFFFF;
constexpr quint32 Grey = 0x80000011;
// Backgrounds: a line that mentions the bot, a match of the find text, and the current match.
constexpr quint32 MentionBackground = 0x481830;
constexpr quint32 FindBackground = 0x50C8FF;
constexpr quint32 CurrentFindBackground = 0x0078FF;

QColor ToColor(quint32 value, const QPalette& palette);

// Server texts are bytes: UTF-8 where they are valid UTF-8, else Latin-1. Line and paragraph
// breaks become spaces, so one event stays one chat line.
QString ServerText(const QByteArray& bytes);
// text with its line and paragraph breaks as spaces.
QString OneLine(QString text);

// A window title that shows text as it is: Qt reads "[*]" in a title as the modified mark.
QString WindowTitle(const QString& text);

// "hh:mm:ss AM : " on the 12-hour clock with the locale's AM/PM designator.
QString TimeStamp(const QTime& time);

// An address in a chat line: where it stands in the text, and where it leads.
struct Link {
    qsizetype start;
    qsizetype length;
    QUrl url;
};

// The http:// and https:// addresses in a text, in order; nothing else is a link. An address
// ends at a blank, a control character or one of <>"; punctuation after it is not part of it.
QList<Link> Links(const QString& text);

// Whether text holds name, ignoring case, as a word of its own (no letter, digit or "_"
// right before or after it).
bool Mentions(const QString& text, const QString& name);

// The number at the start of a profile value, as the options read it ("1" is 1, "" is 0).
double LeadingNumber(const QByteArray& value);

} // namespace modFormat
