/*
 * Checks the bounded thread queue by letting real threads block on it and then making room, adding
 * elements or cancelling from the test thread. Elements carry distinct values, so order, loss and
 * duplication show in what comes out. Where a thread might stay blocked after a failure, some
 * tests poll up to a deadline and cancel the queue before joining, which turns a hang into a
 * failed expectation. The time-out test drives a simulated clock, and the last test covers the
 * location text that the queue's errors carry.
 */
#include "Primitives/Thread/ThreadQueue.h"

#include "Primitives/Thread/Thread.h"
#include "Platform/Clock/SimulatedClock.h"
#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace NmThread;
using NmTimeStamp::CmTimeSpan;

namespace
{
// Equal by key, so that EnqueueUnique can replace a queued request by a newer one.
struct SmRequest
{
    int key;
    // Left out of the comparison, so it shows which of two equal requests is in the queue.
    std::string value;
    bool operator==(const SmRequest& other) const { return key == other.key; }
};

// Supplies a real compiler signature of a member of a class template, outside the queue, for
// ThreadQueueLocation to work on.
template <class T> struct SmLocationProbe
{
    static std::string Where() { return ThreadQueueLocation(__PRETTY_FUNCTION__, __FILE__, __LINE__); }
};

CmTimeSpan Milliseconds(int64_t ms)
{
    return CmTimeSpan(0, 0, 0, 0, ms);
}

} // namespace

TEST(ThreadQueue, IsBoundedAndBlockingEnqueueWaitsForRoom)
{
    CmThreadQueue<int> queue(2);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_TRUE(queue.Enqueue(1));
    EXPECT_TRUE(queue.Enqueue(2));
    EXPECT_FALSE(queue.Enqueue(3));
    EXPECT_EQ(2u, queue.GetSize());
    EXPECT_FALSE(queue.IsEmpty());

    std::atomic<bool> appended{false};
    std::thread producer(
        [&]
        {
            EXPECT_TRUE(queue.EnqueueBlocking(4));
            appended = true;
        });
    // Gives the producer time to reach its wait. A slow start cannot fail the next check, because
    // the queue stays full until the test takes an element.
    CmThread::Sleep(20);
    EXPECT_FALSE(appended);
    int element = 0;
    EXPECT_TRUE(queue.Dequeue(element));
    EXPECT_EQ(1, element);
    // Taking 1 left one of two places free, which ends the producer's wait. After the join 4 is
    // certain to be queued behind 2.
    producer.join();
    EXPECT_TRUE(appended);
    for (int expected : {2, 4})
    {
        EXPECT_TRUE(queue.DequeueBlocking(element));
        EXPECT_EQ(expected, element);
    }
    EXPECT_FALSE(queue.Dequeue(element));
    EXPECT_EQ(4, element); // untouched
}

TEST(ThreadQueue, BatchesGoInOrderAsRoomComes)
{
    // (capacity, batch size, consumers)
    const std::tuple<uint64_t, int, int> cases[] = {{3, 10, 1}, {16, 5, 1},   {1, 4, 1},
                                                    {4, 40, 3}, {16, 100, 1}, {5, 23, 2}};
    // The capacities cover both ends of the half-queue rule: 1 / 2 is 0 and is raised to 1, while
    // 16 gives 8. With 16 and 100 the first round appends up to 16 and later waits ask for 8
    // places, or for the rest when that is less. The batch of 5 fits into 16 without a wait.
    for (const auto& [capacity, size, consumers] : cases)
    {
        SCOPED_TRACE(std::to_string(capacity) + " " + std::to_string(size) + " " + std::to_string(consumers));
        CmThreadQueue<int> queue(capacity);
        std::vector<int> batch(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            batch[static_cast<size_t>(i)] = i;
        std::vector<std::vector<int>> taken(static_cast<size_t>(consumers));
        std::atomic<int> left{size};
        std::vector<std::thread> readers;
        for (auto& mine : taken)
            readers.emplace_back(
                [&]
                {
                    int element = 0;
                    // Each reader claims an element by counting down before it blocks. Exactly
                    // `size` blocking takes are made, so no reader is left waiting for an element
                    // that never comes, and no cancel is needed.
                    while (left-- > 0 && queue.DequeueBlocking(element))
                        mine.push_back(element);
                });
        // Runs on the test thread, so the readers must already exist: a batch larger than the
        // capacity would otherwise wait forever.
        EXPECT_EQ(static_cast<uint64_t>(size), queue.EnqueueBlocking(batch.begin(), batch.end()));
        for (auto& reader : readers)
            reader.join();
        std::vector<int> all;
        for (const auto& mine : taken)
        {
            // One reader sees ascending numbers because the queue is first in, first out. How the
            // readers share them is open, so the merged list is sorted before it is compared; a
            // lost or doubled element would still show.
            EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
            all.insert(all.end(), mine.begin(), mine.end());
        }
        std::sort(all.begin(), all.end());
        EXPECT_EQ(batch, all);
        EXPECT_TRUE(queue.IsEmpty());
    }
}

TEST(ThreadQueue, TakingSeveralAtOnceMakesRoomForAWaitingBatch)
{
    CmThreadQueue<int> queue(3);
    std::vector<int> taken;
    EXPECT_EQ(0u, queue.Dequeue(std::back_inserter(taken), 5));
    const std::vector<int> batch{1, 2, 3, 4, 5, 6, 7};
    std::thread producer([&] { EXPECT_EQ(7u, queue.EnqueueBlocking(batch.begin(), batch.end())); });
    // A blocking take is made only while part of the batch is still due, so it cannot wait in
    // vain. Each pass takes one element and then up to two more without waiting.
    while (taken.size() < batch.size())
    {
        int element = 0;
        if (queue.DequeueBlocking(element))
            taken.push_back(element);
        queue.Dequeue(std::back_inserter(taken), 2);
    }
    producer.join();
    EXPECT_EQ(batch, taken);
    EXPECT_EQ(0u, queue.Dequeue(std::back_inserter(taken), 5));
}

TEST(ThreadQueue, ASingleProducerGoesOnWhileABatchWaitsForMoreRoom)
{
    // A batch waits for room for half the queue; the one place a single take makes is the
    // single producer's, whichever of the two waits first.
    for (int round = 0; round < 50; ++round)
    {
        // With capacity 4 a waiting batch needs 2 free places. Three elements leave one place,
        // which the batch fills with 10; five elements remain, so it waits for min(5, 2) = 2.
        CmThreadQueue<int> queue(4);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(queue.Enqueue(i));
        const std::vector<int> batch{10, 11, 12, 13, 14, 15};
        std::atomic<bool> singlePlaced{false};
        std::thread batchProducer([&] { EXPECT_EQ(batch.size(), queue.EnqueueBlocking(batch.begin(), batch.end())); });
        // The batch fills the last place and leaves the lock only to wait for more room.
        while (queue.GetSize() < 4)
            std::this_thread::yield();
        // Not waited for, so the take below may come before or after this thread starts to wait.
        // In the first case it finds the place free on arrival; in the second, the take must wake
        // it although a batch is waiting too.
        std::thread singleProducer([&] { singlePlaced = queue.EnqueueBlocking(20); });
        int element = 0;
        ASSERT_TRUE(queue.Dequeue(element));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!singlePlaced && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_TRUE(singlePlaced) << "round " << round;
        std::vector<int> taken{element};
        // Ten elements in total: three queued at first, six of the batch and the single 20. The
        // one already taken is counted in the vector.
        while (taken.size() < 3 + batch.size() + 1 && std::chrono::steady_clock::now() < deadline)
            if (queue.Dequeue(element))
                taken.push_back(element);
        // Changes nothing when all elements were placed. After a failure it releases the
        // producers, so that the joins return.
        queue.CancelBlocking();
        singleProducer.join();
        batchProducer.join();
        ASSERT_EQ(3 + batch.size() + 1, taken.size()) << "round " << round;
        // The 20 may land anywhere between the batch's elements, so it is filtered out before the
        // order is compared.
        std::vector<int> fromBatch;
        std::copy_if(taken.begin(), taken.end(), std::back_inserter(fromBatch),
                     [](int i) { return i >= 10 && i < 20; });
        EXPECT_EQ(batch, fromBatch);
    }
}

TEST(ThreadQueue, ACancelledBatchSaysHowMuchWentIn)
{
    CmThreadQueue<int> queue(2);
    const std::vector<int> batch{1, 2, 3, 4, 5};
    uint64_t appended = 0;
    std::thread producer([&] { appended = queue.EnqueueBlocking(batch.begin(), batch.end()); });
    // A size of 2 means the first round is complete, and the batch gives up the lock only inside
    // its wait. The cancel therefore meets it with exactly two elements appended.
    while (queue.GetSize() < 2)
        std::this_thread::yield();
    queue.CancelBlocking();
    producer.join();
    EXPECT_EQ(2u, appended);
    // The queue is still full, but the cancelled flag skips the wait and ends the batch before it
    // appends anything.
    EXPECT_EQ(0u, queue.EnqueueBlocking(batch.begin(), batch.end()));
    int element = 0;
    for (int expected : {1, 2})
    {
        ASSERT_TRUE(queue.Dequeue(element));
        EXPECT_EQ(expected, element);
    }
}

TEST(ThreadQueue, EnqueueUniqueReplacesAnEqualElementInPlace)
{
    CmThreadQueue<SmRequest> queue(3);
    EXPECT_TRUE(queue.EnqueueUnique({1, "a"}));
    EXPECT_TRUE(queue.EnqueueUnique({2, "b"}));
    // Replaces "a" where it stands and leaves the size at 2. An append would have put "c" behind
    // "b", which the order read back below rules out.
    EXPECT_TRUE(queue.EnqueueUnique({1, "c"}));
    EXPECT_EQ(2u, queue.GetSize());
    EXPECT_TRUE(queue.Enqueue({3, "d"}));
    EXPECT_FALSE(queue.EnqueueUnique({2, "e"})); // full, even though an equal one is queued
    SmRequest request;
    for (const char* expected : {"c", "b", "d"})
    {
        ASSERT_TRUE(queue.Dequeue(request));
        EXPECT_EQ(expected, request.value);
    }
}

TEST(ThreadQueue, CancelEndsEveryBlockingOperationForGood)
{
    CmThreadQueue<int> full(1);
    CmThreadQueue<int> empty(1);
    ASSERT_TRUE(full.Enqueue(1));
    std::atomic<int> ended{0};
    std::vector<std::thread> blocked;
    // Two threads wait on each side, so a cancel that woke just one waiter would leave the other
    // blocked and the join hanging.
    for (int i = 0; i < 2; ++i)
    {
        blocked.emplace_back(
            [&]
            {
                EXPECT_FALSE(full.EnqueueBlocking(2));
                ++ended;
            });
        blocked.emplace_back(
            [&]
            {
                int element = 0;
                EXPECT_FALSE(empty.DequeueBlocking(element));
                ++ended;
            });
    }
    CmThread::Sleep(20);
    EXPECT_EQ(0, ended);
    full.CancelBlocking();
    empty.CancelBlocking();
    for (auto& t : blocked)
        t.join();
    EXPECT_EQ(4, ended);

    int element = 0;
    EXPECT_FALSE(full.DequeueBlocking(element)); // elements remain, but cancelled
    // The timed form looks at the cancelled flag before the clock, so it returns without using its
    // 10 ms.
    EXPECT_FALSE(full.DequeueBlocking(element, Milliseconds(10)));
    EXPECT_TRUE(full.Dequeue(element));
    EXPECT_EQ(1, element);
    // The take above freed the only place, and the non-blocking form ignores the cancel.
    EXPECT_TRUE(full.Enqueue(5));
    EXPECT_FALSE(full.EnqueueBlocking(6));
    EXPECT_EQ(1u, full.GetSize());
}

TEST(ThreadQueue, TimedDequeueGivesUpAfterTheTimeOutInTotal)
{
    CmThreadQueue<int> queue(4);
    int element = 0;
    {
        // The time-out counts in total: a wake-up between (an element another consumer took)
        // does not start it again.
        NmPlatform::CmSimulatedClock clock;
        // Starts as true, so that a false read later must come from the call.
        bool taken = true;
        NmTestSupport::CmBackgroundCall consumer([&] { taken = queue.DequeueBlocking(element, Milliseconds(40)); });
        // The consumer must be waiting before time moves, or the 25 ms could pass before its
        // time-out starts to count.
        ASSERT_TRUE(clock.WaitForWaiters(1));
        clock.AdvanceMilliseconds(25);
        queue.Enqueue(1);
        int stolen = 0;
        // Either thread may get the element. If the test does, the consumer has to go on waiting
        // with 15 of its 40 ms left: 25 + 14 = 39 must not end the wait, and one more must. A
        // restarted time-out would run until 65.
        const bool raced = queue.Dequeue(stolen);
        clock.AdvanceMilliseconds(14);
        if (raced)
        {
            EXPECT_FALSE(consumer.WaitForEnd(20));
        }
        clock.AdvanceMilliseconds(1);
        ASSERT_TRUE(consumer.WaitForEnd());
        // Exactly one of the two got the element.
        EXPECT_NE(raced, taken);
    }
    EXPECT_FALSE(queue.DequeueBlocking(element, CmTimeSpan()));

    std::thread producer(
        [&]
        {
            CmThread::Sleep(10);
            queue.Enqueue(7);
        });
    // The span is only an upper bound; the enqueue ends the wait.
    EXPECT_TRUE(queue.DequeueBlocking(element, CmTimeSpan(0, 0, 0, 10)));
    EXPECT_EQ(7, element);
    producer.join();

    queue.Enqueue(8);
    EXPECT_TRUE(queue.DequeueBlocking(element, CmTimeSpan())); // an element is there: no wait
    EXPECT_EQ(8, element);
    try
    {
        // The queue is empty here, so the negative span reaches the condition's wait, which
        // throws. With an element queued the span would not be looked at. The queue wraps that
        // error in its own, with the dequeue code 5, and keeps the original as the inner error.
        queue.DequeueBlocking(element, Milliseconds(-1));
        FAIL() << "waited for a negative span";
    }
    catch (const CmThreadQueueError& e)
    {
        EXPECT_EQ(5u, e.GetErrorCode());
        EXPECT_STREQ("Error dequeuing element (blocking)!", e.what());
        // Compared only up to the line number, which moves with edits to the header.
        EXPECT_EQ(0u, e.GetLocation().find("NmThread::CmThreadQueue<int>::DequeueBlocking (line ")) << e.GetLocation();
        ASSERT_NE(nullptr, e.GetInnerError());
        EXPECT_STREQ("Error waiting for condition variable!", e.GetInnerError()->what());
    }
}

// Two or more waiters on one side: every element added or taken must reach one of them.
TEST(ThreadQueue, EveryWaiterThatCanProceedDoes)
{
    constexpr int Waiters = 4;
    for (int round = 0; round < 20; ++round)
    {
        // Room for one element per waiter, so none of the enqueues below is refused.
        CmThreadQueue<int> queue(Waiters);
        std::atomic<int> taken{0};
        std::vector<std::thread> consumers;
        for (int i = 0; i < Waiters; ++i)
            consumers.emplace_back(
                [&]
                {
                    int element = 0;
                    if (queue.DequeueBlocking(element, CmTimeSpan(0, 0, 0, 10)))
                        ++taken;
                });
        CmThread::Sleep(2);
        // Four separate additions must get four consumers going. One left asleep would run into
        // its time-out and not be counted.
        for (int i = 0; i < Waiters; ++i)
            queue.Enqueue(i);
        for (auto& c : consumers)
            c.join();
        ASSERT_EQ(Waiters, taken) << "round " << round;

        // The consumers emptied the queue, so this fills it again and makes the producers wait.
        for (int i = 0; i < Waiters; ++i)
            queue.Enqueue(i);
        std::atomic<int> placed{0};
        std::vector<std::thread> producers;
        for (int i = 0; i < Waiters; ++i)
            producers.emplace_back(
                [&, i]
                {
                    if (queue.EnqueueBlocking(i))
                        ++placed;
                });
        CmThread::Sleep(2);
        int element = 0;
        // The queue starts full, so all four takes succeed, and together they make room for every
        // producer.
        for (int i = 0; i < Waiters; ++i)
            queue.Dequeue(element);
        // A stranded producer is released by the cancel and counted as failed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (placed < Waiters && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        queue.CancelBlocking();
        for (auto& p : producers)
            p.join();
        ASSERT_EQ(Waiters, placed) << "round " << round;
    }
}

TEST(ThreadQueue, LocationsSpellTheElementType)
{
    EXPECT_EQ(0u, SmLocationProbe<int>::Where().find("{anonymous}::SmLocationProbe<int>::Where (line "))
        << SmLocationProbe<int>::Where();
    // A fixed signature in which nothing follows the type, so the closing bracket ends the name.
    // The return type and the parameters do not appear in the result.
    const std::string text = ThreadQueueLocation(
        "bool NmThread::CmThreadQueue<T>::EnqueueUnique(const T&) [with T = NmImageServer::CmRequest]", "f.h", 9);
    EXPECT_EQ("NmThread::CmThreadQueue<NmImageServer::CmRequest>::EnqueueUnique (line f.h, 9)", text);
}
