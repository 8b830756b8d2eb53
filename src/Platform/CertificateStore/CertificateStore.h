#pragma once

#include "Platform/CertificateStore/CertificateContext.h"

#include <string>
#include <vector>

// The system certificate stores: each store is a directory of PEM files named after the store
// ("MY", "ROOT", ...) under the current user's or the machine's store root. The roots are the
// directories named by QM_CERTIFICATE_STORE_USER and QM_CERTIFICATE_STORE_MACHINE, by default
// $HOME/.quelmark/certificates and /etc/quelmark/certificates. A file (*.pem, *.crt, *.cer) holds
// one or more certificates and may hold the private key of one of them; a key may also sit
// beside its certificate in a file of the same name ending in .key.
namespace NmPlatform
{
enum class CertificateStoreLocation
{
    CurrentUser,
    LocalMachine,
};

class CmCertificateStore
{
public:
    // Reads the store. False when its directory exists but cannot be read; a store without a
    // directory is empty.
    bool Open(CertificateStoreLocation location, const std::string& storeName);

    // In file-name order, then in order inside a file.
    const std::vector<CertificateContextPtr>& GetCertificates() const { return m_certificates; }

    static std::string GetStoreDirectory(CertificateStoreLocation location, const std::string& storeName);

private:
    std::vector<CertificateContextPtr> m_certificates;
};
} // namespace NmPlatform
