#pragma once

#include "Database/Security/ECDSACryptoHelper.h"
#include "Database/Security/ICertificate.h"

namespace NmDatabase::Signatures
{
// An ECDSA signing identity on secp256r1; valid only after a generation or load succeeded.
class ECDSACertificate : public ICertificate
{
public:
    ECDSACertificate();

    void Generate(const std::string& identity);
    // Keys and signature as Base64; the self-signature is checked over a fresh encoding of the
    // loaded public key.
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
    void Reset(const std::string& identity);
    void CheckIfValid() const;

    bool m_valid = false;
    SmPublicKeyData<ECDSACryptoHelper::PublicKey> m_data;
    ECDSACryptoHelper::PrivateKey m_privateKey;
};
} // namespace NmDatabase::Signatures
