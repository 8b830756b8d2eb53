#pragma once

#include "Platform/CertificateStore/CertificateContext.h"
#include "Primitives/Socket/DatagramSocket.h"
#include "Primitives/Socket/DualStackListener.h"
#include "Primitives/Socket/StreamSocketConnection.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <list>
#include <set>
#include <string>

#include <netdb.h>

namespace NmSocket
{
// Listens for TCP connections on one port, on IPv4, IPv6 or both, optionally serving TLS with a
// certificate found by its SHA-1 thumbprint in the "MY" stores. Listen accepts at most one
// connection per call; Cancel, from any thread, wakes it through a pair of local datagram
// sockets. Everything but Cancel belongs to one thread at a time.
class CmStreamSocketServer : public ImSocket
{
public:
    // What Listen found.
    enum : uint32_t
    {
        StatusCanceled = 0,
        StatusTimeout = 1,
        StatusConnection = 2,
    };
    static constexpr size_t MaximumConnections = 512;

    CmStreamSocketServer() = default;
    CmStreamSocketServer(const CmStreamSocketServer&) = delete;
    CmStreamSocketServer& operator=(const CmStreamSocketServer&) = delete;
    ~CmStreamSocketServer() override;

    // The only valid listener; INVALID_SOCKET when there are none or two.
    SOCKET GetSocketHandle() const override;
    void GetSocketHandles(std::vector<SOCKET>& handles) const override;

    // Starts listening and returns the port (the system's choice for 0, the same for both
    // families). A thumbprint (hexadecimal, any case) selects the TLS certificate; the search
    // failing is NmError::CmSystemError. Other failures are CmSocketError kind 2 and leave the
    // server closed. An open server only looks up the certificate. The listeners take address
    // reuse whatever `reuseAddress` says, so a restarted server binds its port at once, and a
    // port another socket listens on is refused all the same.
    uint16_t Open(uint16_t port, int family, const std::string& thumbprint, bool reuseAddress);
    // Waits for a new connection (status 2, the connection returned), a wake-up (0) or the
    // time-out (1). A TLS server's connections carry their handshake, which the thread that
    // serves them completes (CmStreamSocketConnection::CompletePendingServerHandshake).
    // Failures are CmSocketError kind 4, among them the limit of open connections, one below
    // the maximum (inner kind 5); the refused client waits in the backlog.
    CmStreamSocketConnection* Listen(const NmTimeStamp::CmTimeSpan& timeout, uint32_t& status);
    // Wakes the waiting Listen, or the next one. Failure: CmSocketError kind 6.
    void Cancel();
    // Closes and forgets an accepted connection; anything else is ignored.
    void CloseConnection(CmStreamSocketConnection* connection);
    // Failure: CmSocketError kind 3.
    void Close();
    // Finds the certificate of this thumbprint in the current user's, then the machine's, "MY"
    // store; false when there is none.
    bool InitializeSSL2(const std::string& thumbprint);

    NmPlatform::CertificateContextPtr GetCertificate() const { return m_certificate; }
    size_t GetConnectionCount() const { return m_connections.size(); }
    // MaximumConnections unless set; from the thread that listens.
    void SetMaximumConnections(size_t maximum) { m_maximumConnections = maximum; }

private:
    void Watch(SOCKET handle);

    bool m_open = false;
    CmDualStackListener m_listeners;
    std::set<SOCKET> m_watched;
    uint16_t m_wakeupPort = 0;
    CmDatagramSocket m_wakeupSender;
    CmDatagramSocket m_wakeupReceiver;
    std::list<CmStreamSocketConnection> m_connections;
    size_t m_maximumConnections = MaximumConnections;
    int m_family = AF_UNSPEC;
    std::string m_thumbprint;
    NmPlatform::CertificateContextPtr m_certificate;
};
} // namespace NmSocket
