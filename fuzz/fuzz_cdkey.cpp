// A CD-key as a user might type it into a profile, decoded and hashed with fuzzed tokens.
// Property: a key the library takes gives the same hash for the same tokens every time, and
// every handle is freed again (a leak fails the run).

#include "FuzzInput.h"
#include "FuzzSupport.h"

#include <bncsutil/bncsutil.h>

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int ready = kd_init();
    (void)ready;
    FuzzInput in(data, size);
    const uint32_t clientToken = in.dword();
    const uint32_t serverToken = in.dword();
    const QByteArray key = in.rest();

    const int handle = kd_create(key.constData(), int(key.size()));
    if (handle < 0)
        return 0;
    kd_isValid(handle);
    kd_product(handle);
    kd_val1(handle);
    kd_val2(handle);
    std::array<char, 64> longVal2 = {};
    kd_longVal2(handle, longVal2.data());
    std::array<char, 20> first = {}, second = {};
    const int firstLength = kd_calculateHash(handle, clientToken, serverToken) > 0 ? kd_getHash(handle, first.data()) : 0;
    const int secondLength = kd_calculateHash(handle, clientToken, serverToken) > 0 ? kd_getHash(handle, second.data()) : 0;
    FuzzSupport::Check(firstLength == secondLength && first == second, "a key hashes alike for the same tokens",
                       FuzzSupport::Hex(QByteArray(first.data(), firstLength)), FuzzSupport::Hex(QByteArray(second.data(), secondLength)));
    FuzzSupport::Check(kd_free(handle) > 0, "a live handle can be freed");
    FuzzSupport::Check(kd_free(handle) <= 0, "a freed handle is not live");
    return 0;
}
