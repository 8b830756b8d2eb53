#include "Primitives/Socket/AddressInfoList.h"

#include "Primitives/Socket/posix/SocketOS.h"

#include <utility>

namespace NmSocket
{
CmAddressInfoList::CmAddressInfoList(CmAddressInfoList&& other) noexcept
    : m_chains(std::exchange(other.m_chains, {}))
{
}

CmAddressInfoList& CmAddressInfoList::operator=(CmAddressInfoList&& other) noexcept
{
    if (this != &other)
    {
        Clear();
        m_chains = std::exchange(other.m_chains, {});
    }
    return *this;
}

CmAddressInfoList::~CmAddressInfoList()
{
    Clear();
}

void CmAddressInfoList::Append(addrinfo* chain)
{
    if (!chain)
        return;
    addrinfo* tail = chain;
    while (tail->ai_next)
        tail = tail->ai_next;
    if (!m_chains.empty())
        m_chains.back().tail->ai_next = chain;
    m_chains.push_back({chain, tail});
}

void CmAddressInfoList::Clear()
{
    // Unlinked first, so each chain is freed alone.
    for (const SmChain& chain : m_chains)
        chain.tail->ai_next = nullptr;
    for (const SmChain& chain : m_chains)
        CmSocketOS::FreeAddressInfo(chain.head);
    m_chains.clear();
}
} // namespace NmSocket
