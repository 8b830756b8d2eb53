#include "Primitives/Socket/DatagramSocket.h"

#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Socket/Address.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/SocketStartup.h"
#include "Primitives/Socket/posix/SocketOS.h"

#include <cstring>
#include <optional>

#include <netinet/in.h>

namespace NmSocket
{
namespace
{
socklen_t AddressLength(const sockaddr_storage& address)
{
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

const CmDualStackListener::SmRole DatagramRole{
    .m_socketType = SOCK_DGRAM,
    .m_protocol = IPPROTO_UDP,
    .m_broadcast = true,
    .m_resolveFailed = "Error getting address info for host!",
    .m_createFailed = "Error creating new UDP socket!",
    .m_restrictFailed = "Error restricting UDP socket to IPv6!",
    .m_broadcastFailed = "Error enabling !",
    .m_reuseFailed = "Error enabling mutiple sockets to use the same port number",
    .m_bindFailed = "Error binding UDP socket to port!",
};
} // namespace

CmDatagramSocket::~CmDatagramSocket()
{
    try
    {
        Close();
    }
    catch (const NmError::CmError&)
    {
    }
}

SOCKET CmDatagramSocket::GetSocketHandle() const
{
    return m_sockets.GetSocketHandle();
}

void CmDatagramSocket::GetSocketHandles(std::vector<SOCKET>& handles) const
{
    handles.clear();
    for (uint32_t slot = 0; slot < CmDualStackListener::SlotCount; ++slot)
    {
        const SOCKET handle = m_sockets.GetHandle(slot);
        if (handle == INVALID_SOCKET)
            continue;
        if (m_sockets.GetFamily(slot) == AF_INET)
            handles.insert(handles.begin(), handle);
        else
            handles.push_back(handle);
    }
}

uint16_t CmDatagramSocket::Open(uint16_t port, const std::string& peerHost, uint16_t peerPort, bool reuseAddress,
                                int family)
{
    const std::string peer = StripAddressBrackets(peerHost);
    bool started = false;
    try
    {
        if (!m_open)
        {
            InitializeSockets();
            started = true;
            m_requestedFamily = family;
            m_filtered = false;
            // With port 0 each attempt takes a new port, so one that is free for one family but
            // taken for the other is simply replaced.
            const int attempts = port != 0 ? 1 : 1000;
            for (int attempt = 1;; ++attempt)
            {
                try
                {
                    uint16_t bound = port;
                    m_sockets.Open(bound, family, reuseAddress, DatagramRole);
                    m_open = true;
                    if (bound != 0)
                    {
                        port = bound;
                        break;
                    }
                }
                catch (const NmError::CmError&)
                {
                    if (attempt >= attempts)
                        throw;
                }
            }
        }
        if (m_open && !m_filtered && (peerPort != 0 || !peer.empty()))
            ApplyPeerFilter(peer, peerPort);
        if (!m_open)
            throw NmError::CmError(QM_LOCATION, "Error opening socket file descriptor!");
        return port;
    }
    catch (const NmError::CmError& error)
    {
        m_sockets.Close();
        m_open = false;
        if (started)
        {
            try
            {
                DeinitializeSockets();
            }
            catch (const NmError::CmError&)
            {
            }
        }
        throw CmSocketError(QM_LOCATION, "Error opening datagram socket!", KindOpen, error);
    }
}

void CmDatagramSocket::ApplyPeerFilter(const std::string& peer, uint16_t peerPort)
{
    std::optional<NmError::CmSystemError> remembered;
    const std::string service = peerPort != 0 ? std::to_string(peerPort) : "";
    for (uint32_t slot = 0; slot < CmDualStackListener::SlotCount; ++slot)
    {
        const SOCKET handle = m_sockets.GetHandle(slot);
        if (handle == INVALID_SOCKET)
            continue;
        sockaddr_storage own{};
        if (!CmSocketOS::GetSocketName(handle, own))
        {
            remembered.emplace(QM_LOCATION, "Error retrieving socket name for filtering on datagram socket");
            m_sockets.CloseSlot(slot);
            continue;
        }
        addrinfo hints{};
        hints.ai_family = own.ss_family;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        CmAddressInfoList list;
        if (GetAddressInfo(peer.empty() ? nullptr : peer.c_str(), service.empty() ? nullptr : service.c_str(), hints,
                           list) != 0 ||
            list.IsEmpty())
        {
            remembered.emplace(QM_LOCATION, "Error getting address information for filtering on datagram socket");
            m_sockets.CloseSlot(slot);
            continue;
        }
        if (CmSocketOS::Connect(handle, list.Head()->ai_addr, list.Head()->ai_addrlen))
            m_filtered = true;
        else
        {
            remembered.emplace(QM_LOCATION, "Error connecting for filtering on datagram socket");
            m_sockets.CloseSlot(slot);
        }
    }
    if (m_filtered)
        return;
    if (remembered)
        throw *remembered;
    throw CmSocketError(QM_LOCATION, "Unexpected error filtering on datagram socket", KindMode);
}

void CmDatagramSocket::Close()
{
    if (!m_open)
        return;
    m_sockets.Close();
    m_open = false;
    DeinitializeSockets();
}

bool CmDatagramSocket::SendDatagram(const CmDatagram& datagram, const sockaddr_storage* destination)
{
    try
    {
        if (!m_open)
            throw NmError::CmError(QM_LOCATION, "Datagram socket is not open!");
        SOCKET handle = INVALID_SOCKET;
        for (uint32_t slot = 0; slot < CmDualStackListener::SlotCount && handle == INVALID_SOCKET; ++slot)
        {
            if (m_sockets.GetHandle(slot) == INVALID_SOCKET)
                continue;
            // Without a destination the datagram goes to the peer the socket is connected to.
            if (destination ? m_sockets.GetFamily(slot) == destination->ss_family : m_filtered)
                handle = m_sockets.GetHandle(slot);
        }
        if (handle == INVALID_SOCKET)
            throw NmError::CmError(QM_LOCATION,
                                   destination ? "Error sending datagram!" : "Datagram socket has no peer to send to!");
        const ssize_t sent =
            destination
                ? CmSocketOS::SendTo(handle, datagram.GetData(), datagram.GetSize(),
                                     reinterpret_cast<const sockaddr*>(destination), AddressLength(*destination))
                : CmSocketOS::SendTo(handle, datagram.GetData(), datagram.GetSize(), nullptr, 0);
        if (sent < 0)
        {
            if (NmPlatform::GetLastError() == NmPlatform::WsaEintr)
                return false;
            throw NmError::CmSystemError(QM_LOCATION, "Error sending datagram!");
        }
        if (static_cast<uint64_t>(sent) != datagram.GetSize())
            throw CmSocketError(QM_LOCATION, "Couldn't send requested number of bytes", KindWrite);
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error sending datagram!", KindWrite, error);
    }
}

bool CmDatagramSocket::ReceiveDatagram(CmDatagram& datagram, sockaddr_storage* sender)
{
    try
    {
        if (!m_open)
            throw NmError::CmError(QM_LOCATION, "Datagram socket is not open!");
        SOCKET handle = INVALID_SOCKET;
        if (m_requestedFamily != AF_UNSPEC)
        {
            handle = m_sockets.GetHandle(0) != INVALID_SOCKET ? m_sockets.GetHandle(0) : m_sockets.GetHandle(1);
        }
        else
        {
            pollfd handles[2];
            nfds_t count = 0;
            for (uint32_t slot = 0; slot < CmDualStackListener::SlotCount; ++slot)
            {
                const SOCKET candidate = m_sockets.GetHandle(slot);
                if (candidate != INVALID_SOCKET)
                    handles[count++] = {candidate, POLLIN, 0};
            }
            if (count > 0 && CmSocketOS::Poll(handles, count, -1) < 0)
                throw NmError::CmSystemError(QM_LOCATION, "Error receiving datagram!");
            for (nfds_t i = 0; i < count && handle == INVALID_SOCKET; ++i)
            {
                if (handles[i].revents != 0)
                    handle = handles[i].fd;
            }
        }
        if (handle == INVALID_SOCKET)
        {
            datagram.SetReceived(0);
            return true;
        }
        const ssize_t received = CmSocketOS::ReceiveFrom(handle, datagram.GetData(), datagram.GetCapacity(), sender);
        if (received < 0)
        {
            const uint32_t code = NmPlatform::GetLastError();
            if (code == NmPlatform::WsaEintr || code == NmPlatform::WsaEwouldblock)
                return false;
            throw NmError::CmSystemError(QM_LOCATION, "Error receiving datagram!");
        }
        datagram.SetReceived(static_cast<uint64_t>(received));
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error receiving datagram!", KindRead, error);
    }
}

void CmDatagramSocket::JoinMulticastGroup(const std::string& group,
                                          const std::vector<sockaddr_storage>* interfaceAddresses)
{
    try
    {
        if (!m_open)
            throw NmError::CmError(QM_LOCATION, "Datagram socket is not open!");
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICHOST;
        hints.ai_family = m_requestedFamily;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        CmAddressInfoList list;
        if (GetAddressInfo(StripAddressBrackets(group).c_str(), nullptr, hints, list) != 0)
            throw NmError::CmSystemError(QM_LOCATION, "Error getting address info for host!");
        auto firstOf = [interfaceAddresses](int family) -> const sockaddr_storage*
        {
            if (interfaceAddresses)
            {
                for (const sockaddr_storage& address : *interfaceAddresses)
                {
                    if (address.ss_family == family)
                        return &address;
                }
            }
            return nullptr;
        };
        for (const addrinfo* entry = list.Head(); entry; entry = entry->ai_next)
        {
            for (uint32_t slot = 0; slot < CmDualStackListener::SlotCount; ++slot)
            {
                const SOCKET handle = m_sockets.GetHandle(slot);
                if (handle == INVALID_SOCKET || m_sockets.GetFamily(slot) != entry->ai_family)
                    continue;
                if (entry->ai_family == AF_INET6)
                {
                    ipv6_mreq request{};
                    request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
                    const sockaddr_storage* local = firstOf(AF_INET6);
                    request.ipv6mr_interface = local ? reinterpret_cast<const sockaddr_in6*>(local)->sin6_scope_id : 0;
                    if (interfaceAddresses && !CmSocketOS::SetIntOption(handle, IPPROTO_IPV6, IPV6_MULTICAST_IF,
                                                                        static_cast<int>(request.ipv6mr_interface)))
                        throw NmError::CmSystemError(QM_LOCATION, "Error setting the IPv6 multicast send interface");
                    if (!CmSocketOS::SetOption(handle, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &request, sizeof request))
                        throw NmError::CmSystemError(QM_LOCATION,
                                                     "Error requesting kernel to join IPv6 multicast group");
                }
                else if (entry->ai_family == AF_INET)
                {
                    ip_mreq request{};
                    request.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
                    request.imr_interface.s_addr = htonl(INADDR_ANY);
                    if (interfaceAddresses)
                    {
                        const sockaddr_storage* local = firstOf(AF_INET);
                        if (!local)
                        {
                            NmPlatform::SetLastError(NmPlatform::WsaEinval);
                            throw NmError::CmSystemError(QM_LOCATION, "No IPv4 multicast send interface");
                        }
                        request.imr_interface = reinterpret_cast<const sockaddr_in*>(local)->sin_addr;
                        if (!CmSocketOS::SetOption(handle, IPPROTO_IP, IP_MULTICAST_IF, &request.imr_interface,
                                                   sizeof request.imr_interface))
                            throw NmError::CmSystemError(QM_LOCATION,
                                                         "Error setting the IPv4 multicast send interface");
                    }
                    if (!CmSocketOS::SetOption(handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request))
                        throw NmError::CmSystemError(QM_LOCATION,
                                                     "Error requesting kernel to join IPv4 multicast group");
                }
            }
        }
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error joining multicast group!", KindMulticast, error);
    }
}

void CmDatagramSocket::SetReceiveBufferSize(uint32_t bytes)
{
    for (uint32_t slot = 0; slot < CmDualStackListener::SlotCount; ++slot)
    {
        const SOCKET handle = m_sockets.GetHandle(slot);
        if (handle != INVALID_SOCKET &&
            !CmSocketOS::SetIntOption(handle, SOL_SOCKET, SO_RCVBUF, static_cast<int>(bytes)))
            throw CmSocketError(QM_LOCATION, "Error setting receive buffer size!", KindReceiveBufferSize);
    }
}

CmDatagramSocket::SmHost::SmHost(uint16_t port, const std::string& host, int family, bool testConnect)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    CmAddressInfoList list;
    const std::string service = std::to_string(port);
    if (GetAddressInfo(StripAddressBrackets(host).c_str(), service.c_str(), hints, list) != 0)
        throw NmError::CmError(QM_LOCATION, "Error getting host by name!");
    for (const addrinfo* entry = list.Head(); entry; entry = entry->ai_next)
    {
        const SOCKET handle = CmSocketOS::Create(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (handle == INVALID_SOCKET)
            continue;
        bool taken = entry->ai_family != AF_INET || CmSocketOS::SetIntOption(handle, SOL_SOCKET, SO_BROADCAST, 1);
        if (taken && testConnect)
            taken = CmSocketOS::Connect(handle, entry->ai_addr, entry->ai_addrlen);
        CloseSocketHandle(handle);
        if (taken)
        {
            std::memcpy(&m_address, entry->ai_addr, std::min<size_t>(entry->ai_addrlen, sizeof m_address));
            return;
        }
    }
}
} // namespace NmSocket
