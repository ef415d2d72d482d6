#include "MpqNumber.h"

#include <cstring>

namespace bncs {

int extractMpqNumber(const char* archiveName)
{
    if (!archiveName)
        return -1;
    const char* dot = std::strchr(archiveName, '.');
    // A leading dot leaves nothing to read before it.
    if (!dot || dot == archiveName)
        return -1;
    const char c = dot[-1];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

} // namespace bncs
