/*
 * Runs the accepting end of a TLS session and decides whether the client's certificate is
 * acceptable. Initialize turns its flag into a verifier and hands over to InitializeWithVerifier,
 * which installs the certificate and key, runs the handshake and then calls the verifier. An empty
 * verifier means that no client certificate is requested.
 */
#include "Primitives/Socket/WinSSLServer.h"

#include "Primitives/Socket/TlsContexts.h"

#include <openssl/err.h>

namespace NmSocket
{
namespace
{
// The chain is judged after the handshake, by the verifier.
int AcceptAnyChain(int, X509_STORE_CTX*)
{
    // Returning 1 lets the handshake go on past a chain error; OpenSSL still records the error,
    // and CheckClientCertificate reads it later through SSL_get_verify_result.
    return 1;
}
} // namespace

CmWinSSLServer::CmWinSSLServer(SOCKET socket)
    : CmWinSSLBase(socket, NewServerSession())
{
    SSL_set_accept_state(m_session);
}

bool CmWinSSLServer::Initialize(int64_t timeoutMs, bool verifyClientCertificate, bool,
                                NmPlatform::CertificateContextPtr certificate)
{
    ClientCertificateVerifier verifier;
    if (verifyClientCertificate)
        verifier = [](X509*, bool chainIsValid) { return chainIsValid; };
    return InitializeWithVerifier(std::move(certificate), timeoutMs, std::move(verifier));
}

bool CmWinSSLServer::InitializeWithVerifier(NmPlatform::CertificateContextPtr certificate, int64_t timeoutMs,
                                            ClientCertificateVerifier verifier)
{
    SetTimeout(timeoutMs);
    m_clientCertificateVerifier = std::move(verifier);
    // A null argument keeps a certificate that was set earlier; with neither, the call fails below
    // before any handshake.
    if (certificate)
        m_certificate = std::move(certificate);
    if (!m_certificate || !m_certificate->GetPrivateKey() ||
        SSL_use_certificate(m_session, m_certificate->GetCertificate()) != 1 ||
        SSL_use_PrivateKey(m_session, m_certificate->GetPrivateKey()) != 1)
    {
        ERR_clear_error();
        m_isSecure = false;
        return false;
    }
    // SSL_VERIFY_PEER alone requests a certificate without demanding one, so a client can finish
    // the handshake without sending any.
    if (m_clientCertificateVerifier)
        SSL_set_verify(m_session, SSL_VERIFY_PEER, AcceptAnyChain);
    m_isSecure = RunHandshake() && CheckClientCertificate();
    ERR_clear_error();
    return m_isSecure;
}

bool CmWinSSLServer::CheckClientCertificate() const
{
    if (!m_clientCertificateVerifier)
        return true;
    X509* certificate = SSL_get0_peer_certificate(m_session);
    if (!certificate)
        return true; // a client without a certificate is let in
    return m_clientCertificateVerifier(certificate, SSL_get_verify_result(m_session) == X509_V_OK);
}
} // namespace NmSocket
