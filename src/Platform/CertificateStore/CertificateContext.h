#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace NmPlatform
{
// One certificate of a store, with the private key that belongs to it when the store holds one.
// Immutable and shared: a certificate found in a store stays valid after the store is gone.
class CmCertificateContext
{
public:
    // Takes a reference of its own on both; `key` may be null.
    CmCertificateContext(X509* certificate, EVP_PKEY* key);
    CmCertificateContext(const CmCertificateContext&) = delete;
    CmCertificateContext& operator=(const CmCertificateContext&) = delete;
    ~CmCertificateContext();

    X509* GetCertificate() const { return m_certificate; }
    EVP_PKEY* GetPrivateKey() const { return m_key; }

    // The thumbprint: the SHA-1 of the DER form. False, `hash` unchanged, when it cannot be made.
    bool GetSha1Hash(std::vector<uint8_t>& hash) const;
    // The friendly name: the certificate's alias (UTF-8), as `openssl x509 -setalias` writes it.
    // False, `name` unchanged, when it has none.
    bool GetFriendlyName(std::string& name) const;

private:
    X509* m_certificate;
    EVP_PKEY* m_key;
};

using CertificateContextPtr = std::shared_ptr<const CmCertificateContext>;
} // namespace NmPlatform
