#include "Nls.h"

#include "Sha1.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace bncs {
namespace {

constexpr uint8_t kModulusBigEndian[32] = {
    0xF8, 0xFF, 0x1A, 0x8B, 0x61, 0x99, 0x18, 0x03, 0x21, 0x86, 0xB6, 0x8C, 0xA0, 0x92, 0xB5, 0x55,
    0x7E, 0x97, 0x6C, 0x78, 0xC7, 0x32, 0x12, 0xD9, 0x12, 0x16, 0xF6, 0x65, 0x85, 0x23, 0xC7, 0x87};
constexpr unsigned kGenerator = 47;
// SHA-1(g) XOR SHA-1(N as 32 little-endian bytes).
constexpr uint8_t kI[20] = {0x6c, 0x0e, 0x97, 0xed, 0x0a, 0xf9, 0x6b, 0xab, 0xb1, 0x58,
                            0x89, 0xeb, 0x8b, 0xba, 0x25, 0xa4, 0xf0, 0x8c, 0x01, 0xf8};

struct BnFree
{
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct CtxFree
{
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

// OpenSSL reports allocation failure by null; the exported layer catches this.
template <typename T>
T check(T value)
{
    if (!value)
        throw std::bad_alloc();
    return value;
}

Bn newBn()
{
    return Bn(check(BN_new()));
}
Ctx newCtx()
{
    return Ctx(check(BN_CTX_new()));
}
Bn fromLe(const uint8_t* data, size_t length)
{
    return Bn(check(BN_lebin2bn(data, int(length), nullptr)));
}
Bn fromBe(const uint8_t* data, size_t length)
{
    return Bn(check(BN_bin2bn(data, int(length), nullptr)));
}
Bn modulus()
{
    return fromBe(kModulusBigEndian, sizeof kModulusBigEndian);
}
Bn generator()
{
    Bn g = newBn();
    check(BN_set_word(g.get(), kGenerator));
    return g;
}

// Zero-padded to the full 32 bytes; the servers refuse a value with stale high bytes.
Bytes32 toLe32(const BIGNUM* n)
{
    Bytes32 out{};
    check(BN_bn2lebinpad(n, out.data(), int(out.size())) == int(out.size()));
    return out;
}

std::string asciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

std::span<const uint8_t> bytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// x from the salt and the upper-cased credentials.
Bn privateKey(const std::string& user, const std::string& password, const uint8_t* salt)
{
    const Digest inner = sha1({bytes(user), bytes(":"), bytes(password)});
    const Digest outer = sha1({std::span<const uint8_t>(salt, 32), inner});
    return fromLe(outer.data(), outer.size());
}

Bn powerOfG(const BIGNUM* exponent, BN_CTX* ctx)
{
    Bn result = newBn();
    check(BN_mod_exp(result.get(), generator().get(), exponent, modulus().get(), ctx));
    return result;
}

} // namespace

NlsClient::~NlsClient()
{
    OPENSSL_cleanse(m_secret.data(), m_secret.size());
    OPENSSL_cleanse(m_passwordUpper.data(), m_passwordUpper.size());
}

std::unique_ptr<NlsClient> NlsClient::create(std::string_view user, std::string_view password)
{
    // Uniform in [1, N): draw 256 bits and retry the few draws that land outside.
    std::array<uint8_t, 32> secret;
    for (;;) {
        if (RAND_bytes(secret.data(), int(secret.size())) != 1)
            return nullptr;
        const bool belowN = std::lexicographical_compare(secret.begin(), secret.end(),
                                                         std::begin(kModulusBigEndian),
                                                         std::end(kModulusBigEndian));
        const bool zero = std::all_of(secret.begin(), secret.end(), [](uint8_t b) { return b == 0; });
        if (belowN && !zero)
            break;
    }
    auto client = createWithSecret(user, password, secret);
    OPENSSL_cleanse(secret.data(), secret.size());
    return client;
}

std::unique_ptr<NlsClient> NlsClient::createWithSecret(std::string_view user,
                                                       std::string_view password,
                                                       std::span<const uint8_t> secretBigEndian)
{
    std::unique_ptr<NlsClient> client(new NlsClient);
    if (!client->init(user, password, secretBigEndian))
        return nullptr;
    return client;
}

bool NlsClient::init(std::string_view user, std::string_view password,
                     std::span<const uint8_t> secret)
{
    if (secret.size() > m_secret.size())
        return false;
    m_user = user;
    m_userUpper = asciiUpper(user);
    m_passwordUpper = asciiUpper(password);
    std::copy(secret.begin(), secret.end(), m_secret.end() - secret.size());
    Ctx ctx = newCtx();
    Bn a = fromBe(m_secret.data(), m_secret.size());
    m_A = toLe32(powerOfG(a.get(), ctx.get()).get());
    return true;
}

Bytes32 NlsClient::verifier(const Bytes32& salt) const
{
    Ctx ctx = newCtx();
    return toLe32(powerOfG(privateKey(m_userUpper, m_passwordUpper, salt.data()).get(), ctx.get()).get());
}

Bytes32 NlsClient::randomSalt()
{
    Bytes32 salt;
    if (RAND_bytes(salt.data(), int(salt.size())) != 1)
        throw std::bad_alloc(); // no entropy: refuse rather than hand out a predictable salt
    return salt;
}

NlsClient::Exchange NlsClient::exchange(const uint8_t* B, const uint8_t* salt) const
{
    Ctx ctx = newCtx();
    const Bn n = modulus();
    const Bn x = privateKey(m_userUpper, m_passwordUpper, salt);
    const Bn v = powerOfG(x.get(), ctx.get());
    const Bn b = fromLe(B, 32);

    const Digest hashB = sha1(B, 32);
    const uint32_t u = uint32_t(hashB[0]) << 24 | uint32_t(hashB[1]) << 16 | uint32_t(hashB[2]) << 8
        | uint32_t(hashB[3]);

    // S = (B - v)^(a + u*x) mod N, with B taken as sent.
    Bn base = newBn();
    check(BN_add(base.get(), n.get(), b.get()));
    check(BN_sub(base.get(), base.get(), v.get()));
    check(BN_nnmod(base.get(), base.get(), n.get(), ctx.get()));
    Bn exponent(check(BN_dup(x.get())));
    check(BN_mul_word(exponent.get(), u));
    Bn a = fromBe(m_secret.data(), m_secret.size());
    check(BN_add(exponent.get(), exponent.get(), a.get()));
    Bn s = newBn();
    check(BN_mod_exp(s.get(), base.get(), exponent.get(), n.get(), ctx.get()));

    Exchange e;
    e.S = toLe32(s.get());
    uint8_t even[16], odd[16];
    for (int i = 0; i < 16; ++i) {
        even[i] = e.S[2 * i];
        odd[i] = e.S[2 * i + 1];
    }
    const Digest h0 = sha1(even, sizeof even);
    const Digest h1 = sha1(odd, sizeof odd);
    for (int i = 0; i < 20; ++i) {
        e.K[2 * i] = h0[i];
        e.K[2 * i + 1] = h1[i];
    }
    const Digest userHash = sha1(bytes(m_userUpper).data(), m_userUpper.size());
    e.M1 = sha1({std::span<const uint8_t>(kI), userHash, std::span<const uint8_t>(salt, 32), m_A,
                 std::span<const uint8_t>(B, 32), e.K});
    e.M2 = sha1({m_A, e.M1, e.K});
    OPENSSL_cleanse(even, sizeof even);
    OPENSSL_cleanse(odd, sizeof odd);
    return e;
}

std::optional<Digest> NlsClient::proof(const uint8_t* B, const uint8_t* salt)
{
    if (!m_exchange) {
        if (!B || !salt)
            return std::nullopt;
        m_exchange = exchange(B, salt);
    }
    return m_exchange->M1;
}

bool NlsClient::checkServerProof(const uint8_t* M2, const uint8_t* B, const uint8_t* salt)
{
    if (!M2 || !proof(B, salt))
        return false;
    return CRYPTO_memcmp(M2, m_exchange->M2.data(), m_exchange->M2.size()) == 0;
}

} // namespace bncs
