/*
 * Stresses one queue from several threads while a listener posts back into it during delivery.
 * Each first event, with an id from 1000, causes a repost with its id plus 1000; one handler
 * collects both kinds on a consumer thread, the other only the reposts. After the threads are
 * joined, the ids show losses, duplicates and wrong order.
 */
#include "Database/Core/EventHandler.h"
#include "Database/Core/EventQueue.h"
#include "Database/Core/EventTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace NmDatabase;
using NmDatabaseTest::CmRecordingListener;

// Posting threads, a listener that posts again from its OnEvent on the posting thread, and two
// client handlers, one drained while the others post: every event arrives once, each repost after
// its cause.
TEST(EventThreads, ConcurrentPostersAndAReentrantListener)
{
    // 8 times 100 gives 800 first events, ids 1000 to 1799, and 800 reposts, ids 2000 to 2799.
    constexpr uint32_t Threads = 8;
    constexpr uint32_t PerThread = 100;
    CmEventQueue queue(nullptr, 16);
    CmEventHandler everything(queue);
    CmEventHandler reposts(queue);
    everything.Start(CmEventHandler::MaximumCapacity);
    reposts.Start(CmEventHandler::MaximumCapacity, {2000});
    CmRecordingListener reposter;
    reposter.m_onEvent = [&queue](const SmEvent& event)
    {
        // The limit ends the recursion: a repost is delivered to this listener too, but is not
        // posted again.
        if (event.m_eventId < 2000)
            queue.PostEvent(SmEvent(event.m_eventId + 1000, EventSeverityInfo, "again"));
    };
    // Registered after the handlers on purpose: a nested post is delivered in full at once, so
    // with the reposter first, a repost would reach them before its cause.
    queue.AddListenerForAllEvents(&reposter, false);

    std::vector<uint32_t> drained;
    std::thread consumer(
        [&]
        {
            while (drained.size() < 2 * Threads * PerThread)
            {
                const SmEvent event = everything.WaitForEvent(10'000);
                // A lost event ends the consumer after the timeout, and the size check below then
                // fails instead of the join hanging.
                if (event.m_eventId == CmEventHandler::TimeoutEventId)
                    return;
                drained.push_back(event.m_eventId);
            }
        });
    std::vector<std::thread> posters;
    for (uint32_t thread = 0; thread < Threads; ++thread)
        posters.emplace_back(
            [&queue, thread]
            {
                for (uint32_t k = 0; k < PerThread; ++k)
                    queue.PostEvent(SmEvent(1000 + thread * PerThread + k, EventSeverityInfo, "first"));
            });
    for (auto& poster : posters)
        poster.join();
    // drained has no lock; it may be read here because its one writer has ended.
    consumer.join();

    ASSERT_EQ(size_t(2 * Threads * PerThread), drained.size());
    std::set<uint32_t> seen;
    for (uint32_t id : drained)
    {
        EXPECT_TRUE(seen.insert(id).second) << id << " twice";
        if (id >= 2000)
        {
            // The ids are inserted in arrival order, so the cause must already be in the set.
            EXPECT_TRUE(seen.count(id - 1000)) << id << " before its cause";
        }
    }
    SmEvent event;
    size_t repostCount = 0;
    // This handler is drained only now, so its capacity has to hold all 800 reposts.
    while (reposts.GetNextEvent(event))
    {
        EXPECT_GE(event.m_eventId, 2000u);
        ++repostCount;
    }
    EXPECT_EQ(size_t(Threads * PerThread), repostCount);
    queue.RemoveAllListeners();
}
