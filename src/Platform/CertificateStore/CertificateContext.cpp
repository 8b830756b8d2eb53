/*
 * Wraps an OpenSSL certificate and its optional private key as one reference-counted pair. The
 * constructor adds a reference to each and the destructor drops it, so the pair outlives the
 * caller's own handles.
 */
#include "Platform/CertificateStore/CertificateContext.h"

#include <openssl/evp.h>

namespace NmPlatform
{
CmCertificateContext::CmCertificateContext(X509* certificate, EVP_PKEY* key)
    : m_certificate(certificate)
    , m_key(key)
{
    X509_up_ref(m_certificate);
    if (m_key)
        EVP_PKEY_up_ref(m_key);
}

CmCertificateContext::~CmCertificateContext()
{
    EVP_PKEY_free(m_key);
    X509_free(m_certificate);
}

bool CmCertificateContext::GetSha1Hash(std::vector<uint8_t>& hash) const
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(m_certificate, EVP_sha1(), digest, &length) != 1)
        return false;
    // Written only after the digest has succeeded, so a failure leaves the caller's vector alone;
    // SHA-1 yields 20 bytes.
    hash.assign(digest, digest + length);
    return true;
}

bool CmCertificateContext::GetFriendlyName(std::string& name) const
{
    int length = 0;
    const unsigned char* alias = X509_alias_get0(m_certificate, &length);
    if (!alias)
        return false;
    name.assign(reinterpret_cast<const char*>(alias), static_cast<size_t>(length));
    return true;
}
} // namespace NmPlatform
