#pragma once

#include "Bytes.h"

#include <string_view>

namespace bncs {

// The password is hashed as raw bytes; lower-casing is the logon's business.
Digest hashPassword(std::string_view password);
Digest doubleHashPassword(std::string_view password, uint32_t clientToken, uint32_t serverToken);

} // namespace bncs
