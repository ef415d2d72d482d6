#include "XSha1.h"

#include <algorithm>
#include <cstring>

namespace bncs {
namespace {

constexpr uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

} // namespace

Digest xsha1(const uint8_t* data, size_t length)
{
    uint8_t block[64] = {};
    if (data && length)
        std::memcpy(block, data, std::min<size_t>(length, sizeof block));

    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = getLe32(block + 4 * t);
#pragma GCC unroll 64
    for (int t = 16; t < 80; ++t)
        w[t] = uint32_t(1) << ((w[t - 16] ^ w[t - 14] ^ w[t - 8] ^ w[t - 3]) & 31);

    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // One loop per round function, so that no round branches on its number; unrolled,
    // the five working variables stay in registers instead of being moved each round.
    const auto rounds = [&](int from, uint32_t k, auto f) {
#pragma GCC unroll 20
        for (int t = from; t < from + 20; ++t) {
            const uint32_t temp = rotl(a, 5) + f(b, c, d) + e + k + w[t];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = temp;
        }
    };
    rounds(0, 0x5A827999, [](uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); });
    rounds(20, 0x6ED9EBA1, [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; });
    rounds(40, 0x8F1BBCDC, [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); });
    rounds(60, 0xCA62C1D6, [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; });
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;

    Digest out;
    for (int i = 0; i < 5; ++i)
        putLe32(out.data() + 4 * i, h[i]);
    return out;
}

} // namespace bncs
