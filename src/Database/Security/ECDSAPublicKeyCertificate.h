/*
 * Declares a certificate object that pairs ECDSA key data with a validity flag checked before use.
 * The data member is const, so a built certificate cannot be assigned to, and the reference from
 * GetData stays good only while the certificate lives.
 */
#pragma once

#include "Database/Security/ECDSACryptoHelper.h"
#include "Database/Security/IPublicKeyCertificate.h"

namespace NmDatabase::Signatures
{
// The public half of an ECDSA certificate; valid from construction.
class ECDSAPublicKeyCertificate : public IPublicKeyCertificate
{
public:
    explicit ECDSAPublicKeyCertificate(const SmPublicKeyData<ECDSACryptoHelper::PublicKey>& data);

    bool VerifySignature(const std::string& signature, const std::string& message) const override;
    void GetPublicKeyXML(std::string& output, bool withDeclaration) const override;
    uint32_t GetAlgorithm() const override;
    const SmPublicKeyData<ECDSACryptoHelper::PublicKey>& GetData() const { return m_data; }

private:
    void CheckIsValid() const;

    bool m_valid = true;
    const SmPublicKeyData<ECDSACryptoHelper::PublicKey> m_data;
};
} // namespace NmDatabase::Signatures
