/*
 * Checks signatures and writes XML from a fixed copy of a DSA certificate's public data. Nothing
 * changes after construction, and each verification builds its own verifier from the stored key.
 */
#include "Database/Security/DSAPublicKeyCertificate.h"

#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/CertificateXml.h"
#include "Database/Security/CryptoFilters.h"
#include "Database/Security/SignaturesError.h"
#include "Primitives/Common/Base64.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase::Signatures
{
DSAPublicKeyCertificate::DSAPublicKeyCertificate(const SmPublicKeyData<DSACryptoHelper::PublicKey>& data)
    : m_data(data)
{
}

// There are two kinds of failure: a certificate marked invalid throws, because no answer would
// mean anything, while a signature that does not match gives false. The signature is expected as
// raw bytes, not Base64.
bool DSAPublicKeyCertificate::VerifySignature(const std::string& signature, const std::string& message) const
{
    if (m_data.signature == InvalidSignature)
        throw CmSignaturesError(QM_LOCATION,
                                "Error verifying signature of hash. The public key certificate is not valid!");
    try
    {
        return CryptoFilters::Verify(DSACryptoHelper::Verifier(m_data.publicKey), signature, message);
    }
    catch (const CryptoPP::Exception&)
    {
        // A library exception during the check counts as a signature that does not verify, so
        // callers need no second error path for malformed input.
        return false;
    }
}

void DSAPublicKeyCertificate::GetPublicKeyXML(std::string& output, bool withDeclaration) const
{
    try
    {
        const NmCommon::CmBase64 base64;
        // The self-signature is written as stored, not recomputed; this class holds no private key
        // to make a new one.
        XML::WritePublicKeyCertificate(output, withDeclaration, DSAAlgorithmText(m_data.algorithm), m_data.identity,
                                       base64.Encode(DSACryptoHelper::GetPublicKeyAsString(m_data.publicKey)),
                                       base64.Encode(m_data.signature));
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION,
                                std::string("Error writing 'public_key_certificate' to XML string! ") + error.what());
    }
    catch (const NmError::CmError& error)
    {
        throw CmSignaturesError(QM_LOCATION, "Error writing 'public_key_certificate' to XML string!", error);
    }
}

uint32_t DSAPublicKeyCertificate::GetAlgorithm() const
{
    return CertificateAlgorithm::DSA;
}
} // namespace NmDatabase::Signatures
