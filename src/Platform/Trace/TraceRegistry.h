/*
 * Holds the process-wide trace state that sessions and provider registrations share: one mutex
 * guards both lists, and a session is found by its provider's GUID.
 */
#pragma once

#include "Platform/Trace/EventTrace.h"
#include "Platform/Trace/TraceSession.h"

#include <mutex>
#include <vector>

namespace NmPlatform::NmTraceDetail
{
struct SmRegistration
{
    TraceRegHandle handle;
    SmTraceGuid provider;
    TraceEnableCallback callback;
    void* context;
};

struct SmSession
{
    SmTraceGuid provider;
    bool enabled = false;
    uint8_t level = 0;
    uint64_t matchAny = 0;
    uint64_t matchAll = 0;
    std::vector<CmTraceSession::SmEvent> events;
};

struct SmRegistry
{
    std::mutex lock;
    TraceRegHandle nextHandle = 1;
    std::vector<SmRegistration> registrations;
    std::vector<SmSession> sessions;
};

// Never destroyed, so providers may write from static destructors.
SmRegistry& Registry();
// The result points into `sessions`, so hold `lock` while using it: adding or erasing a session
// can move it.
SmSession* FindSession(SmRegistry& registry, const SmTraceGuid& provider);
} // namespace NmPlatform::NmTraceDetail
