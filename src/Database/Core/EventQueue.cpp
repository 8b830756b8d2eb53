/*
 * Delivers posted events to registered listeners on the posting thread and forwards log calls to
 * one logger. PostEvent records an event in m_history and then passes it to the listeners through
 * Deliver; AddListener replays that same history before it registers a listener. Registrations,
 * history and delivery share m_lock, which is held for the whole call, so a slow listener holds up
 * other posters and registrations. The logging methods do not take the lock.
 */
#include "Database/Core/EventQueue.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>

namespace NmDatabase
{
// Falling back to m_voidLogger keeps m_logger non-null for the object's whole life, so the logging
// methods forward without a check.
CmEventQueue::CmEventQueue(ILogger* logger, uint64_t historyCapacity)
    : m_historyCapacity(historyCapacity)
    , m_logger(logger ? logger : &m_voidLogger)
{
}

CmEventQueue::~CmEventQueue() = default;

void CmEventQueue::LogInfo(const std::string& text)
{
    m_logger->LogInfo(text);
}

void CmEventQueue::LogWarning(const std::string& text)
{
    m_logger->LogWarning(text);
}

void CmEventQueue::LogError(const std::string& text)
{
    m_logger->LogError(text);
}

void CmEventQueue::LogFatal(const std::string& text)
{
    m_logger->LogFatal(text);
}

void CmEventQueue::LogTrace(uint16_t traceFlag, const std::string& text)
{
    m_logger->LogTrace(traceFlag, text);
}

bool CmEventQueue::IsTraceEnabled(uint16_t traceFlag)
{
    return m_logger->IsTraceEnabled(traceFlag);
}

void CmEventQueue::PostEvent(const SmEvent& event)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_historyCapacity > 0)
    {
        // The newest event goes to the front, so the oldest falls off the back: with capacity 2,
        // events 1, 2, 3 leave 3, 2. One push adds one entry, so a single pop restores the limit.
        m_history.push_front(event);
        if (m_history.size() > m_historyCapacity)
            m_history.pop_back();
    }
    // A listener may register or remove listeners while it runs: walk a copy.
    const auto listeners = m_listeners;
    for (const auto& entry : listeners)
        Deliver(*entry.first, event);
}

void CmEventQueue::Deliver(ImEventListener& listener, const SmEvent& event)
{
    // Only CmError and types derived from it are absorbed. Another exception leaves PostEvent at
    // once, and the listeners further down the list do not get the event.
    try
    {
        listener.OnEvent(event);
    }
    catch (const NmError::CmError&)
    {
        // One failing listener must not keep the event from the others.
    }
}

void CmEventQueue::AddListenerForAllEvents(ImEventListener* listener, bool release)
{
    AddListener(listener, release, true, QM_PLACE);
}

void CmEventQueue::AddListenerForNewEvents(ImEventListener* listener, bool release)
{
    AddListener(listener, release, false, QM_PLACE);
}

// Both public forms end here and pass their own place, so a refusal reports the method the caller
// used. The checks come before the replay, so a refused listener receives nothing.
void CmEventQueue::AddListener(ImEventListener* listener, bool release, bool replay, NmError::SmSourcePlace place)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (!listener)
        throw NmError::CmIntegrityError(NmError::MakeLocation(place), "Attempt to register null listener", 2);
    if (IsRegisteredLocked(listener))
        throw NmError::CmIntegrityError(NmError::MakeLocation(place), "Attempt to register listener multiple times", 2);
    if (replay)
    {
        // A copy is walked because the listener may post from OnEvent, which changes m_history and
        // would invalidate the iterators. Replay and registration happen under one hold of the
        // lock, so no other thread's event can fall between them and be missed.
        const auto history = m_history;
        for (auto event = history.rbegin(); event != history.rend(); ++event)
            Deliver(*listener, *event);
    }
    m_listeners.emplace_back(listener, release);
}

void CmEventQueue::RemoveListener(ImEventListener* listener, bool notify)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto found = std::find_if(m_listeners.begin(), m_listeners.end(),
                                    [listener](const auto& entry) { return entry.first == listener; });
    if (found == m_listeners.end())
        return;
    // The entry goes first, so the listener is already unregistered when its OnRemoved runs.
    m_listeners.erase(found);
    if (notify)
        listener->OnRemoved();
}

bool CmEventQueue::IsListenerRegistered(ImEventListener* listener)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return IsRegisteredLocked(listener);
}

// The caller must hold m_lock. Listeners are compared by address.
bool CmEventQueue::IsRegisteredLocked(ImEventListener* listener) const
{
    return std::any_of(m_listeners.begin(), m_listeners.end(),
                       [listener](const auto& entry) { return entry.first == listener; });
}

void CmEventQueue::ReleaseListeners()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Collected first and notified after the loop: OnRemoved may re-enter the queue and change
    // m_listeners, which would invalidate the iterator.
    std::vector<ImEventListener*> released;
    for (auto entry = m_listeners.begin(); entry != m_listeners.end();)
    {
        if (entry->second)
        {
            released.push_back(entry->first);
            entry = m_listeners.erase(entry);
        }
        else
            ++entry;
    }
    for (ImEventListener* listener : released)
        listener->OnRemoved();
}

void CmEventQueue::RemoveAllListeners()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_listeners.clear();
}

void CmEventQueue::ClearHistory()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_history.clear();
}

void CmEventQueue::PostErrorEvent(ImEventSink& sink, uint32_t eventId, const std::string& message,
                                  const NmError::CmError& error)
{
    sink.PostEvent(SmEvent(eventId, EventSeverityError, message + "\n\n" + error.GetDescription()));
}

// The table name goes into the text and also into the event's second name, so a receiver can read
// it without parsing the text.
void CmEventQueue::PostTableErrorEvent(ImEventSink& sink, const std::string& tableName, uint32_t eventId,
                                       const std::string& message, const NmError::CmError& error)
{
    sink.PostEvent(SmEvent(eventId, EventSeverityError,
                           message + ". Table " + tableName + "\n\n" + error.GetDescription(), {}, {}, tableName, {},
                           {}));
}
} // namespace NmDatabase
