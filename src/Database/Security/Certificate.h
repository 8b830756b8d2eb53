#pragma once

#include "Database/Security/ICertificate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase::Signatures
{
// The certificate value the database passes around: empty until Generate or FromStrings
// succeeds, then sharing one implementation with its copies (the count is thread-safe). A failed
// Generate or FromStrings leaves the holder as it was. An empty holder throws std::logic_error
// "attempt to use a certificate which is not initialized"; a kind other than DSA or ECDSA throws
// std::logic_error "not implemented".
class CmCertificate
{
public:
    CmCertificate() = default;
    CmCertificate(const CmCertificate&) = default;
    CmCertificate& operator=(const CmCertificate&) = default;
    virtual ~CmCertificate() = default;

    void Generate(const std::string& identity, uint32_t kind, uint32_t hashingAlgorithm);
    // With SHA-256.
    void Generate(const std::string& identity, uint32_t kind);
    // The kind comes from the algorithm text (CertificateKindFromText), before anything is built.
    void FromStrings(const std::string& algorithm, const std::string& identity, const std::string& privateKey,
                     const std::string& publicKey, const std::string& signature);

    // True until Generate or FromStrings succeeded: nothing can be signed with it.
    bool IsEmpty() const { return m_implementation == nullptr; }
    void CreateSignature(std::string& output, const std::string& message) const;
    std::unique_ptr<IPublicKeyCertificate> GetPublicKeyCertificate() const;
    virtual uint32_t GetAlgorithm() const;

private:
    const ICertificate& Get() const;

    std::shared_ptr<const ICertificate> m_implementation;
};
} // namespace NmDatabase::Signatures
