#pragma once

#include "Bytes.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bncs {

using Bytes32 = std::array<uint8_t, 32>;

// Client side of the SRP exchange of the NLS logon (the version with the
// 256-bit modulus, g = 47).  Every 256-bit value is 32 bytes little-endian,
// always zero-padded.
class NlsClient
{
public:
    ~NlsClient();
    NlsClient(const NlsClient&) = delete;
    NlsClient& operator=(const NlsClient&) = delete;

    // A random secret from the system CSPRNG; nullptr if none is available.
    static std::unique_ptr<NlsClient> create(std::string_view user, std::string_view password);
    // For known-answer tests: the secret as a big-endian number (must be below N).
    static std::unique_ptr<NlsClient> createWithSecret(std::string_view user,
                                                       std::string_view password,
                                                       std::span<const uint8_t> secretBigEndian);

    const Bytes32& publicKey() const { return m_A; }

    // M1 for a server's B and salt.  The first call's result is kept, so the proof
    // of a password change and the later check of M2 use the same exchange.
    std::optional<Digest> proof(const uint8_t* B, const uint8_t* salt);
    // True when M2 is the server's proof for the exchange of proof(); with B and
    // salt given and no exchange yet, proof() is run first.
    bool checkServerProof(const uint8_t* M2, const uint8_t* B, const uint8_t* salt);

    // The verifier v = g^x for this account and a salt.
    Bytes32 verifier(const Bytes32& salt) const;
    static Bytes32 randomSalt();

    const std::string& user() const { return m_user; }

    // Internals exposed for known-answer tests.
    struct Exchange
    {
        Bytes32 S;
        std::array<uint8_t, 40> K;
        Digest M1;
        Digest M2;
    };
    Exchange exchange(const uint8_t* B, const uint8_t* salt) const;

private:
    NlsClient() = default;
    bool init(std::string_view user, std::string_view password, std::span<const uint8_t> secret);

    std::string m_user;      // as given, for the account-creation payload
    std::string m_userUpper; // what the hashes use
    std::string m_passwordUpper;
    std::array<uint8_t, 32> m_secret{}; // big-endian
    Bytes32 m_A{};
    std::optional<Exchange> m_exchange;
};

} // namespace bncs
