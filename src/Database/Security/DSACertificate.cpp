/*
 * Makes, loads, exports and signs with a DSA key pair that a self-signature ties to an identity.
 * Generation and loading both fill m_data and m_privateKey, so one of them has to succeed before
 * signing. The self-signature covers a hash of the identity paired with the Base64 text of the
 * public key's DER, so both sides must build that text alike. Keys and signatures are held in
 * binary form and become Base64 only in the XML. The public half is handed out as a copy of
 * m_data.
 */
#include "Database/Security/DSACertificate.h"

#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/CertificateXml.h"
#include "Database/Security/CryptoFilters.h"
#include "Database/Security/DSAPublicKeyCertificate.h"
#include "Database/Security/Hashing.h"
#include "Database/Security/SignaturesError.h"
#include "Primitives/Common/Base64.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase::Signatures
{
namespace
{
constexpr unsigned int KeySize = 1024;
}

void DSACertificate::GenerateOrvantaCertificate(const std::string& identity, uint32_t hashingAlgorithm)
{
    // Whatever fails, the certificate must not sign with half-made keys.
    const auto invalidate = [this]
    {
        // These two values are the whole invalid state: IsValid compares the signature with
        // InvalidSignature, so CreateSignature refuses to work from here on. The key objects
        // themselves are not cleared.
        m_data.identity = "Unkown";
        m_data.signature = InvalidSignature;
    };
    try
    {
        m_data.identity = identity;
        CryptoPP::AutoSeededRandomPool pool;
        CryptoFilters::Reseed(pool);
        m_privateKey.GenerateRandomWithKeySize(pool, KeySize);
        // The public key is derived from the private one, so the two belong together; AssignFrom
        // must follow the generation.
        m_data.publicKey.AssignFrom(m_privateKey);
        if (!m_privateKey.Validate(pool, 3) || !m_data.publicKey.Validate(pool, 3))
            throw CmSignaturesError(
                QM_LOCATION,
                "Error generating Orvanta certificate. The public and private DSA keys could not be generated!");
        // The hash takes the Base64 text, not the DER bytes, because FromStrings hashes the key
        // text it is given.
        const std::string publicKey =
            NmCommon::CmBase64().Encode(DSACryptoHelper::GetPublicKeyAsString(m_data.publicKey));
        m_data.algorithm = hashingAlgorithm;
        const std::string message = CalculateHashOfPair(m_data.identity, publicKey, hashingAlgorithm);
        m_data.signature.clear();
        // Signing comes last because the message needs the finished public key. The signer applies
        // its own SHA-1 to the message, so what gets signed is a hash of the hash text.
        m_data.signature = CryptoFilters::Sign(DSACryptoHelper::Signer(m_privateKey), message);
    }
    catch (const CryptoPP::Exception& error)
    {
        invalidate();
        throw CmSignaturesError(QM_LOCATION, std::string("Error generating Orvanta certificate! ") + error.what());
    }
    catch (const NmError::CmError& error)
    {
        invalidate();
        throw CmSignaturesError(QM_LOCATION, "Error generating Orvanta certificate! ", error);
    }
    catch (...)
    {
        // Anything else, such as std::bad_alloc, keeps its type, but the certificate is still
        // marked invalid first.
        invalidate();
        throw;
    }
}

void DSACertificate::FromStrings(const std::string& algorithm, const std::string& identity,
                                 const std::string& privateKey, const std::string& publicKey,
                                 const std::string& signature)
{
    try
    {
        const NmCommon::CmBase64 base64;
        m_data.identity = identity;
        CryptoFilters::LoadKey(m_data.publicKey, base64.Decode(publicKey));
        m_data.signature = base64.Decode(signature);
        // The comparison is exact and has no error case: "SHA2" selects SHA2, while "sha2", an
        // empty text or any other word selects MD5. The choice must be made before the hash below,
        // which reads it from m_data.
        m_data.algorithm = algorithm == "SHA2" ? SigningAlgorithm::SHA2 : SigningAlgorithm::MD5;
        CryptoFilters::LoadKey(m_privateKey, base64.Decode(privateKey));
        const std::string message = CalculateHashOfPair(m_data.identity, publicKey, m_data.algorithm);
        // The verifier uses the key just loaded, so a changed identity, key text or hash choice
        // alters the message and the load fails here.
        CryptoFilters::VerifyOrThrow(DSACryptoHelper::Verifier(m_data.publicKey), m_data.signature, message);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error decoding certificate") + error.what());
    }
    catch (const NmError::CmError& error)
    {
        throw CmSignaturesError(QM_LOCATION, "Error reading certificate", error);
    }
}

void DSACertificate::GetPublicKeyXML(std::string& output, bool withDeclaration) const
{
    // The temporary certificate copies m_data, so the public XML has one writer and one set of
    // error texts for both classes.
    DSAPublicKeyCertificate(m_data).GetPublicKeyXML(output, withDeclaration);
}

void DSACertificate::GetPrivateKeyXML(std::string& output, bool withDeclaration) const
{
    try
    {
        const NmCommon::CmBase64 base64;
        // The private key is written as Base64 of its DER, the form FromStrings decodes.
        XML::WritePrivateDatabaseCertificate(output, withDeclaration, DSAAlgorithmText(m_data.algorithm),
                                             m_data.identity, base64.Encode(CryptoFilters::SaveKey(m_privateKey)),
                                             base64.Encode(DSACryptoHelper::GetPublicKeyAsString(m_data.publicKey)),
                                             base64.Encode(m_data.signature));
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error writing 'certificate' to XML string! ") + error.what());
    }
    catch (const NmError::CmError& error)
    {
        throw CmSignaturesError(QM_LOCATION, "Error writing 'certificate' to XML string!", error);
    }
}

void DSACertificate::CreateSignature(std::string& output, const std::string& message) const
{
    if (!IsValid())
        throw CmSignaturesError(QM_LOCATION, "Error creating signature of hash. The certificate is not valid!");
    try
    {
        // Emptied first, so a failed signing leaves no older signature behind; the validity check
        // above throws before this and leaves output untouched. output and message must be
        // different strings, or the message would be emptied too.
        output.clear();
        output = CryptoFilters::Sign(DSACryptoHelper::Signer(m_privateKey), message);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error creating signature of hash! ") + error.what());
    }
}

std::unique_ptr<IPublicKeyCertificate> DSACertificate::GetPublicKeyCertificate() const
{
    // The caller owns an independent copy: generating or loading again here does not change
    // certificates already handed out.
    return std::make_unique<DSAPublicKeyCertificate>(m_data);
}

uint32_t DSACertificate::GetAlgorithm() const
{
    return CertificateAlgorithm::DSA;
}
} // namespace NmDatabase::Signatures
