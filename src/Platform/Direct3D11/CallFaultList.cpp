/*
 * Keeps the injected failures in a map under m_lock and mirrors in m_armed whether the map holds
 * any, so that Take can answer S_OK without locking when it does not. Whatever changes the map
 * must refresh the flag before the lock is released.
 */
#include "Platform/Direct3D11/CallFaultList.h"

namespace NmPlatform
{
void CmCallFaultList::Inject(uint32_t call, HRESULT result, uint32_t count, uint32_t skip)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A stored count of 0 would wrap at the decrement in Take, so 0 removes the entry instead.
    if (count == 0)
        m_faults.erase(call);
    else
        m_faults[call] = {result, count, skip};
    m_armed.store(!m_faults.empty(), std::memory_order_release);
}

void CmCallFaultList::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_faults.clear();
    m_armed.store(false, std::memory_order_release);
}

uint32_t CmCallFaultList::Pending(uint32_t call) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_faults.find(call);
    return found == m_faults.end() ? 0 : found->second.count;
}

HRESULT CmCallFaultList::Take(uint32_t call)
{
    if (!m_armed.load(std::memory_order_acquire))
        return S_OK;
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_faults.find(call);
    if (found == m_faults.end())
        return S_OK;
    SmFault& fault = found->second;
    // With skip 1 and count 2, four calls give S_OK, result, result, S_OK.
    if (fault.skip > 0)
    {
        --fault.skip;
        return S_OK;
    }
    const HRESULT result = fault.result;
    if (--fault.count == 0)
        m_faults.erase(found);
    m_armed.store(!m_faults.empty(), std::memory_order_release);
    return result;
}
} // namespace NmPlatform
