/*
 * Starts, switches and reads trace sessions through the shared registry. A session object keeps
 * just its provider's GUID; its state lives in the registry entry that the constructor adds and
 * the destructor erases, and the methods look that entry up again under the registry's lock.
 */
#include "Platform/Trace/TraceSession.h"

#include "Platform/Trace/TraceRegistry.h"

#include <algorithm>
#include <stdexcept>

namespace NmPlatform
{
using namespace NmTraceDetail;

namespace
{
// The caller holds the registry's lock and the callbacks run under it, so a callback must not take
// that lock again: std::mutex is not recursive.
void NotifyProviders(SmRegistry& registry, const SmTraceGuid& provider, uint32_t code, const SmSession& session)
{
    for (const SmRegistration& registration : registry.registrations)
        if (registration.provider == provider && registration.callback != nullptr)
            registration.callback(&registration.provider, code, session.level, session.matchAny, session.matchAll,
                                  registration.context);
}
} // namespace

CmTraceSession::CmTraceSession(const SmTraceGuid& provider)
    : m_provider(provider)
{
    SmRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    if (FindSession(registry, provider) != nullptr)
        throw std::logic_error("a trace session on this provider exists already");
    registry.sessions.push_back(SmSession{provider});
}

CmTraceSession::~CmTraceSession()
{
    // Before the entry is erased, so that enabled providers hear of the end. It takes the lock
    // itself, so it must also come before the guard below.
    Disable();
    SmRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    std::erase_if(registry.sessions, [&](const SmSession& s) { return s.provider == m_provider; });
}

void CmTraceSession::Enable(uint8_t level, uint64_t matchAnyKeyword, uint64_t matchAllKeyword)
{
    SmRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    SmSession& session = *FindSession(registry, m_provider);
    session.enabled = true;
    session.level = level;
    session.matchAny = matchAnyKeyword;
    session.matchAll = matchAllKeyword;
    NotifyProviders(registry, m_provider, TraceControlEnable, session);
}

void CmTraceSession::Disable()
{
    SmRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    SmSession& session = *FindSession(registry, m_provider);
    if (!session.enabled)
        return;
    session.enabled = false;
    // Zeroed before the notification, which passes these fields on to the callbacks.
    session.level = 0;
    session.matchAny = 0;
    session.matchAll = 0;
    NotifyProviders(registry, m_provider, TraceControlDisable, session);
}

std::vector<CmTraceSession::SmEvent> CmTraceSession::Events() const
{
    SmRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    // Copied under the lock, so a later Clear leaves the caller's list as it is.
    return FindSession(registry, m_provider)->events;
}

void CmTraceSession::Clear()
{
    SmRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    FindSession(registry, m_provider)->events.clear();
}
} // namespace NmPlatform
