/*
 * Checks each UTF-16 unit in place; tabs and line breaks are replaced too.
 */
#include "TerminalText.h"

namespace TerminalText {

QString Printable(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace TerminalText
