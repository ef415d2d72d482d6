#pragma once

#include "Bytes.h"

namespace bncs {

// The game servers' broken SHA-1: one 64-byte block, zero-filled, no length
// padding, little-endian words, and a schedule that shifts 1 by the XOR value.
// Bytes past the first 64 do not take part; the servers never hash more.
Digest xsha1(const uint8_t* data, size_t length);

} // namespace bncs
