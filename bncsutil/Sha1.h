#pragma once

#include "Bytes.h"

#include <initializer_list>
#include <span>

namespace bncs {

// Standard SHA-1 (OpenSSL) over the concatenation of the given pieces.
Digest sha1(std::initializer_list<std::span<const uint8_t>> pieces);

inline Digest sha1(const uint8_t* data, size_t length)
{
    return sha1({std::span<const uint8_t>(data, length)});
}

} // namespace bncs
