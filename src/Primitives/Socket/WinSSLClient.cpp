/*
 * Runs the connecting end of a TLS session over a socket that is already open. The constructor
 * prepares the session and the name to announce, Initialize runs the handshake and then judges the
 * peer's certificate, and m_isSecure holds the joint result. The destructor reads that flag to see
 * whether a close notification is still due.
 */
#include "Primitives/Socket/WinSSLClient.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Socket/CertificateHostName.h"
#include "Primitives/Socket/TlsContexts.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <mutex>

#include <openssl/err.h>

namespace NmSocket
{
namespace
{
bool IsAddressLiteral(const std::string& host)
{
    // The IPv6 structure has room for both attempts: inet_pton writes 4 bytes for IPv4 and 16 for
    // IPv6.
    in6_addr address;
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 || ::inet_pton(AF_INET6, host.c_str(), &address) == 1;
}
} // namespace

CmWinSSLClient::CmWinSSLClient(SOCKET socket, std::string hostName)
    : CmWinSSLBase(socket, NewClientSession())
    , m_hostName(std::move(hostName))
{
    SSL_set_connect_state(m_session);
    // The server picks its certificate by the name, as it would for any other client.
    if (!m_hostName.empty() && !IsAddressLiteral(m_hostName))
        SSL_set_tlsext_host_name(m_session, m_hostName.c_str());
}

CmWinSSLClient::~CmWinSSLClient()
{
    // An exception that left a destructor would end the program, so a failed notification is
    // dropped here.
    try
    {
        if (m_isSecure)
            Shutdown();
    }
    catch (const NmError::CmError&)
    {
    }
}

bool CmWinSSLClient::Initialize(int64_t timeoutMs, bool verifyCertificateChain, bool verifyHostName,
                                NmPlatform::CertificateContextPtr certificate)
{
    m_verifyCertificateChain = verifyCertificateChain;
    m_verifyHostName = verifyHostName;
    m_certificate = std::move(certificate);
    SetTimeout(timeoutMs);
    if (m_certificate && m_certificate->GetPrivateKey())
    {
        SSL_use_certificate(m_session, m_certificate->GetCertificate());
        SSL_use_PrivateKey(m_session, m_certificate->GetPrivateKey());
    }
    // A failed handshake skips the certificate check, and a rejected certificate leaves the
    // connection not secure even though the handshake finished.
    m_isSecure = RunHandshake() && CheckServerCertificate();
    ERR_clear_error();
    return m_isSecure;
}

bool CmWinSSLClient::CheckServerCertificate() const
{
    if (!m_verifyCertificateChain && !m_verifyHostName)
        return true;
    // The session keeps ownership of this pointer, so it is not freed here.
    X509* certificate = SSL_get0_peer_certificate(m_session);
    if (!certificate)
        return false;
    if (m_verifyHostName && !CertificateMatchesHostName(certificate, m_hostName))
        return false;
    // The chain was built during the handshake against the trusted roots, for server use.
    return !m_verifyCertificateChain || SSL_get_verify_result(m_session) == X509_V_OK;
}

bool CmWinSSLClient::Shutdown()
{
    // Cleared first, so that the destructor does not send a second notification after an explicit
    // call.
    m_isSecure = false;
    if (!SSL_is_init_finished(m_session))
        return false;
    {
        std::lock_guard<std::mutex> engine(m_engineLock);
        ERR_clear_error();
        SSL_shutdown(m_session);
    }
    return FlushEngineOutput();
}
} // namespace NmSocket
