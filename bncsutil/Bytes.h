#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bncs {

using Digest = std::array<uint8_t, 20>;

inline void putLe32(uint8_t* out, uint32_t v)
{
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
    out[3] = uint8_t(v >> 24);
}

inline uint32_t getLe32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

inline uint16_t getLe16(const uint8_t* in)
{
    return uint16_t(in[0] | in[1] << 8);
}

} // namespace bncs
