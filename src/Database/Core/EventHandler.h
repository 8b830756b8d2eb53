#pragma once

#include "Database/Core/EventListener.h"
#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/Mutex.h"

#include <cstdint>
#include <deque>
#include <set>

namespace NmDatabase
{
class CmEventQueue;

// The events of one client connection: fed by the posting threads, drained by the connection's
// request thread through WaitForEvent. It keeps the newest events up to its capacity, never more
// than MaximumCapacity whatever the client asks for, so a client that does not fetch cannot grow
// the server. Once removed from the queue it is stopped for good.
class CmEventHandler : public ImEventListener
{
public:
    static constexpr uint32_t MaximumCapacity = 65536;

    static constexpr uint32_t TerminateEventId = 100;
    static constexpr uint32_t TimeoutEventId = 101;
    static constexpr uint32_t NoEventId = 102;

    explicit CmEventHandler(CmEventQueue& queue);
    // Leaves the queue when still registered, so the queue never holds a dangling listener.
    virtual ~CmEventHandler();
    CmEventHandler(const CmEventHandler&) = delete;
    CmEventHandler& operator=(const CmEventHandler&) = delete;

    // Sets the capacity (at most MaximumCapacity) and the id filter (none: every event but those
    // of severity 4; otherwise ids or whole thousands, and id 100 always) and registers for new
    // events, released when the server stops.
    void Start(uint32_t capacity);
    void Start(uint32_t capacity, const std::set<int32_t>& ids);

    void OnEvent(const SmEvent& event) override;
    void OnRemoved() override;

    // The oldest pending event; when none comes within `milliseconds` (on the clock in use) id
    // 101 "Timeout waiting for event!", at once with 0 id 102, and once stopped id 100
    // "Terminate event queue!".
    SmEvent WaitForEvent(uint32_t milliseconds);
    // Moves the oldest pending event into `event`; false when none is pending.
    bool GetNextEvent(SmEvent& event);

    bool IsRegistered();
    void Unregister();

private:
    void Register(uint32_t capacity, std::set<int32_t> ids);
    bool PassesFilter(const SmEvent& event) const;
    SmEvent TakeOldest();
    static SmEvent TerminateEvent();

    CmEventQueue& m_queue;
    NmThread::CmMutex m_mutex; // guards everything below; taken inside the queue's section
    NmThread::CmConditionVariable m_signal;
    bool m_stopped = false;
    std::set<int32_t> m_ids;
    std::deque<SmEvent> m_pending; // oldest first
    uint32_t m_capacity = 0;
};
} // namespace NmDatabase
