#include "Sha1.h"

#include <openssl/evp.h>

#include <memory>
#include <new>

namespace bncs {
namespace {

// Fetching the algorithm and making a context are far dearer than hashing the few
// bytes of a logon, so the algorithm is fetched once and each thread keeps one context.
const EVP_MD* sha1Algorithm()
{
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "SHA1", nullptr), EVP_MD_free);
    return md.get();
}

EVP_MD_CTX* threadContext()
{
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return ctx.get();
}

} // namespace

Digest sha1(std::initializer_list<std::span<const uint8_t>> pieces)
{
    const EVP_MD* md = sha1Algorithm();
    EVP_MD_CTX* ctx = threadContext();
    Digest out{};
    unsigned int length = 0;
    bool ok = md && ctx && EVP_DigestInit_ex2(ctx, md, nullptr) == 1;
    for (const auto& piece : pieces)
        ok = ok && EVP_DigestUpdate(ctx, piece.data(), piece.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx, out.data(), &length) == 1 && length == out.size();
    // Only allocation failure gets here; the exported functions turn it into their failure value.
    if (!ok)
        throw std::bad_alloc();
    return out;
}

} // namespace bncs
