#include "Sha1.h"

#include <openssl/evp.h>

#include <memory>
#include <new>

namespace bncs {

Digest sha1(std::initializer_list<std::span<const uint8_t>> pieces)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Digest out{};
    unsigned int length = 0;
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) == 1;
    for (const auto& piece : pieces)
        ok = ok && EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx.get(), out.data(), &length) == 1 && length == out.size();
    // Only allocation failure gets here; the exported functions turn it into their failure value.
    if (!ok)
        throw std::bad_alloc();
    return out;
}

} // namespace bncs
