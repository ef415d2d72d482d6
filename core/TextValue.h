#pragma once

#include <QtCore/QByteArray>

// The number at the start of a setting's text, read the way the profile's users expect:
// blanks anywhere are ignored, "&H" introduces hexadecimal, and anything else that cannot
// continue the number ends it. A text without a number is 0.
double TextValue(const QByteArray& text);
