// The archive number in the name a server gives for the version check. Property: it is the
// digit just before the first dot, 0 for any other character there, and -1 for a name
// without a dot or with nothing before it.

#include "FuzzSupport.h"

#include <bncsutil/bncsutil.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray name(reinterpret_cast<const char*>(data), qsizetype(size));
    name.truncate(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'));
    const qsizetype dot = name.indexOf('.');
    int expected = -1;
    if (dot > 0) {
        const char c = name.at(dot - 1);
        expected = c >= '0' && c <= '9' ? c - '0' : 0;
    }
    const int actual = extractMPQNumber(name.constData());
    FuzzSupport::Check(actual == expected, "the archive number is the digit before the first dot",
                       QString::number(expected), QString::number(actual) + QStringLiteral(" for ") + FuzzSupport::Hex(name));
    return 0;
}
