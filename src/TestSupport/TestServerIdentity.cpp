/*
 * Makes the CA first, then the server certificate it signs, and copies that certificate and its
 * key into the user store's MY directory.
 */
#include "TestSupport/TestServerIdentity.h"

#include <algorithm>

namespace NmTestSupport
{
CmTestServerIdentity::CmTestServerIdentity(const std::filesystem::path& directory)
    : m_made(directory / "made")
    , m_store("QM_CERTIFICATE_STORE_USER", (directory / "user").string())
    , m_trust("QM_TRUSTED_CA_FILE", m_made.PemPath("ca"))
{
    m_made.MakeAuthority("ca", "Quelmark Test CA");
    m_made.MakeServer("server", "localhost", {"DNS:localhost"}, "ca");
    std::filesystem::create_directories(directory / "user" / "MY");
    std::filesystem::copy_file(m_made.PemPath("server"), directory / "user" / "MY" / "server.pem");
    std::filesystem::copy_file(m_made.KeyPath("server"), directory / "user" / "MY" / "server.key");
    m_thumbprint = m_made.Fingerprint("server");
    // "AB:CD" becomes "ABCD", the form Thumbprint() returns.
    std::erase(m_thumbprint, ':');
}
} // namespace NmTestSupport
