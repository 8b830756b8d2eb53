/*
 * Manages an ECDSA key pair on secp256r1 together with its self-signed identity. Generation and
 * loading both start with Reset, which clears the valid flag, and set the flag as their last step,
 * so a throw in between leaves a certificate that cannot sign. Key creation, encoding, signing and
 * checking are done by ECDSACryptoHelper on the data held here.
 */
#include "Database/Security/ECDSACertificate.h"

#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/CertificateXml.h"
#include "Database/Security/CryptoFilters.h"
#include "Database/Security/ECDSAPublicKeyCertificate.h"
#include "Database/Security/HashingAlgorithm.h"
#include "Database/Security/SignaturesError.h"
#include "Primitives/Common/Base64.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase::Signatures
{
ECDSACertificate::ECDSACertificate()
{
    m_data.algorithm = SigningAlgorithm::SHA2;
}

// The identity must be in place before the helper runs, because the self-signature hashes it. The
// key objects keep their former contents; the cleared flag is what stops their use in
// CreateSignature.
void ECDSACertificate::Reset(const std::string& identity)
{
    m_valid = false;
    m_data.identity = identity;
    m_data.signature = InvalidSignature;
    m_data.algorithm = SigningAlgorithm::SHA2;
}

void ECDSACertificate::Generate(const std::string& identity)
{
    Reset(identity);
    ECDSACryptoHelper::CreateKeysAndSignature(m_data, m_privateKey);
    m_valid = true;
}

void ECDSACertificate::FromStrings(const std::string& algorithm, const std::string& identity,
                                   const std::string& privateKey, const std::string& publicKey,
                                   const std::string& signature)
{
    Reset(identity);
    // Checked after Reset, so text of another kind also leaves the certificate invalid.
    if (CertificateKindFromText(algorithm) != CertificateAlgorithm::ECDSA)
        throw CmSignaturesError(QM_LOCATION, "Error decoding certificate algorithm:");
    const NmCommon::CmBase64 base64;
    // All three texts are decoded before the first key is loaded, so a throw while decoding leaves
    // the key objects as they were.
    const std::string publicDer = base64.Decode(publicKey);
    const std::string signatureBytes = base64.Decode(signature);
    const std::string privateDer = base64.Decode(privateKey);
    ECDSACryptoHelper::LoadPublicKey(m_data.publicKey, publicDer);
    ECDSACryptoHelper::LoadPrivateKey(m_privateKey, privateDer);
    // Stored before the check, since VerifyCertificateSignature reads identity, key and signature
    // together from m_data.
    m_data.signature = signatureBytes;
    // Only this call needs the translation: the two load functions above already turn library
    // exceptions into CmSignaturesError.
    try
    {
        ECDSACryptoHelper::VerifyCertificateSignature(m_data);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error decoding certificate") + error.what());
    }
    m_valid = true;
}

void ECDSACertificate::GetPublicKeyXML(std::string& output, bool withDeclaration) const
{
    ECDSAPublicKeyCertificate(m_data).GetPublicKeyXML(output, withDeclaration);
}

void ECDSACertificate::GetPrivateKeyXML(std::string& output, bool withDeclaration) const
{
    const NmCommon::CmBase64 base64;
    // No try block is needed for the keys, as both helper functions translate the library's
    // exceptions themselves.
    XML::WritePrivateDatabaseCertificate(
        output, withDeclaration, CertificateAlgorithmText(CertificateAlgorithm::ECDSA, m_data.algorithm),
        m_data.identity, base64.Encode(ECDSACryptoHelper::GetPrivateKeyAsString(m_privateKey)),
        base64.Encode(ECDSACryptoHelper::GetPublicKeyAsString(m_data.publicKey)), base64.Encode(m_data.signature));
}

void ECDSACertificate::CreateSignature(std::string& output, const std::string& message) const
{
    CheckIfValid();
    // A pool for each call means const calls share no generator state. output is assigned only
    // once the signature is complete, so a failure leaves its old contents.
    CryptoPP::AutoSeededRandomPool pool;
    CryptoFilters::Reseed(pool);
    output = ECDSACryptoHelper::MakeSignature(pool, m_privateKey, message);
}

std::unique_ptr<IPublicKeyCertificate> ECDSACertificate::GetPublicKeyCertificate() const
{
    // A copy of the public data: a later Generate or FromStrings here does not reach certificates
    // already given out.
    return std::make_unique<ECDSAPublicKeyCertificate>(m_data);
}

uint32_t ECDSACertificate::GetAlgorithm() const
{
    return CertificateAlgorithm::ECDSA;
}

void ECDSACertificate::CheckIfValid() const
{
    if (!m_valid)
        throw CmSignaturesError(QM_LOCATION, "The certificate is not valid");
}
} // namespace NmDatabase::Signatures
