// A stand-in hashing library with predictable answers: a key's first digit d is its decoder;
// d = 9 decodes but cannot be hashed, other digits hash to 4 * d bytes 0xA0, 0xA1, ...
// The version check always passes with fixed values.

#include <cstddef>
#include <cstdint>
#include <cstring>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int HashLength(int decoder) { return decoder == 9 ? 0 : decoder * 4; }

} // namespace

STUB_EXPORT int kd_create(const char* key, int length)
{
    if (length <= 0 || key[0] < '1' || key[0] > '9')
        return -1;
    return key[0] - '0';
}

STUB_EXPORT int kd_calculateHash(int decoder, uint32_t, uint32_t) { return HashLength(decoder); }

STUB_EXPORT int kd_getHash(int decoder, char* out)
{
    const int n = HashLength(decoder);
    for (int i = 0; i < n; ++i)
        out[i] = char(0xA0 + i);
    return n;
}

STUB_EXPORT int kd_product(int decoder) { return decoder * 0x100; }
STUB_EXPORT int kd_val1(int decoder) { return decoder * 0x10000; }
STUB_EXPORT int extractMPQNumber(const char*) { return 1; }

STUB_EXPORT int checkRevisionFlat(const char*, const char*, const char*, const char*, int, unsigned long* checksum)
{
    *checksum = 0x5EED;
    return 1;
}

STUB_EXPORT int getExeInfo(const char*, char* buffer, size_t size, uint32_t* version, int)
{
    static const char text[] = "stub.exe 1024";
    if (size < sizeof text)
        return 0;
    std::memcpy(buffer, text, sizeof text);
    *version = 0x01020304;
    return int(sizeof text - 1);
}
