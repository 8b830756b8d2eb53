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

#include <cstring>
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

// Where an opening step failed: the family of the listener being opened, if any.
struct SmOpenStep
{
    int family = AF_UNSPEC;
    bool inListener = false;
};
} // namespace

CmStreamSocketServer::~CmStreamSocketServer()
{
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
    const bool first = m_listeners[0] != INVALID_SOCKET;
    const bool second = m_listeners[1] != INVALID_SOCKET;
    if (first == second)
        return INVALID_SOCKET;
    return first ? m_listeners[0] : m_listeners[1];
}

void CmStreamSocketServer::GetSocketHandles(std::vector<SOCKET>& handles) const
{
    handles.clear();
    for (const SOCKET handle : m_listeners)
    {
        if (handle != INVALID_SOCKET)
            handles.push_back(handle);
    }
}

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
        if (!InitializeSSL2(thumbprint))
        {
            NmPlatform::SetLastError(NmPlatform::ErrorFileNotFound);
            throw NmError::CmSystemError(QM_LOCATION,
                                         "Error finding/initializing certificate with Thumpprint" + thumbprint);
        }
        Output("CertFriendlly:" + GetCertificateFriendlyName(*m_certificate));
    }
    if (m_open)
        return port;

    bool started = false;
    SmOpenStep step;
    try
    {
        InitializeSockets();
        started = true;
        m_family = family;
        m_watched.clear();
        const uint16_t senderPort = m_wakeupSender.Open(0, "", 0, false, family);
        m_wakeupPort = m_wakeupReceiver.Open(0, "localhost", senderPort, false, family);
        std::vector<SOCKET> receivers;
        m_wakeupReceiver.GetSocketHandles(receivers);
        for (const SOCKET handle : receivers)
            Watch(handle);

        addrinfo hints{};
        hints.ai_flags = AI_PASSIVE;
        hints.ai_family = family;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        m_listeners[0] = m_listeners[1] = INVALID_SOCKET;
        CmAddressInfoList list;
        const std::string service = std::to_string(port);
        if (GetAddressInfo(nullptr, service.c_str(), hints, list) != 0)
            throw NmError::CmSystemError(QM_LOCATION, "Error creating listener socket file descriptor!");
        uint32_t slot = 0;
        for (const addrinfo* entry = list.Head(); entry && slot < 2; entry = entry->ai_next, ++slot)
        {
            step = {entry->ai_family, true};
            DoOpen(*entry, slot, port, reuseAddress);
            m_open = true;
        }
        step = {};
        return port;
    }
    catch (const NmError::CmError& error)
    {
        const std::string familyText =
            step.inListener ? (step.family == AF_INET ? "IPv4" : "IPv6") : "all available families";
        for (SOCKET& handle : m_listeners)
        {
            CloseSocketHandle(handle);
            handle = INVALID_SOCKET;
        }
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

void CmStreamSocketServer::DoOpen(const addrinfo& entry, uint32_t slot, uint16_t& port, bool reuseAddress)
{
    SOCKET& handle = m_listeners[slot];
    handle = CmSocketOS::Create(entry.ai_family, entry.ai_socktype, entry.ai_protocol);
    if (handle == INVALID_SOCKET)
        throw NmError::CmSystemError(QM_LOCATION, "Error creating socket!");
    SetPortReusing(handle, reuseAddress);
    // One listener per family on the same port.
    if (entry.ai_family == AF_INET6 && !CmSocketOS::SetIntOption(handle, IPPROTO_IPV6, IPV6_V6ONLY, 1))
        throw NmError::CmSystemError(QM_LOCATION, "Error binding listener socket to port!");
    sockaddr_storage address{};
    std::memcpy(&address, entry.ai_addr, std::min<size_t>(entry.ai_addrlen, sizeof address));
    if (address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
    else
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
    if (!CmSocketOS::Bind(handle, reinterpret_cast<const sockaddr*>(&address), entry.ai_addrlen))
        throw NmError::CmSystemError(QM_LOCATION, "Error binding listener socket to port!");
    if (port == 0)
    {
        sockaddr_storage bound{};
        if (!CmSocketOS::GetSocketName(handle, bound))
            throw NmError::CmSystemError(QM_LOCATION, "Error getting socket name!");
        port = getPort(&bound);
    }
    if (!CmSocketOS::Listen(handle, 1000))
        throw NmError::CmSystemError(QM_LOCATION, "Error listening to port!");
    Watch(handle);
}

void CmStreamSocketServer::SetPortReusing(SOCKET handle, bool reuseAddress)
{
    // Without reuse the port stays exclusive to this listener, which is how a bind works here
    // without any option.
    if (reuseAddress && !CmSocketOS::SetIntOption(handle, SOL_SOCKET, SO_REUSEADDR, 1))
        throw NmError::CmSystemError(QM_LOCATION, "Error setting SO_REUSEADDR socket option!");
}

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
            auto isReady = [&handles](SOCKET handle)
            {
                for (const pollfd& entry : handles)
                {
                    if (entry.fd == handle)
                        return entry.revents != 0;
                }
                return false;
            };
            for (const SOCKET listener : m_listeners)
            {
                if (listener == INVALID_SOCKET || !isReady(listener))
                    continue;
                if (m_connections.size() + 1 >= MaximumConnections)
                    throw CmSocketError(
                        QM_LOCATION, "Cannot handle more than " + std::to_string(MaximumConnections) + " connections!",
                        KindConnect);
                sockaddr_storage remote{};
                const SOCKET accepted = CmSocketOS::Accept(listener, remote);
                if (accepted == INVALID_SOCKET)
                    throw NmError::CmSystemError(QM_LOCATION, "Error accepting new connection!");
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
        const CmDatagram empty(0, 0, nullptr);
        m_wakeupSender.SendDatagram(empty, &target.m_address);
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error signaling cancel!", KindSignalCancel, error);
    }
}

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
    if (!m_open)
        return;
    try
    {
        while (!m_connections.empty())
            CloseConnection(&m_connections.front());
        for (SOCKET& handle : m_listeners)
        {
            if (handle == INVALID_SOCKET)
                continue;
            if (!CmSocketOS::CloseReporting(handle))
                throw NmError::CmSystemError(QM_LOCATION, "Error closing listener socket file descriptor!");
            handle = INVALID_SOCKET;
        }
        m_watched.clear();
        m_wakeupReceiver.Close();
        m_wakeupSender.Close();
        DeinitializeSockets();
        m_open = false;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error closing stream socket server!", KindClose, error);
    }
}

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
