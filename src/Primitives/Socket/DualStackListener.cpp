#include "Primitives/Socket/DualStackListener.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Socket/Address.h"
#include "Primitives/Socket/posix/SocketOS.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <netinet/in.h>

namespace NmSocket
{
namespace
{
void WritePort(sockaddr_storage& address, uint16_t port)
{
    if (address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
    else if (address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
}
} // namespace

CmDualStackListener::~CmDualStackListener()
{
    Close();
}

void CmDualStackListener::Open(uint16_t& port, int family, bool reuseAddress, const SmRole& role)
{
    Close();
    m_failedFamily = AF_UNSPEC;
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = family;
    hints.ai_socktype = role.m_socketType;
    hints.ai_protocol = role.m_protocol;
    CmAddressInfoList list;
    const std::string service = std::to_string(port);
    if (GetAddressInfo(nullptr, service.c_str(), hints, list) != 0)
        throw NmError::CmSystemError(QM_LOCATION, role.m_resolveFailed);
    try
    {
        uint32_t slot = 0;
        for (const addrinfo* entry = list.Head(); entry && slot < SlotCount; entry = entry->ai_next, ++slot)
        {
            m_failedFamily = entry->ai_family;
            OpenSlot(slot, *entry, port, reuseAddress, role);
        }
        m_failedFamily = AF_UNSPEC;
    }
    catch (const NmError::CmError&)
    {
        Close();
        throw;
    }
}

void CmDualStackListener::OpenSlot(uint32_t slot, const addrinfo& entry, uint16_t& port, bool reuseAddress,
                                   const SmRole& role)
{
    SOCKET& handle = m_handles[slot];
    handle = CmSocketOS::Create(entry.ai_family, entry.ai_socktype, entry.ai_protocol);
    m_families[slot] = entry.ai_family;
    if (handle == INVALID_SOCKET)
        throw NmError::CmSystemError(QM_LOCATION, role.m_createFailed);
    // Without the restriction an IPv6 socket would take the IPv4 port as well.
    if (entry.ai_family == AF_INET6 && !CmSocketOS::SetIntOption(handle, IPPROTO_IPV6, IPV6_V6ONLY, 1))
        throw NmError::CmSystemError(QM_LOCATION, role.m_restrictFailed);
    if (role.m_broadcast && entry.ai_family == AF_INET &&
        !CmSocketOS::SetIntOption(handle, SOL_SOCKET, SO_BROADCAST, 1))
        throw NmError::CmSystemError(QM_LOCATION, role.m_broadcastFailed);
    // Without reuse the port stays exclusive to this socket, which is how a bind works here
    // without any option.
    if ((reuseAddress || role.m_reuseAlways) && !CmSocketOS::SetIntOption(handle, SOL_SOCKET, SO_REUSEADDR, 1))
        throw NmError::CmSystemError(QM_LOCATION, role.m_reuseFailed);
    sockaddr_storage address{};
    std::memcpy(&address, entry.ai_addr, std::min<size_t>(entry.ai_addrlen, sizeof address));
    WritePort(address, port);
    if (!CmSocketOS::Bind(handle, reinterpret_cast<const sockaddr*>(&address), entry.ai_addrlen))
        throw NmError::CmSystemError(QM_LOCATION, role.m_bindFailed);
    if (port == 0)
    {
        sockaddr_storage bound{};
        if (!CmSocketOS::GetSocketName(handle, bound))
            throw NmError::CmSystemError(QM_LOCATION, "Error getting socket name!");
        port = getPort(&bound);
    }
    if (role.m_backlog > 0 && !CmSocketOS::Listen(handle, role.m_backlog))
        throw NmError::CmSystemError(QM_LOCATION, role.m_listenFailed);
}

void CmDualStackListener::Close()
{
    for (uint32_t slot = 0; slot < SlotCount; ++slot)
        CloseSlot(slot);
}

bool CmDualStackListener::CloseReporting()
{
    for (SOCKET& handle : m_handles)
    {
        if (handle == INVALID_SOCKET)
            continue;
        const bool closed = CmSocketOS::CloseReporting(handle);
        handle = INVALID_SOCKET;
        if (!closed)
            return false;
    }
    return true;
}

void CmDualStackListener::CloseSlot(uint32_t slot)
{
    SOCKET& handle = m_handles[slot];
    if (handle != INVALID_SOCKET)
        CloseSocketHandle(handle);
    handle = INVALID_SOCKET;
}

SOCKET CmDualStackListener::GetSocketHandle() const
{
    const bool first = m_handles[0] != INVALID_SOCKET;
    const bool second = m_handles[1] != INVALID_SOCKET;
    if (first == second)
        return INVALID_SOCKET;
    return first ? m_handles[0] : m_handles[1];
}

void CmDualStackListener::GetSocketHandles(std::vector<SOCKET>& handles) const
{
    handles.clear();
    for (const SOCKET handle : m_handles)
    {
        if (handle != INVALID_SOCKET)
            handles.push_back(handle);
    }
}
} // namespace NmSocket
