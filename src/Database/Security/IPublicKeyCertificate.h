#pragma once

#include <cstdint>
#include <string>

namespace NmDatabase::Signatures
{
// The public half of a certificate: what a signature carries and an export is verified with.
// Immutable once built; any thread may verify.
class IPublicKeyCertificate
{
public:
    // False for a signature that does not match, has the wrong length or does not decode; an
    // invalid certificate throws CmSignaturesError.
    virtual bool VerifySignature(const std::string& signature, const std::string& message) const = 0;
    // The public key certificate document, with the XML declaration when asked.
    virtual void GetPublicKeyXML(std::string& output, bool withDeclaration) const = 0;
    // CertificateAlgorithm::DSA or ECDSA.
    virtual uint32_t GetAlgorithm() const = 0;
    virtual ~IPublicKeyCertificate() = default;
};
} // namespace NmDatabase::Signatures
