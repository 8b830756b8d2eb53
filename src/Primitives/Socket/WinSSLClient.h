#pragma once

#include "Primitives/Socket/WinSSLBase.h"

namespace NmSocket
{
// The client side: negotiates the library's default protocols, then checks the server
// certificate as asked: its names against the host the caller connected to, and its chain
// against the trusted roots for server authentication. Sends the close notification when it
// ends.
class CmWinSSLClient : public CmWinSSLBase
{
public:
    CmWinSSLClient(SOCKET socket, std::string hostName);
    ~CmWinSSLClient() override;

    // `certificate` is the client's own certificate, or null.
    bool Initialize(int64_t timeoutMs, bool verifyCertificateChain, bool verifyHostName,
                    NmPlatform::CertificateContextPtr certificate) override;
    // Sends the close notification; later reads and writes of the connection go around TLS.
    bool Shutdown() override;

private:
    bool CheckServerCertificate() const;

    bool m_verifyCertificateChain = false;
    bool m_verifyHostName = false;
    std::string m_hostName;
};
} // namespace NmSocket
