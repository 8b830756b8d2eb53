/*
 * Connects a provider to the platform's tracing service and decides which of its events are
 * written. The first registration passes a callback to the service; enable and disable
 * notifications arrive there and are reduced to one bit per event class. Write tests that bit and
 * forwards the event with the stored handle. Releasing the last registration unregisters and
 * clears the enable state.
 */
#include "Primitives/Common/TraceProvider.h"

namespace NmThread
{
void CmTraceProvider::AddRegistration()
{
    ++m_registrationCount;
    if (m_registrationCount == 1 && m_handle.load(std::memory_order_relaxed) == 0)
    {
        NmPlatform::TraceRegHandle handle = 0;
        // The service keeps `this` as callback context, so the provider must stay alive while
        // registered. After a failure the handle stays 0, and the next attempt comes when the
        // count rises from 0 to 1 again.
        if (NmPlatform::EventRegister(m_guid, &CmTraceProvider::EnableCallback, this, &handle) != 0)
            handle = 0;
        m_handle.store(handle, std::memory_order_relaxed);
    }
}

void CmTraceProvider::RemoveRegistration()
{
    if (m_registrationCount == 0)
        return;
    --m_registrationCount;
    const NmPlatform::TraceRegHandle handle = m_handle.load(std::memory_order_relaxed);
    if (m_registrationCount == 0 && handle != 0)
    {
        NmPlatform::EventUnregister(handle);
        m_handle.store(0, std::memory_order_relaxed);
        // Nothing can reach a disabled provider through the service any more.
        Disable();
    }
}

void CmTraceProvider::Write(uint32_t eventClass, const NmPlatform::SmEventDescriptor& descriptor, uint32_t count,
                            const NmPlatform::SmEventDataDescriptor* data) const
{
    if (!IsEnabled(eventClass))
        return;
    NmPlatform::EventWriteTransfer(m_handle.load(std::memory_order_relaxed), descriptor, nullptr, nullptr, count, data);
}

void CmTraceProvider::EnableCallback(const NmPlatform::SmTraceGuid*, uint32_t controlCode, uint8_t level,
                                     uint64_t matchAnyKeyword, uint64_t matchAllKeyword, void* context)
{
    auto* provider = static_cast<CmTraceProvider*>(context);
    // Other control codes leave the enable state as it is.
    if (controlCode == NmPlatform::TraceControlEnable)
        provider->Enable(level, matchAnyKeyword, matchAllKeyword);
    else if (controlCode == NmPlatform::TraceControlDisable)
        provider->Disable();
}

void CmTraceProvider::Enable(uint8_t level, uint64_t matchAny, uint64_t matchAll)
{
    m_level.store(level, std::memory_order_relaxed);
    m_matchAny.store(matchAny, std::memory_order_relaxed);
    m_matchAll.store(matchAll, std::memory_order_relaxed);
    m_enabled.store(true, std::memory_order_relaxed);
    uint32_t bits = 0;
    for (uint32_t i = 0; i < m_classCount; ++i)
    {
        const SmEventClass& c = m_classes[i];
        // Level 0 admits every class; level 4 admits classes of level 4 or lower.
        const bool levelPasses = level == 0 || c.level <= level;
        // A class needs at least one bit of matchAny and all bits of matchAll: with 0x3 and 0x1,
        // keyword 0x1 passes and 0x2 does not.
        const bool keywordPasses =
            c.keyword == 0 || ((c.keyword & matchAny) != 0 && (c.keyword & matchAll) == matchAll);
        if (levelPasses && keywordPasses)
            bits |= 1u << i;
    }
    // Stored once, when complete, so a concurrent IsEnabled never sees a half-built mask.
    m_enableBits.store(bits, std::memory_order_relaxed);
}

void CmTraceProvider::Disable()
{
    m_enabled.store(false, std::memory_order_relaxed);
    m_level.store(0, std::memory_order_relaxed);
    m_matchAny.store(0, std::memory_order_relaxed);
    m_matchAll.store(0, std::memory_order_relaxed);
    m_enableBits.store(0, std::memory_order_relaxed);
}
} // namespace NmThread
