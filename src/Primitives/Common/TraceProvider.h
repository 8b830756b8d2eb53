#pragma once

#include "Platform/Trace/EventTrace.h"

#include <atomic>
#include <cstdint>

namespace NmThread
{
// One event-tracing provider: its identity, its event classes (a level and a keyword each, one
// enable bit per class) and its registration count. The enable bits change only through the
// enable callback and are read without a lock, so a disabled event costs one relaxed load.
// AddRegistration and RemoveRegistration need the caller's registration lock.
class CmTraceProvider
{
public:
    struct SmEventClass
    {
        uint8_t level;
        uint64_t keyword;
    };

    static constexpr uint32_t MaxClasses = 32;

    constexpr CmTraceProvider(const NmPlatform::SmTraceGuid& guid, const SmEventClass* classes, uint32_t classCount)
        : m_guid(guid)
        , m_classes(classes)
        , m_classCount(classCount < MaxClasses ? classCount : MaxClasses)
    {
    }
    CmTraceProvider(const CmTraceProvider&) = delete;
    CmTraceProvider& operator=(const CmTraceProvider&) = delete;

    bool IsEnabled(uint32_t eventClass) const
    {
        return ((m_enableBits.load(std::memory_order_relaxed) >> eventClass) & 1u) != 0;
    }

    // Registers with the tracing service when the count becomes 1; its result is ignored, and a
    // failed registration leaves the provider silent.
    void AddRegistration();
    // Unregisters when the count returns to 0; a release at 0 does nothing.
    void RemoveRegistration();
    uint32_t GetRegistrationCount() const { return m_registrationCount; }
    bool IsRegistered() const { return m_handle.load(std::memory_order_relaxed) != 0; }

    // Writes an event of `eventClass` when its bit is set; never fails the caller.
    void Write(uint32_t eventClass, const NmPlatform::SmEventDescriptor& descriptor, uint32_t count,
               const NmPlatform::SmEventDataDescriptor* data) const;

    static void EnableCallback(const NmPlatform::SmTraceGuid* sourceId, uint32_t controlCode, uint8_t level,
                               uint64_t matchAnyKeyword, uint64_t matchAllKeyword, void* context);

private:
    void Enable(uint8_t level, uint64_t matchAny, uint64_t matchAll);
    void Disable();

    NmPlatform::SmTraceGuid m_guid;
    const SmEventClass* m_classes;
    uint32_t m_classCount;
    std::atomic<NmPlatform::TraceRegHandle> m_handle{0};
    // The enable context, written by the callback thread.
    std::atomic<uint8_t> m_level{0};
    std::atomic<uint64_t> m_matchAny{0};
    std::atomic<uint64_t> m_matchAll{0};
    std::atomic<bool> m_enabled{false};
    std::atomic<uint32_t> m_enableBits{0};
    uint32_t m_registrationCount = 0;
};
} // namespace NmThread
