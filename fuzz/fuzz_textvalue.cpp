// A setting's text read as a number. Property: blanks anywhere are ignored, so the text
// with its blanks taken out reads as the same number.

#include "FuzzSupport.h"
#include "TextValue.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray packed = text;
    packed.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n'; });
    const double value = TextValue(text);
    const double packedValue = TextValue(packed);
    const bool same = value == packedValue || (std::isnan(value) && std::isnan(packedValue));
    FuzzSupport::Check(same, "blanks do not change a text's number", QString::number(packedValue, 'g', 17),
                       QString::number(value, 'g', 17));
    return 0;
}
