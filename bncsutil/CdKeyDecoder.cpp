#include "CdKeyDecoder.h"

#include "Sha1.h"
#include "XSha1.h"

#include <cstring>

namespace bncs {
namespace {

constexpr char kAlphabet16[] = "246789BCDEFGHJKMNPRTVWXZ";
constexpr char kAlphabet26[] = "246789BCDEFGHJKMNPRTVWXYZ";

// Alphabet position of an upper- or lower-case character, or -1.
int alphabetValue(const char* alphabet, char c)
{
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    if (c == '\0')
        return -1;
    const char* found = std::strchr(alphabet, c);
    return found ? int(found - alphabet) : -1;
}

constexpr int hexValue(char c)
{
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

uint32_t parseNumber(const char* text, int count, int base)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value * uint32_t(base) + uint32_t(hexValue(text[i]));
    return value;
}

// Shared final scramble of 13- and 16-character keys; it is its own inverse.
void xorDigits(char* chars, int count)
{
    uint32_t k = 0x13AC9741;
    for (int j = count - 1; j >= 0; --j) {
        char c = chars[j];
        if (c <= '7') {
            chars[j] = char(c ^ (k & 7));
            k >>= 3;
        } else if (c < 'A') {
            chars[j] = char(c ^ (j & 1));
        }
    }
}

std::optional<CdKey> decode13(std::string_view key)
{
    int d[13];
    for (int i = 0; i < 13; ++i) {
        if (key[i] < '0' || key[i] > '9')
            return std::nullopt;
        d[i] = key[i] - '0';
    }
    int a = 3;
    for (int i = 0; i < 12; ++i)
        a += d[i] ^ (2 * a);
    if (a % 10 != d[12])
        return std::nullopt;

    static constexpr int kShuffle[12] = {6, 0, 2, 9, 3, 11, 1, 7, 5, 4, 10, 8};
    char chars[12];
    for (int k = 0; k < 12; ++k)
        chars[k] = key[kShuffle[k]];
    xorDigits(chars, 12);

    CdKey result;
    result.length = 13;
    result.product = parseNumber(chars, 2, 10);
    result.publicValue = parseNumber(chars + 2, 7, 10);
    result.privateValue = parseNumber(chars + 9, 3, 10);
    return result;
}

std::optional<CdKey> decode16(std::string_view key)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    char hex[16];
    uint32_t checksum = 0;
    for (int p = 0; p < 8; ++p) {
        const int a = alphabetValue(kAlphabet16, key[2 * p]);
        const int b = alphabetValue(kAlphabet16, key[2 * p + 1]);
        if (a < 0 || b < 0)
            return std::nullopt;
        int n = 24 * a + b;
        if (n >= 256) {
            n -= 256;
            checksum |= 1u << p;
        }
        hex[2 * p] = kHex[(n >> 4) & 15];
        hex[2 * p + 1] = kHex[n & 15];
    }
    uint32_t v = 3;
    for (int i = 0; i < 16; ++i)
        v += uint32_t(hexValue(hex[i])) ^ (2 * v);
    if ((v & 0xFF) != checksum)
        return std::nullopt;

    static constexpr int kShuffle[16] = {5, 6, 0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 7, 8};
    char chars[16];
    for (int k = 0; k < 16; ++k)
        chars[k] = hex[kShuffle[k]];
    xorDigits(chars, 16);

    CdKey result;
    result.length = 16;
    result.product = parseNumber(chars, 2, 16);
    result.publicValue = parseNumber(chars + 2, 6, 16);
    result.privateValue = parseNumber(chars + 8, 8, 16);
    return result;
}

// Row p substitutes nibble p in the first pass of the 26-character decoding.
constexpr const char* kTranslate[30] = {
    "947FDA3B12C86E50", "9B548F1E7032A6DC", "CE149FABD6087253", "B25ED3901F7CA648",
    "6245B8CEDF71A039", "54EC76DAF2910B83", "C78FB059DA6E2431", "3AE81B542FDC6790",
    "CD1F8E5B3A907246", "DA7E16B8FC523049", "3E75BF8C1A4D0692", "B69418AD7E0CF235",
    "C78D3B0E6F94A152", "C6D9B012F734AE85", "3615BC80FE947AD2", "A7BF280DEC169354",
    "ABD4385910FC7E26", "B4DF163E7AC89250", "96701AD23EFC5B48", "DE56198C2F37B40A",
    "9F4016AE237D5B8C", "3E1A2C84B7D0F695", "72C6A8B0F43E91D5", "C459A28D3F1E67B0",
    "A8ED9F30461C7B25", "3C4A2FDE705816B9", "AC109EDB37F85246", "EA18765C2F0D3B49",
    "38E079FC16D25AB4", "3AC4DB9EF6172058",
};

// The same rows as numbers, converted once at compile time.
constexpr auto kTranslateValues = [] {
    std::array<std::array<uint8_t, 16>, 30> values{};
    for (size_t p = 0; p < values.size(); ++p)
        for (size_t i = 0; i < 16; ++i)
            values[p][i] = uint8_t(hexValue(kTranslate[p][i]));
    return values;
}();

using u128 = unsigned __int128;

std::optional<CdKey> decode26(std::string_view key)
{
    int digits[52];
    int r = 33;
    for (int i = 0; i < 26; ++i) {
        const int value = alphabetValue(kAlphabet26, key[i]);
        if (value < 0)
            return std::nullopt;
        const int p = (r + 1973) % 52;
        const int q = (p + 1973) % 52;
        r = q;
        digits[p] = value / 5;
        digits[q] = value % 5;
    }

    // Four 32-bit limbs, most significant first.  The carry out of adding into a
    // limb is dropped on purpose: the servers compute the value this way.
    uint32_t limbs[4] = {};
    for (int k = 51; k >= 0; --k) {
        uint32_t carry = uint32_t(digits[k]);
        for (int i = 3; i >= 0; --i) {
            const uint64_t product = uint64_t(limbs[i]) * 5;
            limbs[i] = uint32_t(product) + carry;
            carry = uint32_t(product >> 32);
        }
    }
    u128 m = u128(limbs[0]) << 96 | u128(limbs[1]) << 64 | u128(limbs[2]) << 32 | limbs[3];

    uint8_t nibbles[30];
    for (int j = 0; j < 30; ++j)
        nibbles[j] = uint8_t((m >> (4 * j)) & 15);
    for (int p = 29; p >= 0; --p) {
        const auto& row = kTranslateValues[size_t(p)];
        auto at = [&row](int i) { return int(row[size_t(i)]); };
        int v = nibbles[p];
        for (int j = 29; j > p; --j)
            v = at(nibbles[j] ^ at(v));
        for (int j = p - 1; j >= 0; --j)
            v = at(nibbles[j] ^ at(v));
        nibbles[p] = uint8_t(at(v));
    }
    u128 substituted = m >> 120 << 120;
    for (int j = 0; j < 30; ++j)
        substituted |= u128(nibbles[j]) << (4 * j);

    u128 permuted = substituted >> 120 << 120;
    for (int i = 0; i < 120; ++i)
        permuted |= ((substituted >> ((11 * i) % 120)) & 1) << i;

    CdKey result;
    result.length = 26;
    // Arithmetic shift of the top limb, as the servers do it.
    result.product = uint32_t(int32_t(uint32_t(permuted >> 96)) >> 10);
    result.publicValue = uint32_t(permuted >> 80) & 0x3FFFFFF;
    uint8_t bytes[16];
    for (int k = 0; k < 16; ++k)
        bytes[k] = uint8_t(permuted >> (8 * k));
    static constexpr int kOrder[10] = {8, 9, 4, 5, 6, 7, 0, 1, 2, 3};
    for (int k = 0; k < 10; ++k)
        result.longPrivate[k] = bytes[kOrder[k]];
    return result;
}

} // namespace

std::optional<CdKey> CdKey::decode(std::string_view key)
{
    switch (key.size()) {
    case 13:
        return decode13(key);
    case 16:
        return decode16(key);
    case 26:
        return decode26(key);
    default:
        return std::nullopt;
    }
}

Digest CdKey::hash(uint32_t clientToken, uint32_t serverToken) const
{
    uint8_t buffer[26] = {};
    putLe32(buffer, clientToken);
    putLe32(buffer + 4, serverToken);
    putLe32(buffer + 8, product);
    putLe32(buffer + 12, publicValue);
    if (length == 26) {
        std::memcpy(buffer + 16, longPrivate.data(), longPrivate.size());
        return sha1(buffer, 26);
    }
    putLe32(buffer + 16, 0);
    putLe32(buffer + 20, privateValue);
    return xsha1(buffer, 24);
}

} // namespace bncs
