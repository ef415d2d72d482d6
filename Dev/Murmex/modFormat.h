#pragma once
// Texts and colours of the chat pane: server bytes to display text, colour values to QColor,
// and the time stamp in front of every line.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTime>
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

QColor ToColor(quint32 value, const QPalette& palette);

// Server texts are bytes: UTF-8 where they are valid UTF-8, else Latin-1. Line and paragraph
// breaks become spaces, so one event stays one chat line.
QString ServerText(const QByteArray& bytes);

// A window title that shows text as it is: Qt reads "[*]" in a title as the modified mark.
QString WindowTitle(const QString& text);

// "hh:mm:ss AM : " on the 12-hour clock with the locale's AM/PM designator.
QString TimeStamp(const QTime& time);

// The number at the start of a profile value, as the options read it ("1" is 1, "" is 0).
double LeadingNumber(const QByteArray& value);

} // namespace modFormat
