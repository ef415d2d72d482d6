#include "PasswordHash.h"

#include "XSha1.h"

#include <cstring>

namespace bncs {

Digest hashPassword(std::string_view password)
{
    return xsha1(reinterpret_cast<const uint8_t*>(password.data()), password.size());
}

Digest doubleHashPassword(std::string_view password, uint32_t clientToken, uint32_t serverToken)
{
    uint8_t buffer[28];
    putLe32(buffer, clientToken);
    putLe32(buffer + 4, serverToken);
    const Digest inner = hashPassword(password);
    std::memcpy(buffer + 8, inner.data(), inner.size());
    return xsha1(buffer, sizeof buffer);
}

} // namespace bncs
