#pragma once

#include "Database/Security/DSACryptoHelper.h"
#include "Database/Security/ICertificate.h"
#include "Database/Security/PublicKeyData.h"

namespace NmDatabase::Signatures
{
// A 1024-bit DSA signing identity; signatures are DSA over SHA-1, r then s (40 bytes). Valid
// unless its signature is "Invalid", which a failed generation leaves behind.
class DSACertificate : public ICertificate
{
public:
    DSACertificate() = default;

    // New keys and a self-signature hashed with `hashingAlgorithm`. Failures:
    // CmSignaturesError "Error generating Orvanta certificate! " (+ the library's text), with
    // identity "Unkown" and signature "Invalid" left behind.
    void GenerateOrvantaCertificate(const std::string& identity, uint32_t hashingAlgorithm);
    // Keys and signature as Base64. The self-signature is checked over the public key text as
    // given, so a changed line break fails too. Library failures: "Error decoding certificate" +
    // text; the system's own errors: "Error reading certificate" around them.
    void FromStrings(const std::string& algorithm, const std::string& identity, const std::string& privateKey,
                     const std::string& publicKey, const std::string& signature);

    void GetPublicKeyXML(std::string& output, bool withDeclaration) const override;
    void GetPrivateKeyXML(std::string& output, bool withDeclaration) const override;
    void CreateSignature(std::string& output, const std::string& message) const override;
    std::unique_ptr<IPublicKeyCertificate> GetPublicKeyCertificate() const override;
    std::string GetIdentity() const override { return m_data.identity; }
    uint32_t GetHashingAlgorithm() const override { return m_data.algorithm; }
    uint32_t GetAlgorithm() const override;

private:
    bool IsValid() const { return m_data.signature != InvalidSignature; }

    SmPublicKeyData<DSACryptoHelper::PublicKey> m_data;
    DSACryptoHelper::PrivateKey m_privateKey;
};
} // namespace NmDatabase::Signatures
