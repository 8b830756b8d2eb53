/*
 * Runs a TCP listener on a single poll loop. Open prepares the certificate, the datagram pair used
 * for wake-ups and the listeners, and gathers every handle to wait on in m_watched. Listen polls
 * that set and turns one event per call into a connection, a cancellation or a time-out. Accepted
 * connections live in m_connections, and callers get pointers into that list until CloseConnection
 * or Close removes the entry. Cancel touches none of these containers; it only sends a datagram to
 * the port that Open recorded, so Open has to come first.
 */
#include "Primitives/Socket/StreamSocketServer.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Socket/Address.h"
#include "Primitives/Socket/CertificateFunctions.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/SocketStartup.h"
#include "Primitives/Socket/WinSSLBase.h"
#include "Primitives/Socket/posix/SocketOS.h"

#include <vector>

#include <netinet/in.h>

namespace NmSocket
{
namespace
{
void Output(const std::string& text)
{
    NmPlatform::OutputDebugStringA(text.c_str());
}

// The backlog is also where clients wait while Listen refuses to accept at the connection limit.
// Resolving, creating, restricting, binding and listening each have a text here, so a failed Open
// can tell which step went wrong.
const CmDualStackListener::SmRole ListenerRole{
    .m_socketType = SOCK_STREAM,
    .m_protocol = IPPROTO_TCP,
    .m_backlog = 1000,
    .m_reuseAlways = true,
    .m_resolveFailed = "Error creating listener socket file descriptor!",
    .m_createFailed = "Error creating socket!",
    .m_restrictFailed = "Error binding listener socket to port!",
    .m_reuseFailed = "Error setting SO_REUSEADDR socket option!",
    .m_bindFailed = "Error binding listener socket to port!",
    .m_listenFailed = "Error listening to port!",
};
} // namespace

CmStreamSocketServer::~CmStreamSocketServer()
{
    // An exception leaving a destructor would end the program, so a failed Close is dropped here.
    // Owners who need to know about failures call Close themselves first.
    try
    {
        Close();
    }
    catch (const NmError::CmError&)
    {
    }
}

SOCKET CmStreamSocketServer::GetSocketHandle() const
{
    return m_listeners.GetSocketHandle();
}

void CmStreamSocketServer::GetSocketHandles(std::vector<SOCKET>& handles) const
{
    m_listeners.GetSocketHandles(handles);
}

// The set drops duplicates, so each handle takes one entry in Listen's poll array.
void CmStreamSocketServer::Watch(SOCKET handle)
{
    m_watched.insert(handle);
}

uint16_t CmStreamSocketServer::Open(uint16_t port, int family, const std::string& thumbprint, bool reuseAddress)
{
    Output("CmStreamSocketServer listening on port:" + std::to_string(port));
    Output(thumbprint.empty() ? "CmStreamSocketServer NOT using WinSSL" : "CmStreamSocketServer using WinSSL");
    m_thumbprint = thumbprint;
    if (!thumbprint.empty())
    {
        Output("CertThumb:" + thumbprint);
        // Runs before the try block below, so a missing certificate reaches the caller as
        // CmSystemError instead of being wrapped as KindOpen.
        if (!InitializeSSL2(thumbprint))
        {
            NmPlatform::SetLastError(NmPlatform::ErrorFileNotFound);
            throw NmError::CmSystemError(QM_LOCATION,
                                         "Error finding/initializing certificate with Thumpprint" + thumbprint);
        }
        Output("CertFriendlly:" + GetCertificateFriendlyName(*m_certificate));
    }
    // By now the certificate has been looked up, so calling Open on a running server changes what
    // later connections are served with, while listeners, family and wake-up sockets stay as they
    // are.
    if (m_open)
        return port;

    // These two flags tell the catch block how far the start got: `started` pairs
    // DeinitializeSockets with an InitializeSockets that succeeded, and `listening` is true only
    // while the listeners are being opened.
    bool started = false;
    bool listening = false;
    try
    {
        InitializeSockets();
        started = true;
        m_family = family;
        m_watched.clear();
        // The sender comes first because the receiver's Open takes its port. The receiver's own
        // port is kept, since that is where Cancel sends.
        const uint16_t senderPort = m_wakeupSender.Open(0, "", 0, false, family);
        m_wakeupPort = m_wakeupReceiver.Open(0, "localhost", senderPort, false, family);
        std::vector<SOCKET> receivers;
        m_wakeupReceiver.GetSocketHandles(receivers);
        for (const SOCKET handle : receivers)
            Watch(handle);

        listening = true;
        m_listeners.Open(port, family, reuseAddress, ListenerRole);
        listening = false;
        std::vector<SOCKET> listeners;
        m_listeners.GetSocketHandles(listeners);
        for (const SOCKET handle : listeners)
            Watch(handle);
        m_open = m_listeners.HasHandles();
        return port;
    }
    catch (const NmError::CmError& error)
    {
        // Only a failure inside m_listeners.Open has a family to blame. If the wake-up sockets
        // failed, the text says "all available families".
        const int failedFamily = listening ? m_listeners.GetFailedFamily() : AF_UNSPEC;
        const std::string familyText = failedFamily == AF_UNSPEC ? "all available families"
                                       : failedFamily == AF_INET ? "IPv4"
                                                                 : "IPv6";
        m_listeners.Close();
        // A later Open needs a fresh wake-up pair and its real port.
        try
        {
            m_wakeupReceiver.Close();
            m_wakeupSender.Close();
            if (started)
                DeinitializeSockets();
        }
        catch (const NmError::CmError&)
        {
        }
        m_watched.clear();
        m_open = false;
        throw CmSocketError(QM_LOCATION,
                            "Error opening stream socket server on port " + std::to_string(port) + " of " + familyText +
                                "!",
                            KindOpen, error);
    }
}

// Listeners are examined before the wake-up receivers, so when both are ready the connection is
// returned and the wake-up stays queued for the next call.
CmStreamSocketConnection* CmStreamSocketServer::Listen(const NmTimeStamp::CmTimeSpan& timeout, uint32_t& status)
{
    try
    {
        std::vector<SOCKET> receivers;
        m_wakeupReceiver.GetSocketHandles(receivers);
        for (;;)
        {
            std::vector<pollfd> handles;
            for (const SOCKET handle : m_watched)
                handles.push_back({handle, POLLIN, 0});
            // The time-out is converted afresh on each pass, so a pass that finds nothing to
            // handle starts the full wait again.
            int milliseconds = 0;
            if (!CmSocketOS::ToPollTimeout(timeout, milliseconds))
                throw NmError::CmSystemError(QM_LOCATION,
                                             "Error waiting for socket file descriptors to change status!");
            const int ready = CmSocketOS::Poll(handles.data(), handles.size(), milliseconds);
            if (ready < 0)
                throw NmError::CmSystemError(QM_LOCATION,
                                             "Error waiting for socket file descriptors to change status!");
            if (ready == 0)
            {
                status = StatusTimeout;
                return nullptr;
            }
            // Any event bit counts, not just POLLIN, so an error on a listener also leads to
            // Accept, whose failure is then reported.
            auto isReady = [&handles](SOCKET handle)
            {
                for (const pollfd& entry : handles)
                {
                    if (entry.fd == handle)
                        return entry.revents != 0;
                }
                return false;
            };
            // The lowest ready slot wins. A client waiting on the other listener keeps it
            // readable, and a later call picks it up.
            for (uint32_t slot = 0; slot < CmDualStackListener::SlotCount; ++slot)
            {
                const SOCKET listener = m_listeners.GetHandle(slot);
                if (listener == INVALID_SOCKET || !isReady(listener))
                    continue;
                // Checked before Accept, so the refused client is left in the backlog. With a
                // maximum of 512, the 511th connection is accepted (510 + 1 < 512) and the next is
                // refused (511 + 1 >= 512) until one is closed.
                if (m_connections.size() + 1 >= m_maximumConnections)
                    throw CmSocketError(QM_LOCATION,
                                        "Cannot handle more than " + std::to_string(m_maximumConnections) +
                                            " connections!",
                                        KindConnect);
                sockaddr_storage remote{};
                const SOCKET accepted = CmSocketOS::Accept(listener, remote);
                if (accepted == INVALID_SOCKET)
                    throw NmError::CmSystemError(QM_LOCATION, "Error accepting new connection!");
                // The list stores a copy, so everything must be set before push_back. The local
                // object's destruction leaves the socket open, and std::list keeps the returned
                // address valid while other connections come and go.
                CmStreamSocketConnection connection;
                connection.Attach(accepted);
                connection.SetRemoteAddress(&remote, sizeof remote);
                if (m_certificate)
                    connection.SetPendingServerCertificate(m_certificate);
                m_connections.push_back(connection);
                status = StatusConnection;
                return &m_connections.back();
            }
            for (const SOCKET receiver : receivers)
            {
                if (!isReady(receiver))
                    continue;
                // The content is ignored; reading the datagram is what stops the receiver from
                // being ready again in the next Listen.
                CmDatagram wakeup(65535);
                m_wakeupReceiver.ReceiveDatagram(wakeup, nullptr);
                status = StatusCanceled;
                return nullptr;
            }
        }
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error listening for activity on server port!", KindListen, error);
    }
}

void CmStreamSocketServer::Cancel()
{
    try
    {
        const CmDatagramSocket::SmHost target(m_wakeupPort, "localhost", m_family, true);
        // A datagram without payload is still delivered and makes the receiver readable, which is
        // all Listen needs. If no Listen is waiting, it stays queued in the receiver's socket.
        const CmDatagram empty(0, 0, nullptr);
        m_wakeupSender.SendDatagram(empty, &target.m_address);
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error signaling cancel!", KindSignalCancel, error);
    }
}

// Matches by address, so a copy of a connection is not recognised, and neither is null. The
// caller's pointer dangles once the entry is erased.
void CmStreamSocketServer::CloseConnection(CmStreamSocketConnection* connection)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
    {
        if (&*it == connection)
        {
            CloseSocketHandle(it->GetSocketHandle());
            it->Attach(INVALID_SOCKET);
            m_connections.erase(it);
            return;
        }
    }
}

void CmStreamSocketServer::Close()
{
    // Makes repeated calls harmless, including the destructor's call after an explicit Close.
    if (!m_open)
        return;
    try
    {
        // CloseConnection erases the entry it is given, so taking the front each time empties the
        // list without holding an iterator across the erase.
        while (!m_connections.empty())
            CloseConnection(&m_connections.front());
        if (!m_listeners.CloseReporting())
            throw NmError::CmSystemError(QM_LOCATION, "Error closing listener socket file descriptor!");
        m_watched.clear();
        m_wakeupReceiver.Close();
        m_wakeupSender.Close();
        DeinitializeSockets();
        // Cleared last: if an earlier step throws, the server still counts as open and Close can
        // be called again.
        m_open = false;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error closing stream socket server!", KindClose, error);
    }
}

// Compares thumbprints as bytes, so the letter case of the hexadecimal text does not matter. The
// callback returns true to continue the search, also past certificates whose thumbprint cannot be
// read, and false to stop at the first match.
bool CmStreamSocketServer::InitializeSSL2(const std::string& thumbprint)
{
    const std::vector<uint8_t> wanted = CmWinSSLBase::HexToBytes(thumbprint);
    FindCertificateInSystemStores("MY",
                                  [&](const NmPlatform::CertificateContextPtr& certificate)
                                  {
                                      std::vector<uint8_t> hash;
                                      if (!GetCertificateThumbprint(*certificate, hash) || hash != wanted)
                                          return true;
                                      Output("Cert Found : " + thumbprint);
                                      m_certificate = certificate;
                                      return false;
                                  });
    if (!m_certificate)
    {
        Output("Cert NOT Found : " + thumbprint);
        return false;
    }
    return true;
}
} // namespace NmSocket
