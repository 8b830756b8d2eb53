#include "Toolkits/Framework/Core/LiveDataQueue.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"
#include "TestSupport/BackgroundCall.h"
#include "Toolkits/Framework/Core/LiveDataQueueTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
using NmGenericByteDataTest::GoldenPacket;
using NmTimeStamp::CmTimeSpan;
using NmToolkit::CmLiveDataQueue;
using NmToolkitTest::CmNumberedImage;
using NmToolkitTest::CmNumberedMedia;
using NmToolkitTest::CmNumberedOutOfBand;

// Item `number` of a kind: 'o' out of band, 'K' key frame, 'd' delta frame, 'b' block,
// 'M' multi packet led by a key frame, 'a' audio, 'm' metadata, 'i' an image over key-frame
// bytes, 'e' media without bytes, 'g' media whose bytes hold no packet, 't' a key frame whose
// time no time stamp can hold.
CmLiveDataQueue::data_ptr_t MakeItem(char kind, int64_t number)
{
    NmToolkit::ImData* item = nullptr;
    switch (kind)
    {
    case 'o': item = new CmNumberedOutOfBand(number); break;
    case 'K': item = new CmNumberedMedia(number, GoldenPacket("video")); break;
    case 'd': item = new CmNumberedMedia(number, GoldenPacket("video_delta")); break;
    case 'b': item = new CmNumberedMedia(number, GoldenPacket("block")); break;
    case 'M': item = new CmNumberedMedia(number, GoldenPacket("multi")); break;
    case 'a': item = new CmNumberedMedia(number, GoldenPacket("audio")); break;
    case 'm': item = new CmNumberedMedia(number, GoldenPacket("metadata")); break;
    case 'i': item = new CmNumberedImage(number, GoldenPacket("video")); break;
    case 'e': item = new CmNumberedMedia(number, {}); break;
    case 'g': item = new CmNumberedMedia(number, {0x00, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}); break;
    case 't':
    {
        std::vector<uint8_t> bytes = GoldenPacket("video");
        std::fill(bytes.begin() + 20, bytes.begin() + 28, 0xFF); // the frame time
        item = new CmNumberedMedia(number, bytes);
        break;
    }
    default: ADD_FAILURE() << "no item kind " << kind;
    }
    return CmLiveDataQueue::data_ptr_t(item);
}

CmTimeSpan Milliseconds(int64_t milliseconds)
{
    return CmTimeSpan(0, 0, 0, 0, milliseconds);
}

// Pushes item i of kind kinds[i] for every i, in order.
void PushAll(CmLiveDataQueue& queue, const std::string& kinds, int64_t first = 0)
{
    for (size_t i = 0; i < kinds.size(); ++i)
        queue.Push(MakeItem(kinds[i], first + static_cast<int64_t>(i)));
}

// The numbers of the queued items, oldest first; the queue is empty afterwards.
std::vector<int64_t> Drain(CmLiveDataQueue& queue)
{
    std::vector<int64_t> numbers;
    CmLiveDataQueue::data_ptr_t item;
    while (queue.Pop(item, CmTimeSpan()))
        numbers.push_back(item ? item->GetBeginTimeStamp() : -1);
    return numbers;
}

std::vector<int64_t> Range(int64_t first, int64_t end)
{
    std::vector<int64_t> numbers;
    for (int64_t n = first; n < end; ++n)
        numbers.push_back(n);
    return numbers;
}
} // namespace

// What stays after the pushes: item i has kind kinds[i] (see MakeItem).
TEST(LiveDataQueue, KeepsItsLengthWithinTheLimits)
{
    const struct
    {
        const char* what;
        uint64_t capacity;
        std::string kinds;
        std::vector<int64_t> kept;
    } cases[] = {
        {"before any media, the oldest go", 1, "ooo", {2}},
        {"media without bytes is not read", 1, "eee", {2}},
        {"images are not read, even over packet bytes", 1, "iii", {2}},
        {"read media keeps everything until decoding can start again", 1, "ddd", {0, 1, 2}},
        {"then every older video goes; audio, metadata and other items stay", 4, "adoddmK", {0, 2, 5, 6}},
        {"a key frame in a multi packet counts as one", 2, "addM", {0, 3}},
        {"a block is a point to start at", 1, "ddb", {2}},
        {"still too long: only the newest stays", 2, "aoamK", {4}},
        {"delta frames start nothing", 2, "aadd", {0, 1, 2, 3}},
        {"an image over key-frame bytes starts nothing", 2, "ddi", {0, 1, 2}},
        {"bytes without a packet start nothing", 1, "dg", {0, 1}},
        {"nor a frame whose time no stamp holds", 1, "dt", {0, 1}},
        {"the push that makes 1001 leaves the newest", 5000, std::string(1001, 'o'), {1000}},
        {"also when media was read", 5000, std::string(1001, 'd'), {1000}},
        {"1000 are kept", 5000, std::string(1000, 'o'), Range(0, 1000)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CmLiveDataQueue queue(c.capacity);
        PushAll(queue, c.kinds);
        EXPECT_EQ(c.kept, Drain(queue));
    }
}

TEST(LiveDataQueue, KeepsItsBytesWithinTheirBound)
{
    // A flood into a queue nobody reads: large items stay within the bytes, oldest going first.
    constexpr uint64_t MiB = 1 << 20;
    CmLiveDataQueue flooded(200, 8 * MiB);
    for (int64_t n = 0; n < 100; ++n)
    {
        flooded.Push(CmLiveDataQueue::data_ptr_t(new CmNumberedImage(n, std::vector<uint8_t>(MiB))));
        ASSERT_LE(flooded.GetByteCount(), 8 * MiB);
    }
    EXPECT_EQ(Range(92, 100), Drain(flooded));
    EXPECT_EQ(0u, flooded.GetByteCount());

    // Delta frames, which the item count keeps until decoding can start again, give way to the
    // bytes: only the newest stays.
    const uint64_t frame = GoldenPacket("video_delta").size();
    CmLiveDataQueue deltas(200, 2 * frame + frame / 2);
    PushAll(deltas, "dd");
    EXPECT_EQ(2 * frame, deltas.GetByteCount());
    PushAll(deltas, "d", 2);
    EXPECT_EQ(std::vector<int64_t>{2}, Drain(deltas));
}

// Video that has waited longer than the queue lets it goes at the next point where decoding can
// start again, as at the capacity: a consumer that fell behind resumes with current pictures.
// Each row pushes `before`, lets `milliseconds` pass on the clock, then pushes `after`.
TEST(LiveDataQueue, LateVideoGoesAtTheNextPointToStartAt)
{
    const struct
    {
        const char* what;
        std::string before;
        int64_t milliseconds;
        std::string after;
        std::vector<int64_t> kept;
    } cases[] = {
        {"video late by more than a second goes", "Kdd", 1'001, "K", {3}},
        {"a second is not yet late", "Kdd", 1'000, "K", {0, 1, 2, 3}},
        {"late video waits for a point to start at", "Kdd", 1'001, "d", {0, 1, 2, 3}},
        {"then goes with every video after it", "Kdd", 1'001, "dK", {4}},
        {"audio, metadata and other items stay", "aKmod", 1'001, "K", {0, 2, 3, 5}},
        {"so does what was never read", "ooo", 5'000, "o", {0, 1, 2, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        NmPlatform::CmSimulatedClock clock;
        CmLiveDataQueue queue(200);
        PushAll(queue, c.before);
        clock.AdvanceMilliseconds(c.milliseconds);
        PushAll(queue, c.after, static_cast<int64_t>(c.before.size()));
        EXPECT_EQ(c.kept, Drain(queue));
    }
}

// Every item a limit removed is counted, whichever limit it was.
TEST(LiveDataQueue, CountsTheItemsItDrops)
{
    const struct
    {
        const char* what;
        uint64_t capacity;
        std::string kinds;
        uint64_t dropped;
    } cases[] = {
        {"nothing over the capacity", 4, "Kddd", 0},
        {"the oldest before media", 2, "ooooo", 3},
        {"old video at a point to start at", 3, "KddaK", 3},
        {"all but the newest", 2, "aoamK", 4},
        {"beyond 1000 items", 5000, std::string(1001, 'o'), 1000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CmLiveDataQueue queue(c.capacity);
        PushAll(queue, c.kinds);
        EXPECT_EQ(c.dropped, queue.GetDroppedCount());
        // Taking and clearing drop nothing.
        Drain(queue);
        PushAll(queue, "KK");
        queue.Clear();
        EXPECT_EQ(c.dropped, queue.GetDroppedCount());
    }

    NmPlatform::CmSimulatedClock clock;
    CmLiveDataQueue late(200);
    PushAll(late, "Kdd");
    clock.AdvanceMilliseconds(2'000);
    PushAll(late, "K", 3);
    EXPECT_EQ(3u, late.GetDroppedCount());
}

TEST(LiveDataQueue, ClearDropsTheItemsAndForgetsThatMediaWasRead)
{
    CmLiveDataQueue queue(1);
    PushAll(queue, "dd");
    queue.Clear();
    EXPECT_EQ(std::vector<int64_t>{}, Drain(queue));
    PushAll(queue, "ooo", 10);
    EXPECT_EQ(std::vector<int64_t>{12}, Drain(queue));
}

TEST(LiveDataQueue, ItemsOutliveTheQueue)
{
    CmLiveDataQueue::data_ptr_t item;
    {
        CmLiveDataQueue queue(4);
        PushAll(queue, "Ko", 5);
        ASSERT_TRUE(queue.Pop(item, CmTimeSpan()));
    }
    ASSERT_TRUE(item);
    EXPECT_EQ(5, item->GetBeginTimeStamp());
    EXPECT_EQ(1u, item.GetReferenceCount());
}

TEST(LiveDataQueue, PopWaitsUntilItsTimeOutInTotal)
{
    NmPlatform::CmSimulatedClock clock;
    CmLiveDataQueue queue(4);
    CmLiveDataQueue::data_ptr_t item;
    // A zero time-out does not wait.
    EXPECT_FALSE(queue.Pop(item, CmTimeSpan()));

    bool taken = true;
    {
        NmTestSupport::CmBackgroundCall consumer([&] { taken = queue.Pop(item, Milliseconds(40)); });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        clock.AdvanceMilliseconds(25);
        // An item another consumer takes at once wakes the waiter for nothing, or reaches it;
        // either way the waiter's time-out keeps counting from the start.
        queue.Push(MakeItem('o', 1));
        CmLiveDataQueue::data_ptr_t stolen;
        const bool raced = queue.Pop(stolen, CmTimeSpan());
        clock.AdvanceMilliseconds(14);
        if (raced)
        {
            EXPECT_FALSE(consumer.WaitForEnd(20));
        }
        clock.AdvanceMilliseconds(1);
        ASSERT_TRUE(consumer.WaitForEnd());
        EXPECT_NE(raced, taken);
    }

    // An item that arrives during the wait ends it.
    NmTestSupport::CmBackgroundCall consumer([&] { taken = queue.Pop(item, Milliseconds(1000)); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    queue.Push(MakeItem('K', 7));
    ASSERT_TRUE(consumer.WaitForEnd());
    EXPECT_TRUE(taken);
    EXPECT_EQ(7, item->GetBeginTimeStamp());
}

// With several consumers waiting, every item pushed reaches one of them at once; none sleeps
// out its time-out beside a queued item.
TEST(LiveDataQueue, EveryPushWakesAWaitingConsumer)
{
    NmPlatform::CmSimulatedClock clock;
    constexpr int Consumers = 3;
    CmLiveDataQueue queue(10);
    std::atomic<int> taken{0};
    std::vector<std::unique_ptr<NmTestSupport::CmBackgroundCall>> consumers;
    for (int i = 0; i < Consumers; ++i)
        consumers.push_back(std::make_unique<NmTestSupport::CmBackgroundCall>(
            [&]
            {
                CmLiveDataQueue::data_ptr_t item;
                if (queue.Pop(item, Milliseconds(60'000)))
                    ++taken;
            }));
    ASSERT_TRUE(clock.WaitForWaiters(Consumers));
    PushAll(queue, "ooo");
    for (auto& consumer : consumers)
        EXPECT_TRUE(consumer->WaitForEnd());
    EXPECT_EQ(Consumers, taken.load());
}

TEST(LiveDataQueue, BreakEndsEveryWaitOrElseTheNextPop)
{
    NmPlatform::CmSimulatedClock clock;
    CmLiveDataQueue queue(10);
    CmLiveDataQueue::data_ptr_t item;

    // Nobody waiting: the next Pop returns false at once, even with items queued; the one
    // after waits as ever.
    PushAll(queue, "o");
    queue.Break();
    EXPECT_FALSE(queue.Pop(item, Milliseconds(60'000)));
    EXPECT_TRUE(queue.Pop(item, CmTimeSpan()));
    {
        bool taken = true;
        NmTestSupport::CmBackgroundCall consumer([&] { taken = queue.Pop(item, Milliseconds(50)); });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        clock.AdvanceMilliseconds(49);
        EXPECT_FALSE(consumer.WaitForEnd(20));
        clock.AdvanceMilliseconds(1);
        ASSERT_TRUE(consumer.WaitForEnd());
        EXPECT_FALSE(taken);
    }

    // A break taken back is no break.
    queue.Break();
    queue.ResetBreak();
    PushAll(queue, "o");
    EXPECT_TRUE(queue.Pop(item, CmTimeSpan()));

    // Every consumer waiting at the break returns false; the break is then spent.
    constexpr int Consumers = 3;
    std::atomic<int> ended{0};
    std::vector<std::unique_ptr<NmTestSupport::CmBackgroundCall>> consumers;
    for (int i = 0; i < Consumers; ++i)
        consumers.push_back(std::make_unique<NmTestSupport::CmBackgroundCall>(
            [&]
            {
                CmLiveDataQueue::data_ptr_t waited;
                if (!queue.Pop(waited, Milliseconds(60'000)))
                    ++ended;
            }));
    ASSERT_TRUE(clock.WaitForWaiters(Consumers));
    queue.Break();
    for (auto& consumer : consumers)
        EXPECT_TRUE(consumer->WaitForEnd());
    EXPECT_EQ(Consumers, ended.load());
    PushAll(queue, "o");
    EXPECT_TRUE(queue.Pop(item, CmTimeSpan()));
}

// One producer, four consumers, on the real clock: every item reaches exactly one consumer, and
// no Pop runs out of time while items wait. The producer stays less than the queue's length
// ahead, so the queue drops nothing; a null item tells each consumer to stop.
TEST(LiveDataQueue, HandsEveryItemToExactlyOneOfSeveralConsumers)
{
    constexpr int Consumers = 4;
    constexpr int64_t Items = 20'000;
    constexpr int64_t Ahead = 200;
    CmLiveDataQueue queue(Ahead);
    std::atomic<int64_t> delivered{0};
    std::atomic<int> timedOut{0};
    std::vector<std::vector<int64_t>> received(Consumers);
    std::vector<std::thread> consumers;
    for (int c = 0; c < Consumers; ++c)
        consumers.emplace_back(
            [&, c]
            {
                CmLiveDataQueue::data_ptr_t item;
                for (;;)
                {
                    if (!queue.Pop(item, CmTimeSpan(0, 0, 0, 30)))
                    {
                        ++timedOut;
                        continue;
                    }
                    if (!item)
                        return;
                    received[static_cast<size_t>(c)].push_back(item->GetBeginTimeStamp());
                    ++delivered;
                }
            });
    const char kinds[] = "Kddaddmdo";
    for (int64_t n = 0; n < Items; ++n)
    {
        while (n - delivered.load() >= Ahead - Consumers)
            std::this_thread::yield();
        queue.Push(MakeItem(kinds[n % 9], n));
    }
    for (int c = 0; c < Consumers; ++c)
        queue.Push(CmLiveDataQueue::data_ptr_t());
    for (std::thread& consumer : consumers)
        consumer.join();

    EXPECT_EQ(0, timedOut.load());
    std::set<int64_t> all;
    size_t count = 0;
    for (const auto& numbers : received)
    {
        count += numbers.size();
        all.insert(numbers.begin(), numbers.end());
        // Each consumer sees its items in the order they were pushed.
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    }
    EXPECT_EQ(static_cast<size_t>(Items), count);
    EXPECT_EQ(static_cast<size_t>(Items), all.size());
    EXPECT_EQ(Items - 1, all.empty() ? -1 : *all.rbegin());
}

// A producer far ahead of two consumers, on the real clock: the limits drop runs of video while
// the consumers take items. Every item is either taken, by exactly one consumer and in the order
// pushed, or counted as dropped.
TEST(LiveDataQueue, DropsWhileConsumersTakeAndLosesNothingUncounted)
{
    constexpr int Consumers = 2;
    constexpr int64_t Items = 20'000;
    CmLiveDataQueue queue(8);
    std::atomic<bool> pushed{false};
    std::vector<std::vector<int64_t>> received(Consumers);
    std::vector<std::thread> consumers;
    for (int c = 0; c < Consumers; ++c)
        consumers.emplace_back(
            [&, c]
            {
                CmLiveDataQueue::data_ptr_t item;
                for (;;)
                {
                    const bool last = pushed.load();
                    if (queue.Pop(item, Milliseconds(20)))
                        received[static_cast<size_t>(c)].push_back(item->GetBeginTimeStamp());
                    else if (last)
                        return;
                }
            });
    // Runs of video that start at key frames, with audio and metadata among them, made before
    // the pushes so that the producer runs ahead.
    std::vector<CmLiveDataQueue::data_ptr_t> items;
    const char kinds[] = "Kddaddmddaddd";
    for (int64_t n = 0; n < Items; ++n)
        items.push_back(MakeItem(kinds[n % 13], n));
    for (const CmLiveDataQueue::data_ptr_t& item : items)
        queue.Push(item);
    items.clear();
    pushed = true;
    for (std::thread& consumer : consumers)
        consumer.join();

    std::set<int64_t> all;
    size_t count = 0;
    for (const auto& numbers : received)
    {
        count += numbers.size();
        all.insert(numbers.begin(), numbers.end());
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    }
    EXPECT_EQ(count, all.size());
    EXPECT_EQ(static_cast<uint64_t>(Items), count + queue.GetDroppedCount());
    // The newest item is never dropped.
    EXPECT_EQ(1u, all.count(Items - 1));
}
