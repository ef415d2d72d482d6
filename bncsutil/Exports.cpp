// The C interface.  Nothing thrown inside may cross it, and every handle or
// pointer the caller passes is checked before use.
#include "bncsutil/bncsutil.h"

#include "CdKeyDecoder.h"
#include "CheckRevision.h"
#include "ExeInfo.h"
#include "MpqNumber.h"
#include "Nls.h"
#include "PasswordHash.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

struct nls_t
{
    std::unique_ptr<bncs::NlsClient> client;
};

namespace {

struct KeyEntry
{
    bncs::CdKey key;
    std::optional<bncs::Digest> hash;
};

// Handles are never reused while the library is loaded, so a freed handle
// stays dead instead of silently naming someone else's key.
class KeyTable
{
public:
    int add(const bncs::CdKey& key)
    {
        std::lock_guard lock(m_mutex);
        if (m_next == INT_MAX)
            return -1;
        const int handle = m_next++;
        m_keys.emplace(handle, KeyEntry{key, std::nullopt});
        return handle;
    }
    bool remove(int handle)
    {
        std::lock_guard lock(m_mutex);
        return m_keys.erase(handle) == 1;
    }
    template <typename F>
    auto with(int handle, F&& f, decltype(f(std::declval<KeyEntry&>())) otherwise)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_keys.find(handle);
        return it == m_keys.end() ? otherwise : f(it->second);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<int, KeyEntry> m_keys;
    int m_next = 0;
};

KeyTable& keys()
{
    static KeyTable table;
    return table;
}

// Live NLS states, so that a stale or foreign pointer is refused, not dereferenced.
class NlsRegistry
{
public:
    nls_t* add(std::unique_ptr<bncs::NlsClient> client)
    {
        if (!client)
            return nullptr;
        auto state = std::make_unique<nls_t>();
        state->client = std::move(client);
        std::lock_guard lock(m_mutex);
        m_live.insert(state.get());
        return state.release();
    }
    bool live(nls_t* state)
    {
        std::lock_guard lock(m_mutex);
        return state && m_live.count(state) == 1;
    }
    void remove(nls_t* state)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!state || m_live.erase(state) == 0)
                return;
        }
        delete state;
    }

private:
    std::mutex m_mutex;
    std::unordered_set<nls_t*> m_live;
};

NlsRegistry& nlsStates()
{
    static NlsRegistry registry;
    return registry;
}

template <typename F, typename R>
R guarded(F&& f, R failure)
{
    try {
        return f();
    } catch (...) {
        return failure;
    }
}

template <typename F>
void guardedVoid(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

// The key text up to `length` characters or its first NUL, whichever comes first.
std::string_view keyText(const char* key, int length)
{
    if (!key || length < 0)
        return {};
    return {key, ::strnlen(key, size_t(length))};
}

} // namespace

extern "C" {

BNCSUTIL_API int kd_init(void)
{
    return 1;
}

BNCSUTIL_API int kd_create(const char* key, int length)
{
    return guarded(
        [&] {
            const std::string_view text = keyText(key, length);
            if (!key || length < 0 || text.size() != size_t(length))
                return -1;
            const auto decoded = bncs::CdKey::decode(text);
            return decoded ? keys().add(*decoded) : -1;
        },
        -1);
}

BNCSUTIL_API int kd_free(int handle)
{
    return keys().remove(handle) ? 1 : 0;
}

BNCSUTIL_API int kd_isValid(int handle)
{
    return keys().with(handle, [](KeyEntry&) { return 1; }, 0);
}

BNCSUTIL_API int kd_product(int handle)
{
    return keys().with(handle, [](KeyEntry& e) { return int(e.key.product); }, -1);
}

BNCSUTIL_API int kd_val1(int handle)
{
    return keys().with(handle, [](KeyEntry& e) { return int(e.key.publicValue); }, -1);
}

BNCSUTIL_API int kd_val2(int handle)
{
    return keys().with(
        handle, [](KeyEntry& e) { return e.key.length == 26 ? 0 : int(e.key.privateValue); }, -1);
}

BNCSUTIL_API int kd_longVal2(int handle, char* out)
{
    if (!out)
        return 0;
    return keys().with(
        handle,
        [out](KeyEntry& e) {
            if (e.key.length != 26)
                return 0;
            std::memcpy(out, e.key.longPrivate.data(), e.key.longPrivate.size());
            return int(e.key.longPrivate.size());
        },
        0);
}

BNCSUTIL_API int kd_calculateHash(int handle, uint32_t clientToken, uint32_t serverToken)
{
    return guarded(
        [&] {
            return keys().with(
                handle,
                [&](KeyEntry& e) {
                    e.hash = e.key.hash(clientToken, serverToken);
                    return int(e.hash->size());
                },
                0);
        },
        0);
}

BNCSUTIL_API int kd_getHash(int handle, char* out)
{
    if (!out)
        return 0;
    return keys().with(
        handle,
        [out](KeyEntry& e) {
            if (!e.hash)
                return 0;
            std::memcpy(out, e.hash->data(), e.hash->size());
            return int(e.hash->size());
        },
        0);
}

BNCSUTIL_API void hashPassword(const char* password, char* out20)
{
    if (!password || !out20)
        return;
    const auto digest = bncs::hashPassword(password);
    std::memcpy(out20, digest.data(), digest.size());
}

BNCSUTIL_API void doubleHashPassword(const char* password, uint32_t clientToken,
                                     uint32_t serverToken, char* out20)
{
    if (!password || !out20)
        return;
    const auto digest = bncs::doubleHashPassword(password, clientToken, serverToken);
    std::memcpy(out20, digest.data(), digest.size());
}

BNCSUTIL_API int extractMPQNumber(const char* archiveName)
{
    return bncs::extractMpqNumber(archiveName);
}

BNCSUTIL_API int checkRevisionFlat(const char* formula, const char* file1, const char* file2,
                                   const char* file3, int archiveNumber, unsigned long* checksum)
{
    if (!formula || !checksum)
        return 0;
    return guarded(
        [&] {
            const char* const files[3] = {file1, file2, file3};
            uint32_t result = 0;
            if (!bncs::checkRevision(formula, files, archiveNumber, result))
                return 0;
            *checksum = result;
            return 1;
        },
        0);
}

BNCSUTIL_API int getExeInfo(const char* file, char* buffer, size_t size, uint32_t* version,
                            int platform)
{
    return guarded([&] { return bncs::exeInfo(file, buffer, size, version, platform); }, 0);
}

BNCSUTIL_API nls_t* nls_init(const char* user, const char* password)
{
    if (!user || !password)
        return nullptr;
    return guarded([&] { return nlsStates().add(bncs::NlsClient::create(user, password)); },
                   static_cast<nls_t*>(nullptr));
}

BNCSUTIL_API void nls_free(nls_t* nls)
{
    nlsStates().remove(nls);
}

BNCSUTIL_API void nls_get_A(nls_t* nls, char* out32)
{
    if (!out32 || !nlsStates().live(nls))
        return;
    const auto& A = nls->client->publicKey();
    std::memcpy(out32, A.data(), A.size());
}

BNCSUTIL_API void nls_get_M1(nls_t* nls, char* out20, const char* B32, const char* salt32)
{
    if (!out20 || !nlsStates().live(nls))
        return;
    guardedVoid([&] {
        const auto M1 = nls->client->proof(reinterpret_cast<const uint8_t*>(B32),
                                           reinterpret_cast<const uint8_t*>(salt32));
        if (M1)
            std::memcpy(out20, M1->data(), M1->size());
    });
}

BNCSUTIL_API int nls_check_M2(nls_t* nls, const char* M2, const char* B32, const char* salt32)
{
    if (!M2 || !nlsStates().live(nls))
        return 0;
    return guarded(
        [&] {
            return nls->client->checkServerProof(reinterpret_cast<const uint8_t*>(M2),
                                                 reinterpret_cast<const uint8_t*>(B32),
                                                 reinterpret_cast<const uint8_t*>(salt32))
                ? 1
                : 0;
        },
        0);
}

BNCSUTIL_API unsigned long nls_account_create(nls_t* nls, char* buffer, unsigned long size)
{
    if (!buffer || !nlsStates().live(nls))
        return 0;
    return guarded(
        [&]() -> unsigned long {
            const std::string& user = nls->client->user();
            const unsigned long needed = user.size() + 65;
            if (size < needed)
                return 0;
            const bncs::Bytes32 salt = bncs::NlsClient::randomSalt();
            const bncs::Bytes32 verifier = nls->client->verifier(salt);
            std::memcpy(buffer, salt.data(), 32);
            std::memcpy(buffer + 32, verifier.data(), 32);
            // The name goes out as the caller spelled it: the server keeps this
            // spelling for the account, while the hashes use the upper case.
            std::memcpy(buffer + 64, user.c_str(), user.size() + 1);
            return needed;
        },
        0ul);
}

BNCSUTIL_API nls_t* nls_account_change_proof(nls_t* nls, char* out84, const char* newPassword,
                                             const char* B32, const char* salt32)
{
    if (!out84 || !newPassword || !nlsStates().live(nls))
        return nullptr;
    return guarded(
        [&]() -> nls_t* {
            const auto M1 = nls->client->proof(reinterpret_cast<const uint8_t*>(B32),
                                               reinterpret_cast<const uint8_t*>(salt32));
            if (!M1)
                return nullptr;
            auto next = bncs::NlsClient::create(nls->client->user(), newPassword);
            if (!next)
                return nullptr;
            const bncs::Bytes32 salt = bncs::NlsClient::randomSalt();
            const bncs::Bytes32 verifier = next->verifier(salt);
            std::memcpy(out84, M1->data(), 20);
            std::memcpy(out84 + 20, salt.data(), 32);
            std::memcpy(out84 + 52, verifier.data(), 32);
            return nlsStates().add(std::move(next));
        },
        static_cast<nls_t*>(nullptr));
}

} // extern "C"
