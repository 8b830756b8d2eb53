/*
 * Checks the queue's history, refusals, failure handling and removal, then the client-side
 * CmEventHandler that buffers events from such a queue. The queue tests register
 * CmRecordingListener objects and compare the ids they recorded; the handler tests post to the
 * queue and drain the handler or wait on it. Listeners are declared after their queue and so are
 * destroyed before it, which is why tests drop the registrations at their end. Waiting is tested
 * on a simulated clock, with the blocking call on a background thread.
 */
#include "Database/Core/EventHandler.h"
#include "Database/Core/EventQueue.h"
#include "Database/Core/EventTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Common/GenericError.h"
#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace NmDatabase;
using NmDatabaseTest::CmRecordingListener;

namespace
{
// The text is derived from the id, so tests need to compare ids only.
SmEvent Event(uint32_t id, uint32_t severity = EventSeverityInfo)
{
    return SmEvent(id, severity, "event " + std::to_string(id));
}

// The integrity error of a refused registration, or "" when none was thrown.
std::string RefusalOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        // Checking the code here covers each refusal that goes through this helper. An exception
        // of another type is not caught and fails the test.
        EXPECT_EQ(2, error.GetErrorCode());
        return error.GetMessage();
    }
    return "";
}

// Empties the handler without waiting: GetNextEvent returns false once nothing is pending. The ids
// come back in the order the handler gives them out.
std::vector<uint32_t> Drain(CmEventHandler& handler)
{
    std::vector<uint32_t> ids;
    SmEvent event;
    while (handler.GetNextEvent(event))
        ids.push_back(event.m_eventId);
    return ids;
}
} // namespace

TEST(EventQueue, HistoryReplaysTheNewestOldestFirst)
{
    // With capacity 0 the posted event is not kept, so even a listener that asks for the history
    // gets nothing.
    CmEventQueue none(nullptr, 0);
    none.PostEvent(Event(1));
    CmRecordingListener late;
    none.AddListenerForAllEvents(&late, false);
    EXPECT_TRUE(late.Ids().empty());

    // Capacity 2 and three posts: event 1 is pushed out, so a replay can give 2 and 3 only.
    CmEventQueue queue(nullptr, 2);
    for (uint32_t id : {1, 2, 3})
        queue.PostEvent(Event(id));
    CmRecordingListener all;
    CmRecordingListener fresh;
    queue.AddListenerForAllEvents(&all, false);
    queue.AddListenerForNewEvents(&fresh, false);
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), all.Ids());
    EXPECT_TRUE(fresh.Ids().empty());
    queue.PostEvent(Event(4));
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 4}), all.Ids());
    EXPECT_EQ((std::vector<uint32_t>{4}), fresh.Ids());

    // Clearing affects later replays, not registrations or what listeners have already received.
    queue.ClearHistory();
    CmRecordingListener afterClear;
    queue.AddListenerForAllEvents(&afterClear, false);
    EXPECT_TRUE(afterClear.Ids().empty());
    queue.RemoveAllListeners();
}

TEST(EventQueue, RefusesNullAndRepeatedListeners)
{
    CmEventQueue queue(nullptr, 0);
    CmRecordingListener listener;
    EXPECT_EQ("Attempt to register null listener", RefusalOf([&] { queue.AddListenerForAllEvents(nullptr, false); }));
    EXPECT_EQ("Attempt to register null listener", RefusalOf([&] { queue.AddListenerForNewEvents(nullptr, true); }));
    queue.AddListenerForNewEvents(&listener, false);
    // The second attempt uses the other method and another release flag; the listener's address
    // alone decides that it is a repeat.
    EXPECT_EQ("Attempt to register listener multiple times",
              RefusalOf([&] { queue.AddListenerForAllEvents(&listener, true); }));
    queue.PostEvent(Event(1));
    EXPECT_EQ((std::vector<uint32_t>{1}), listener.Ids()) << "registered once";
    queue.RemoveAllListeners();
}

// A listener's own error family is dropped; anything else ends the delivery and reaches the
// poster, with the queue's section released.
TEST(EventQueue, ListenerFailuresDuringDelivery)
{
    CmEventQueue queue(nullptr, 0);
    CmRecordingListener failing;
    CmRecordingListener after;
    // Event 1 raises the error type that Deliver absorbs, event 2 one that it lets through.
    failing.m_onEvent = [](const SmEvent& event)
    {
        if (event.m_eventId == 1)
            throw NmError::CmError("here", "listener failed");
        throw std::runtime_error("not ours");
    };
    // The order matters: failing is registered first, so whether after gets an event shows if
    // delivery went on past the failure.
    queue.AddListenerForNewEvents(&failing, false);
    queue.AddListenerForNewEvents(&after, false);
    queue.PostEvent(Event(1));
    EXPECT_EQ((std::vector<uint32_t>{1}), after.Ids());
    EXPECT_THROW(queue.PostEvent(Event(2)), std::runtime_error);
    // Still only event 1: the foreign exception ended the loop before after had its turn.
    EXPECT_EQ((std::vector<uint32_t>{1}), after.Ids());
    // This has to ask from another thread. The section is re-entrant, so the posting thread would
    // get in even if the exception had left it locked.
    NmTestSupport::CmBackgroundCall other([&] { EXPECT_TRUE(queue.IsListenerRegistered(&after)); });
    EXPECT_TRUE(other.WaitForEnd());
    queue.RemoveAllListeners();
}

TEST(EventQueue, RemovalAndRelease)
{
    CmEventQueue queue(nullptr, 0);
    CmRecordingListener released;
    CmRecordingListener kept;
    CmRecordingListener removed;
    queue.AddListenerForNewEvents(&released, true);
    queue.AddListenerForNewEvents(&kept, false);
    queue.AddListenerForNewEvents(&removed, false);
    queue.RemoveListener(&removed, true);
    // The second call finds no entry and returns before the notification.
    queue.RemoveListener(&removed, true);
    EXPECT_EQ(1, removed.Removed()) << "notified once, when it was registered";
    // Of the two listeners left, only released was registered with the release flag, so it alone
    // is dropped and notified.
    queue.ReleaseListeners();
    EXPECT_EQ(1, released.Removed());
    EXPECT_FALSE(queue.IsListenerRegistered(&released));
    EXPECT_TRUE(queue.IsListenerRegistered(&kept));
    queue.RemoveAllListeners();
    // RemoveAllListeners drops kept without calling its OnRemoved.
    EXPECT_EQ(0, kept.Removed());
    EXPECT_FALSE(queue.IsListenerRegistered(&kept));
}

TEST(EventQueue, ErrorEventTexts)
{
    CmEventQueue queue(nullptr, 0);
    std::vector<SmEvent> events;
    CmRecordingListener listener;
    // Copies whole events, because this test compares severity, text, names and path and not just
    // ids.
    listener.m_onEvent = [&](const SmEvent& event) { events.push_back(event); };
    queue.AddListenerForNewEvents(&listener, false);
    const NmError::CmError error("NmDatabase::CmTable::Open (line x, 1)", "Error opening table!");
    CmEventQueue::PostErrorEvent(queue, 5001, "Listing banks failed!", error);
    CmEventQueue::PostTableErrorEvent(queue, "camera1", 5002, "Opening failed", error);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(5001u, events[0].m_eventId);
    EXPECT_EQ(uint32_t(EventSeverityError), events[0].m_severity);
    EXPECT_EQ("Listing banks failed!\n\n" + error.GetDescription(), events[0].m_text);
    EXPECT_EQ("Opening failed. Table camera1\n\n" + error.GetDescription(), events[1].m_text);
    EXPECT_EQ("camera1", events[1].m_names[1]);
    EXPECT_EQ("", events[1].m_names[0]);
    EXPECT_EQ("", events[1].m_path);
    queue.RemoveAllListeners();

    const SmEvent deleted(6001, EventSeverityInfo, "Deleted table x");
    // 1234 milliseconds appear as seconds with two decimals, 1.23, and the suffix follows the text
    // without a space.
    EXPECT_EQ("Deleted table x(elapsed: 1.23 s)", AppendElapsedTime(deleted, 1234).m_text);
    EXPECT_EQ("Deleted table x(not deleted, evidence locked)", AppendNotDeleted(deleted).m_text);
    const SmEvent undefined;
    EXPECT_EQ(0u, undefined.m_eventId);
    EXPECT_EQ("Undefined event", undefined.m_text);
}

TEST(EventHandler, FilterSeverityAndCapacity)
{
    CmEventQueue queue(nullptr, 0);
    CmEventHandler filtered(queue);
    CmEventHandler all(queue);
    // The entry 5000 lets 5000, 5001 and 5999 through and holds back 4016 and 6000, while 100
    // arrives although it lies outside that range.
    filtered.Start(100, {5000});
    all.Start(100);
    for (uint32_t id : {5000u, 5999u, 4016u, 100u, 6000u})
        queue.PostEvent(Event(id));
    // An event of internal severity reaches the handler whose filter covers its id, but not the
    // handler started without a filter.
    queue.PostEvent(Event(5001, EventSeverityInternal));
    EXPECT_EQ((std::vector<uint32_t>{5000, 5999, 100, 5001}), Drain(filtered));
    EXPECT_EQ((std::vector<uint32_t>{5000, 5999, 4016, 100, 6000}), Drain(all));

    CmEventHandler small(queue);
    // A full handler gives up its oldest event for the new one: of 1, 2, 3 the last two remain.
    small.Start(2);
    for (uint32_t id : {1, 2, 3})
        queue.PostEvent(Event(id));
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), Drain(small));
}

// The client chooses the capacity; the server keeps no more than the maximum however large it is.
TEST(EventHandler, CapacityIsBoundedWhateverTheClientAsks)
{
    CmEventQueue queue(nullptr, 0);
    CmEventHandler handler(queue);
    handler.Start(0xFFFFFFFF);
    // Ten events more than fit, with ids from 1000: the ten oldest, 1000 to 1009, are displaced,
    // so the first one left is 1010.
    for (uint32_t id = 0; id < CmEventHandler::MaximumCapacity + 10; ++id)
        queue.PostEvent(Event(id + 1000));
    const std::vector<uint32_t> ids = Drain(handler);
    ASSERT_EQ(size_t(CmEventHandler::MaximumCapacity), ids.size());
    EXPECT_EQ(1010u, ids.front());
}

TEST(EventHandler, WaitForEventOnTheClock)
{
    NmPlatform::CmSimulatedClock clock;
    CmEventQueue queue(nullptr, 0);
    CmEventHandler handler(queue);
    handler.Start(10);
    // With a wait of 0 and nothing pending, the result is NoEventId and not the timeout event.
    EXPECT_EQ(CmEventHandler::NoEventId, handler.WaitForEvent(0).m_eventId);

    SmEvent result;
    {
        NmTestSupport::CmBackgroundCall wait([&] { result = handler.WaitForEvent(50); });
        // The clock may move only once the background call is waiting on it; otherwise the time
        // could pass before the wait begins.
        ASSERT_TRUE(clock.WaitForWaiters(1));
        EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches(clock, wait, 50));
    }
    EXPECT_EQ(CmEventHandler::TimeoutEventId, result.m_eventId);
    EXPECT_EQ("Timeout waiting for event!", result.m_text);

    {
        NmTestSupport::CmBackgroundCall wait([&] { result = handler.WaitForEvent(1000); });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        // The clock stands still here, so it is the post that ends the wait.
        queue.PostEvent(Event(7));
        EXPECT_TRUE(wait.WaitForEnd());
    }
    EXPECT_EQ(7u, result.m_eventId);

    queue.PostEvent(Event(8));
    EXPECT_EQ(8u, handler.WaitForEvent(1000).m_eventId) << "a pending event comes back at once";

    {
        NmTestSupport::CmBackgroundCall wait([&] { result = handler.WaitForEvent(1000); });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        EXPECT_TRUE(handler.IsRegistered());
        // Unregistering wakes a thread blocked in WaitForEvent, which then gets the terminate
        // event instead of waiting for its 1000 milliseconds.
        handler.Unregister();
        EXPECT_TRUE(wait.WaitForEnd());
    }
    EXPECT_EQ(CmEventHandler::TerminateEventId, result.m_eventId);
    EXPECT_EQ("Terminate event queue!", result.m_text);
    EXPECT_FALSE(handler.IsRegistered());
    // Once unregistered, the handler answers terminate even for a wait of 0, where a registered
    // one gave NoEventId.
    EXPECT_EQ(CmEventHandler::TerminateEventId, handler.WaitForEvent(0).m_eventId);
}

TEST(EventHandler, ReleasedAtServerStopForGood)
{
    CmEventQueue queue(nullptr, 0);
    CmEventHandler handler(queue);
    handler.Start(10);
    queue.PostEvent(Event(1));
    // ReleaseListeners touches only entries with the release flag, so this also shows that Start
    // registers the handler with it. Event 1 is still pending, yet terminate comes first.
    queue.ReleaseListeners();
    EXPECT_EQ(CmEventHandler::TerminateEventId, handler.WaitForEvent(100).m_eventId) << "stopped before pending events";
    EXPECT_FALSE(handler.IsRegistered());
}
