/*
 * Calls the balancer from eight threads at once and checks results that do not depend on how the
 * calls interleave: one move per interval, exact totals of the rotations and a single shared
 * instance. The calls go through OnAllThreads, which returns after the threads have finished, so
 * the results are read without a lock.
 */
#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancer.h"

#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancerInstance.h"
#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <map>
#include <thread>
#include <vector>

using namespace NmMediaProcessing;
using NmTestSupport::CmFakeVideoAdapter;
using NmTestSupport::FakeAdapter;

namespace
{
using VideoLoadBalancerThreads = NmTestSupport::CmLoadBalancerFixture;

constexpr int Threads = 8;

// Runs `call` on every thread at once.
template <class Call> void OnAllThreads(Call call)
{
    std::barrier start(Threads);
    // Declared after the barrier, the threads are joined before it is destroyed and before the
    // function returns.
    std::vector<std::jthread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(
            [&, t]
            {
                start.arrive_and_wait();
                call(t);
            });
}
} // namespace

TEST_F(VideoLoadBalancerThreads, OneStreamMovesPerIntervalHoweverManyAsk)
{
    const FakeAdapter busy = CmFakeVideoAdapter::Nvidia(1);
    const FakeAdapter idle = CmFakeVideoAdapter::Nvidia(2);
    busy->SetLoad(96);
    CmVideoLoadBalancer& balancer = Make({CmFakeVideoAdapter::Software(9), busy, idle});
    for (int round = 0; round < 3; ++round)
    {
        // The simulated clock stands still during a round, so its 80 requests (8 threads, 10 each)
        // fall at one instant. The first to move restarts the interval, and the other 79 keep
        // busy; if two threads could both find the interval over, `moved` would exceed 1.
        m_clock.AdvanceMilliseconds(2000);
        std::atomic<int> moved{0};
        OnAllThreads(
            [&](int)
            {
                for (int i = 0; i < 10; ++i)
                    moved += balancer.ReconsiderAdapter(Info(10), {}, busy, false, Settings()) == idle ? 1 : 0;
            });
        EXPECT_EQ(1, moved) << round;
    }
}

TEST_F(VideoLoadBalancerThreads, NoRotationStepIsLost)
{
    m_registry.Write({"LoadBalancer-AllowJPEGOnHardware=dword:1"});
    const FakeAdapter adapters[] = {CmFakeVideoAdapter::Nvidia(1, true), CmFakeVideoAdapter::Nvidia(2),
                                    CmFakeVideoAdapter::Nvidia(3)};
    CmVideoLoadBalancer& balancer = Make({CmFakeVideoAdapter::Software(9), adapters[0], adapters[1], adapters[2]});
    constexpr int PerThread = 48;
    // One map per thread, so that counting needs no lock and adds no order of its own between the
    // placements.
    std::vector<std::map<uint32_t, int>> weighted(Threads);
    std::vector<std::map<uint32_t, int>> jpeg(Threads);
    OnAllThreads(
        [&](int t)
        {
            for (int i = 0; i < PerThread; ++i)
            {
                ++weighted[t][balancer.AssignAdapter(Info(10), 1, true, false)->GetLuid().LowPart];
                ++jpeg[t][balancer.AssignAdapter(Info(1), 1, true, false)->GetLuid().LowPart];
            }
        });
    std::map<uint32_t, int> weightedTotal;
    std::map<uint32_t, int> jpegTotal;
    for (int t = 0; t < Threads; ++t)
    {
        for (const auto& [luid, count] : weighted[t])
            weightedTotal[luid] += count;
        for (const auto& [luid, count] : jpeg[t])
            jpegTotal[luid] += count;
    }
    // The default adapter takes two of every four new streams; JPEG goes round plainly.
    constexpr int All = Threads * PerThread;
    // 8 threads of 48 placements make 384, which both 4 and 3 divide: 192, 96 and 96 for the
    // weighted rotation, 128 each for JPEG. A step lost between two threads could shift a total.
    EXPECT_EQ((std::map<uint32_t, int>{{1, All / 2}, {2, All / 4}, {3, All / 4}}), weightedTotal);
    EXPECT_EQ((std::map<uint32_t, int>{{1, All / 3}, {2, All / 3}, {3, All / 3}}), jpegTotal);
}

TEST(VideoLoadBalancerInstance, AllThreadsShareTheOneBalancer)
{
    // Sized up front, so each thread writes its own element.
    std::vector<std::shared_ptr<ImVideoLoadBalancer>> seen(Threads);
    OnAllThreads([&](int t) { seen[t] = GetInstance(); });
    for (const auto& balancer : seen)
        EXPECT_EQ(seen[0], balancer);
    EXPECT_NE(nullptr, seen[0]);
    EXPECT_EQ(seen[0], VideoLoadBalancerHolder());
    // The process's manager found the emulated machine's one adapter, the software rasteriser,
    // which takes the stream and is the main display adapter as the default.
    const std::shared_ptr<ImVideoAdapter> placed = seen[0]->AssignAdapter({10, {}}, 1, true, false);
    ASSERT_NE(nullptr, placed);
    EXPECT_FALSE(placed->IsHardware());
    EXPECT_TRUE(placed->IsDefault());
    EXPECT_EQ(placed, seen[0]->GetMainDisplayAdapter());
}
