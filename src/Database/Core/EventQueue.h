#pragma once

#include "Database/Core/EventListener.h"
#include "Database/Core/EventSink.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSection.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase
{
// The one event sink of a database server: it hands every posted event, synchronously and in
// registration order, to its listeners, keeps the most recent events for listeners that want to
// see them on registration, and forwards the logging operations to the server's logger. Any
// thread may post, log or change registrations. Delivery runs under the section
// "RuvevOv::EventQueue", which is re-entrant: a listener may post or change registrations on the
// posting thread. The queue owns neither its logger nor its listeners.
class CmEventQueue : public ImEventSink
{
public:
    // A null logger logs nothing. historyCapacity 0 keeps no history.
    CmEventQueue(ILogger* logger, uint64_t historyCapacity);
    virtual ~CmEventQueue();
    CmEventQueue(const CmEventQueue&) = delete;
    CmEventQueue& operator=(const CmEventQueue&) = delete;

    void LogInfo(const std::string& text) override;
    void LogWarning(const std::string& text) override;
    void LogError(const std::string& text) override;
    void LogFatal(const std::string& text) override;
    void LogTrace(uint16_t traceFlag, const std::string& text) override;
    bool IsTraceEnabled(uint16_t traceFlag) override;

    void PostEvent(const SmEvent& event) override;

    // Register a listener, first replaying the history to it (oldest first), or without replay.
    // A listener with `release` set is dropped by ReleaseListeners. A null or already registered
    // listener: integrity error code 2, nothing changes.
    void AddListenerForAllEvents(ImEventListener* listener, bool release);
    void AddListenerForNewEvents(ImEventListener* listener, bool release);
    // Unregisters the listener when it is registered and, with notify, calls its OnRemoved.
    void RemoveListener(ImEventListener* listener, bool notify);
    bool IsListenerRegistered(ImEventListener* listener);
    // Drops every listener registered with `release` and calls OnRemoved on each (server stop).
    void ReleaseListeners();
    // Drops every registration and tells no one.
    void RemoveAllListeners();
    void ClearHistory();

    // Posts severity 2 with "<message>\n\n<description of error>".
    static void PostErrorEvent(ImEventSink& sink, uint32_t eventId, const std::string& message,
                               const NmError::CmError& error);
    // The same as "<message>. Table <name>\n\n<description>", the table as the second name.
    static void PostTableErrorEvent(ImEventSink& sink, const std::string& tableName, uint32_t eventId,
                                    const std::string& message, const NmError::CmError& error);

private:
    void AddListener(ImEventListener* listener, bool release, bool replay, NmError::SmSourcePlace place);
    bool IsRegisteredLocked(ImEventListener* listener) const;
    static void Deliver(ImEventListener& listener, const SmEvent& event);

    NmThread::CmCriticalSection m_lock{"RuvevOv::EventQueue"};
    const uint64_t m_historyCapacity;
    ILogger* const m_logger;
    VoidLogger m_voidLogger;
    std::deque<SmEvent> m_history; // newest first
    std::vector<std::pair<ImEventListener*, bool>> m_listeners;
};
} // namespace NmDatabase
