#pragma once
// Text on its way to a terminal. Names, chat and file contents come from users, servers and
// profiles; a control character among them (ESC, BEL, CSI) would steer the terminal instead
// of showing, so every line a program writes to one passes through here.

#include <QtCore/QString>

namespace TerminalText {

// The text with every control character (C0, DEL, C1) replaced by U+FFFD.
QString Printable(QString text);

} // namespace TerminalText
