#pragma once
// Reads a Murmex window back as text: every chat line as its coloured pieces after the time
// stamp, and every row of the user list. Works on a window from the loaded library too.

#include <QtCore/QStringList>

class ChatView;
class QAbstractItemView;
class QWidget;

namespace PaneReader {

// One entry per line: "colour:text|colour:text", colours named red, green, yellow, cyan,
// white and grey (or #rrggbb); the grey time stamp is checked and left out.
QStringList Lines(const ChatView& pane);
// The chat pane of a window from this program or from the loaded library.
const ChatView& Pane(const QWidget& window);
// One entry per row: "name:ping:image index".
QStringList Rows(const QAbstractItemView& list);
// The open Murmex windows of the application.
QList<QWidget*> Windows();

} // namespace PaneReader
