/*
 * Verifies signatures against one ECDSA public key and writes that key out as an XML certificate
 * document. VerifySignature and GetPublicKeyXML both pass CheckIsValid before they touch the key,
 * while GetAlgorithm answers without it. Encoding and signature arithmetic are left to
 * ECDSACryptoHelper and CryptoFilters.
 */
#include "Database/Security/ECDSAPublicKeyCertificate.h"

#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/CertificateXml.h"
#include "Database/Security/CryptoFilters.h"
#include "Database/Security/SignaturesError.h"
#include "Primitives/Common/Base64.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase::Signatures
{
ECDSAPublicKeyCertificate::ECDSAPublicKeyCertificate(const SmPublicKeyData<ECDSACryptoHelper::PublicKey>& data)
    : m_data(data)
{
}

bool ECDSAPublicKeyCertificate::VerifySignature(const std::string& signature, const std::string& message) const
{
    // Stays outside the try block, so an invalid certificate reaches the caller as an exception
    // and is not mistaken for a signature mismatch.
    CheckIsValid();
    try
    {
        return CryptoFilters::Verify(ECDSACryptoHelper::Scheme::Verifier(m_data.publicKey), signature, message);
    }
    catch (const CryptoPP::Exception&)
    {
        return false;
    }
}

void ECDSAPublicKeyCertificate::GetPublicKeyXML(std::string& output, bool withDeclaration) const
{
    CheckIsValid();
    const NmCommon::CmBase64 base64;
    // Key and signature are binary, hence Base64 for both. The text is built from the stored
    // signature; nothing is signed again here.
    XML::WritePublicKeyCertificate(
        output, withDeclaration, CertificateAlgorithmText(CertificateAlgorithm::ECDSA, m_data.algorithm),
        m_data.identity, base64.Encode(ECDSACryptoHelper::GetPublicKeyAsString(m_data.publicKey)),
        base64.Encode(m_data.signature));
}

uint32_t ECDSAPublicKeyCertificate::GetAlgorithm() const
{
    return CertificateAlgorithm::ECDSA;
}

void ECDSAPublicKeyCertificate::CheckIsValid() const
{
    if (!m_valid)
        throw CmSignaturesError(QM_LOCATION,
                                "Error verifying signature of hash. The public key certificate is not valid!");
}
} // namespace NmDatabase::Signatures
