/*
 * Declares the verifying side of a DSA certificate, which carries the public key data and no
 * private key.
 */
#pragma once

#include "Database/Security/DSACryptoHelper.h"
#include "Database/Security/IPublicKeyCertificate.h"
#include "Database/Security/PublicKeyData.h"

namespace NmDatabase::Signatures
{
// The public half of a DSA certificate; valid unless its signature is "Invalid".
class DSAPublicKeyCertificate : public IPublicKeyCertificate
{
public:
    explicit DSAPublicKeyCertificate(const SmPublicKeyData<DSACryptoHelper::PublicKey>& data);

    bool VerifySignature(const std::string& signature, const std::string& message) const override;
    void GetPublicKeyXML(std::string& output, bool withDeclaration) const override;
    uint32_t GetAlgorithm() const override;
    // The reference points into this object and must not be used after the certificate is
    // destroyed.
    const SmPublicKeyData<DSACryptoHelper::PublicKey>& GetData() const { return m_data; }

private:
    // Held by value, so it outlives the certificate it came from; const, so it cannot be
    // reassigned after construction.
    const SmPublicKeyData<DSACryptoHelper::PublicKey> m_data;
};
} // namespace NmDatabase::Signatures
