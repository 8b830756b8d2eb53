#pragma once

#include "Primitives/Socket/WinSSLBase.h"

#include <functional>

namespace NmSocket
{
// The server side: TLS 1.2 only, with the server certificate (and its private key) the stream
// socket server found in its store.
class CmWinSSLServer : public CmWinSSLBase
{
public:
    // Decides on a client certificate: (certificate, whether its chain checked out for client
    // authentication) -> accept.
    using ClientCertificateVerifier = std::function<bool(X509*, bool)>;

    explicit CmWinSSLServer(SOCKET socket);

    // With `verifyClientCertificate` the client is asked for a certificate, and one that it sends
    // must have a sound chain; a client that sends none is accepted. The third flag has no
    // effect.
    bool Initialize(int64_t timeoutMs, bool verifyClientCertificate, bool unused,
                    NmPlatform::CertificateContextPtr certificate) override;
    bool InitializeWithVerifier(NmPlatform::CertificateContextPtr certificate, int64_t timeoutMs,
                                ClientCertificateVerifier verifier);
    // The server sends no close notification.
    bool Shutdown() override { return true; }

private:
    bool CheckClientCertificate() const;

    ClientCertificateVerifier m_clientCertificateVerifier;
};
} // namespace NmSocket
