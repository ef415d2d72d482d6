#pragma once

#include "Bytes.h"

#include <optional>
#include <string_view>

namespace bncs {

// A decoded CD key of one of the three formats (13 digits, 16 or 26 characters).
struct CdKey
{
    int length = 0;          // 13, 16 or 26
    uint32_t product = 0;
    uint32_t publicValue = 0;
    uint32_t privateValue = 0;              // 13/16-character keys
    std::array<uint8_t, 10> longPrivate{};  // 26-character keys, in hashing order

    // Rejects keys of another length, with characters outside the key's alphabet
    // or, for 13/16-character keys, with a failing check value.
    static std::optional<CdKey> decode(std::string_view key);

    // The 20-byte key hash of SID_AUTH_CHECK.
    Digest hash(uint32_t clientToken, uint32_t serverToken) const;
};

} // namespace bncs
