#pragma once

#include <cstdint>
#include <string>

namespace NmDatabase::Signatures
{
// The public half that a certificate and its public key certificate share. `algorithm` is the
// selector of the self-signature's hash (always SHA-256 for ECDSA); `signature` holds the raw
// self-signature, or "Invalid" until one is made or loaded.
template <class PublicKey> struct SmPublicKeyData
{
    uint32_t algorithm = 1;
    PublicKey publicKey;
    std::string identity = "Unknown";
    std::string signature = "Invalid";
};

constexpr const char* InvalidSignature = "Invalid";
} // namespace NmDatabase::Signatures
