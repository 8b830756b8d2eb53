/*
 * Chooses a concrete certificate class by kind and forwards later calls to it. Generate and
 * FromStrings build the object in a local pointer and move it into the holder as the last step;
 * the signing, public-key and algorithm calls all go through Get, which refuses an empty holder.
 * One of the two builders must therefore succeed before the others are used.
 */
#include "Database/Security/Certificate.h"

#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/DSACertificate.h"
#include "Database/Security/ECDSACertificate.h"
#include "Database/Security/HashingAlgorithm.h"

#include <stdexcept>

namespace NmDatabase::Signatures
{
void CmCertificate::Generate(const std::string& identity, uint32_t kind, uint32_t hashingAlgorithm)
{
    if (kind == CertificateAlgorithm::DSA)
    {
        auto certificate = std::make_shared<DSACertificate>();
        certificate->GenerateOrvantaCertificate(identity, hashingAlgorithm);
        // Storing comes last, so an exception from the steps above leaves the former certificate
        // in place. Copies made earlier keep the former one too, as just this holder's pointer
        // changes.
        m_implementation = std::move(certificate);
    }
    else if (kind == CertificateAlgorithm::ECDSA)
    {
        auto certificate = std::make_shared<ECDSACertificate>();
        // The hashing algorithm is not passed on: for this kind the argument has no effect.
        certificate->Generate(identity);
        m_implementation = std::move(certificate);
    }
    else
        throw std::logic_error("not implemented");
}

void CmCertificate::Generate(const std::string& identity, uint32_t kind)
{
    Generate(identity, kind, SigningAlgorithm::SHA2);
}

void CmCertificate::FromStrings(const std::string& algorithm, const std::string& identity,
                                const std::string& privateKey, const std::string& publicKey,
                                const std::string& signature)
{
    // An unknown text throws here already, so the final branch below would matter only if the
    // conversion learned a kind that has no branch in this method.
    const uint32_t kind = CertificateKindFromText(algorithm);
    if (kind == CertificateAlgorithm::DSA)
    {
        auto certificate = std::make_shared<DSACertificate>();
        certificate->FromStrings(algorithm, identity, privateKey, publicKey, signature);
        m_implementation = std::move(certificate);
    }
    else if (kind == CertificateAlgorithm::ECDSA)
    {
        auto certificate = std::make_shared<ECDSACertificate>();
        certificate->FromStrings(algorithm, identity, privateKey, publicKey, signature);
        m_implementation = std::move(certificate);
    }
    else
        throw std::logic_error("not implemented");
}

void CmCertificate::CreateSignature(std::string& output, const std::string& message) const
{
    Get().CreateSignature(output, message);
}

std::unique_ptr<IPublicKeyCertificate> CmCertificate::GetPublicKeyCertificate() const
{
    return Get().GetPublicKeyCertificate();
}

uint32_t CmCertificate::GetAlgorithm() const
{
    return Get().GetAlgorithm();
}

// The reference stays valid as long as some holder shares the implementation; building a new
// certificate in the last such holder ends it.
const ICertificate& CmCertificate::Get() const
{
    if (!m_implementation)
        throw std::logic_error("attempt to use a certificate which is not initialized");
    return *m_implementation;
}
} // namespace NmDatabase::Signatures
