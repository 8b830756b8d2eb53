#include "Database/Core/EventHandler.h"

#include "Database/Core/EventQueue.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <algorithm>

namespace NmDatabase
{
CmEventHandler::CmEventHandler(CmEventQueue& queue)
    : m_queue(queue)
{
}

CmEventHandler::~CmEventHandler()
{
    try
    {
        m_queue.RemoveListener(this, false);
    }
    catch (...)
    {
    }
}

void CmEventHandler::Start(uint32_t capacity)
{
    Register(capacity, {});
}

void CmEventHandler::Start(uint32_t capacity, const std::set<int32_t>& ids)
{
    Register(capacity, ids);
}

void CmEventHandler::Register(uint32_t capacity, std::set<int32_t> ids)
{
    {
        NmThread::CmMutexGuard guard(m_mutex, true);
        m_ids = std::move(ids);
        m_capacity = std::min(capacity, MaximumCapacity);
    }
    // Outside the mutex: the queue's section always comes first.
    m_queue.AddListenerForNewEvents(this, true);
}

bool CmEventHandler::PassesFilter(const SmEvent& event) const
{
    if (m_ids.empty())
        return event.m_severity != EventSeverityInternal;
    const auto id = static_cast<int32_t>(event.m_eventId);
    return m_ids.count(id) > 0 || m_ids.count(id / 1000 * 1000) > 0 || event.m_eventId == TerminateEventId;
}

void CmEventHandler::OnEvent(const SmEvent& event)
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    if (!PassesFilter(event))
        return;
    m_pending.push_back(event);
    if (m_pending.size() > m_capacity)
        m_pending.pop_front();
    if (m_pending.size() == 1)
        m_signal.Signal();
}

void CmEventHandler::OnRemoved()
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    m_stopped = true;
    m_signal.Signal();
}

SmEvent CmEventHandler::TerminateEvent()
{
    return SmEvent(TerminateEventId, EventSeverityInfo, "Terminate event queue!");
}

SmEvent CmEventHandler::TakeOldest()
{
    SmEvent event = std::move(m_pending.front());
    m_pending.pop_front();
    return event;
}

SmEvent CmEventHandler::WaitForEvent(uint32_t milliseconds)
{
    NmThread::CmMutexLocker locker(m_mutex, true);
    if (m_stopped)
    {
        // The queue's section must not be taken under the mutex.
        locker.Unlock();
        m_queue.RemoveListener(this, false);
        return TerminateEvent();
    }
    if (!m_pending.empty())
        return TakeOldest();
    if (milliseconds == 0)
        return SmEvent(NoEventId, EventSeverityInfo, "");
    const auto span = NmTimeStamp::CmTimeSpan(0, 0, 0, 0, static_cast<int64_t>(milliseconds));
    while (true)
    {
        if (m_stopped)
            return TerminateEvent();
        const bool woken = m_signal.Wait(m_mutex, span);
        if (!m_pending.empty())
            return TakeOldest();
        if (!woken)
            return SmEvent(TimeoutEventId, EventSeverityInfo, "Timeout waiting for event!");
        if (m_stopped)
            return TerminateEvent();
    }
}

bool CmEventHandler::GetNextEvent(SmEvent& event)
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    if (m_pending.empty())
        return false;
    event = TakeOldest();
    return true;
}

bool CmEventHandler::IsRegistered()
{
    return m_queue.IsListenerRegistered(this);
}

void CmEventHandler::Unregister()
{
    m_queue.RemoveListener(this, true);
}
} // namespace NmDatabase
