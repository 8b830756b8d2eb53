#include "Toolkits/Framework/Core/LiveDataQueue.h"

#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Toolkits/Framework/Core/LiveDataQueueTestSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// The live data queue handing 10^6 counted items from one producer to one and to four
// consumers, against a std::deque under a std::mutex and a std::condition_variable doing the
// same. The items are media over key-frame packets, or out-of-band items; the queue would read
// the media headers if a limit came near. The producer stays fewer items ahead than the queue
// may hold, so neither drops anything; each consumer stops at a null item.

namespace
{
using NmToolkit::CmLiveDataQueue;
using Item = CmLiveDataQueue::data_ptr_t;

constexpr int64_t Items = 1'000'000;
constexpr int64_t Ahead = 500;

// A pool of items pushed over and over: each push shares one of them. Media over key-frame
// packets, whose headers the queue reads, or out-of-band items, which it only hands on.
std::vector<Item> MakePool(bool media)
{
    std::vector<Item> pool;
    if (!media)
    {
        for (int64_t n = 0; n < 1024; ++n)
            pool.emplace_back(new NmToolkitTest::CmNumberedOutOfBand(n));
        return pool;
    }
    NmGenericByteData::CmGenericVideoStreamDataPacket packet(true);
    packet.Allocate(64);
    packet.SetCodec(10);
    packet.SetKeyFrame(true);
    packet.SetFrameTime(NmTimeStamp::CmTimeStamp(1'700'000'000'000));
    const std::vector<uint8_t> bytes(packet.GetBuffer(), packet.GetBuffer() + packet.GetSize());
    for (int64_t n = 0; n < 1024; ++n)
        pool.emplace_back(new NmToolkitTest::CmNumberedMedia(n, bytes));
    return pool;
}

class CmDequeUnderMutex
{
public:
    void Push(const Item& item)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_items.push_back(item);
        }
        m_arrived.notify_one();
    }
    bool Pop(Item& item, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!m_arrived.wait_for(guard, timeout, [&] { return !m_items.empty(); }))
            return false;
        item = std::move(m_items.front());
        m_items.pop_front();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Item> m_items;
};

struct SmLiveQueue
{
    CmLiveDataQueue queue{static_cast<uint64_t>(Ahead) * 2};
    void Push(const Item& item) { queue.Push(item); }
    bool Pop(Item& item) { return queue.Pop(item, NmTimeStamp::CmTimeSpan(0, 0, 0, 10)); }
};

struct SmPeerQueue
{
    CmDequeUnderMutex queue;
    void Push(const Item& item) { queue.Push(item); }
    bool Pop(Item& item) { return queue.Pop(item, std::chrono::seconds(10)); }
};

template <class Queue> void HandOver(benchmark::State& state)
{
    const int consumers = static_cast<int>(state.range(0));
    const std::vector<Item> pool = MakePool(state.range(1) != 0);
    for (auto _ : state)
    {
        Queue queue;
        std::atomic<int64_t> delivered{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < consumers; ++c)
            threads.emplace_back(
                [&]
                {
                    Item item;
                    for (;;)
                    {
                        if (!queue.Pop(item))
                            continue;
                        if (!item)
                            return;
                        delivered.fetch_add(1, std::memory_order_relaxed);
                    }
                });
        for (int64_t n = 0; n < Items; ++n)
        {
            while (n - delivered.load(std::memory_order_relaxed) >= Ahead)
                std::this_thread::yield();
            queue.Push(pool[static_cast<size_t>(n % 1024)]);
        }
        for (int c = 0; c < consumers; ++c)
            queue.Push(Item());
        for (std::thread& thread : threads)
            thread.join();
        if (delivered.load() != Items)
            state.SkipWithError("items were lost");
    }
    state.SetItemsProcessed(state.iterations() * Items);
}

void BM_LiveDataQueue(benchmark::State& state)
{
    HandOver<SmLiveQueue>(state);
}

void BM_DequeUnderMutex(benchmark::State& state)
{
    HandOver<SmPeerQueue>(state);
}
} // namespace

// Arguments: consumers, and 1 for media items or 0 for out-of-band items.
BENCHMARK(BM_LiveDataQueue)->ArgsProduct({{1, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DequeUnderMutex)
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
