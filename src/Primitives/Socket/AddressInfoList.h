#pragma once

#include <netdb.h>

#include <vector>

namespace NmSocket
{
// The resolver's address list, owned: one chain or several joined end to end (the "localhost"
// rule of GetAddressInfo). Walk it from Head() through ai_next; each joined chain is freed as
// the resolver made it.
class CmAddressInfoList
{
public:
    CmAddressInfoList() = default;
    CmAddressInfoList(CmAddressInfoList&& other) noexcept;
    CmAddressInfoList& operator=(CmAddressInfoList&& other) noexcept;
    CmAddressInfoList(const CmAddressInfoList&) = delete;
    CmAddressInfoList& operator=(const CmAddressInfoList&) = delete;
    ~CmAddressInfoList();

    addrinfo* Head() const { return m_chains.empty() ? nullptr : m_chains.front().head; }
    bool IsEmpty() const { return Head() == nullptr; }
    // Takes ownership of a chain (null is ignored) and links it after the last entry.
    void Append(addrinfo* chain);
    void Clear();

private:
    struct SmChain
    {
        addrinfo* head;
        addrinfo* tail;
    };
    std::vector<SmChain> m_chains;
};
} // namespace NmSocket
