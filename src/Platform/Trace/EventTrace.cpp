/*
 * Keeps the provider registrations and hands each written event to the session that listens to its
 * provider. A handle leads to its registration, the registration's GUID to the session, and the
 * session's level and keyword masks decide whether the event joins its list. Registering,
 * unregistering and writing each hold the one registry lock from lookup to return.
 */
#include "Platform/Trace/EventTrace.h"

#include "Platform/LastError/LastError.h"
#include "Platform/Trace/TraceRegistry.h"

#include <algorithm>

namespace NmPlatform
{
namespace NmTraceDetail
{
SmRegistry& Registry()
{
    // Never deleted, so calls made from static destructors still find it.
    static SmRegistry* registry = new SmRegistry;
    return *registry;
}

// The callers here hold the registry lock while they use the result. The first session with the
// GUID wins; null when there is none.
SmSession* FindSession(SmRegistry& registry, const SmTraceGuid& provider)
{
    for (SmSession& session : registry.sessions)
        if (session.provider == provider)
            return &session;
    return nullptr;
}
} // namespace NmTraceDetail

using namespace NmTraceDetail;

uint32_t EventRegister(const SmTraceGuid& provider, TraceEnableCallback callback, void* context, TraceRegHandle* handle)
{
    if (handle == nullptr)
        return ErrorInvalidParameter;
    SmRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    const TraceRegHandle newHandle = registry.nextHandle++;
    registry.registrations.push_back({newHandle, provider, callback, context});
    *handle = newHandle;
    // A provider that registers after its session was enabled learns of it here, with its handle
    // already stored.
    if (SmSession* session = FindSession(registry, provider); session != nullptr && session->enabled && callback)
        callback(&provider, TraceControlEnable, session->level, session->matchAny, session->matchAll, context);
    return ErrorSuccess;
}

uint32_t EventUnregister(TraceRegHandle handle)
{
    SmRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    auto found = std::find_if(registry.registrations.begin(), registry.registrations.end(),
                              [&](const SmRegistration& r) { return r.handle == handle; });
    if (found == registry.registrations.end())
        return ErrorInvalidHandle;
    registry.registrations.erase(found);
    return ErrorSuccess;
}

uint32_t EventWriteTransfer(TraceRegHandle handle, const SmEventDescriptor& descriptor, const SmTraceGuid*,
                            const SmTraceGuid*, uint32_t count, const SmEventDataDescriptor* data)
{
    SmRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    auto found = std::find_if(registry.registrations.begin(), registry.registrations.end(),
                              [&](const SmRegistration& r) { return r.handle == handle; });
    if (found == registry.registrations.end())
        return ErrorInvalidHandle;
    SmSession* session = FindSession(registry, found->provider);
    if (session == nullptr || !session->enabled)
        return ErrorSuccess;
    // Session level 0 takes every event; level 3 takes 0 to 3 and drops 4.
    const bool levelPasses = session->level == 0 || descriptor.level <= session->level;
    // Keyword 0 skips both masks. With matchAny 6 and matchAll 2, keyword 2 passes, while 4 lacks
    // the required bit.
    const bool keywordPasses =
        descriptor.keyword == 0 || ((descriptor.keyword & session->matchAny) != 0 &&
                                    (descriptor.keyword & session->matchAll) == session->matchAll);
    if (!levelPasses || !keywordPasses)
        return ErrorSuccess;
    CmTraceSession::SmEvent event{descriptor, {}};
    // The size alone sets a field's length, so zero bytes within it do not end it.
    for (uint32_t i = 0; i < count; ++i)
        event.fields.emplace_back(static_cast<const char*>(data[i].data), data[i].size);
    session->events.push_back(std::move(event));
    return ErrorSuccess;
}
} // namespace NmPlatform
