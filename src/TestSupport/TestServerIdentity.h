#pragma once

#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TestCertificates.h"

#include <filesystem>
#include <string>

namespace NmTestSupport
{
// A test CA ("ca") and a server certificate for localhost ("server") it signs, made in a
// directory of the caller's. While the object lives the certificate is in the current user's
// "MY" store and the CA is trusted, so the socket layer's TLS servers find the certificate by
// its thumbprint and its clients accept it. Made before a test starts threads (it sets
// environment variables).
class CmTestServerIdentity
{
public:
    explicit CmTestServerIdentity(const std::filesystem::path& directory);

    // The thumbprint as the servers are given it: hexadecimal digits without colons.
    const std::string& Thumbprint() const { return m_thumbprint; }
    const CmTestCertificates& Certificates() const { return m_made; }

private:
    CmTestCertificates m_made;
    std::string m_thumbprint;
    CmScopedEnvironmentVariable m_store;
    CmScopedEnvironmentVariable m_trust;
};
} // namespace NmTestSupport
