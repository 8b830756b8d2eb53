#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManagerHalfway.h"

#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "MediaProcessing/Video/HardwareInformation/CpuUtilizationRetriever.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManagerTestSupport.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterSoftware.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterTestSupport.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/PerfCounters/PerfCounters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace NmMediaProcessing
{
namespace
{
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmD3D11FaultScope;
using NmVideoAdapterTest::CmTestManager;
using NmVideoAdapterTest::Gpu;
using NmVideoAdapterTest::Names;

// The decoder counts the manager has published, one per adapter instance in the order they were
// first published.
std::vector<uint64_t> Published()
{
    std::vector<uint64_t> counts;
    for (const auto& reading : NmPlatform::ReadPerfCounterInstances())
    {
        if (reading.providerGuid == CmVideoAdapterDecoderPerformanceCounterWriter::ProviderGuid)
            counts.push_back(reading.values.count(0) != 0 ? reading.values.at(0) : 0);
    }
    return counts;
}

// The manager's threads on the simulated clock.
class VideoAdapterManagerThreads : public testing::Test
{
protected:
    // The process's CPU monitor, which every software adapter starts, waits on the clock too; it
    // is started here so that it is among the waiters before the manager's threads come.
    static constexpr uint32_t Others = 1;

    void SetUp() override
    {
        NmHardwareInformation::CmCpuUtilizationRetriever::Instance().Start();
        ASSERT_TRUE(m_clock.WaitForWaiters(Others));
    }

    // Looks again each time a thread begins a wait on the clock, as the manager's threads do after
    // each pass, until `done` holds; false when no wait begins for 10 s.
    bool WhenWaitsBegin(const std::function<bool()>& done)
    {
        for (int look = 0; look < 1000; ++look)
        {
            const uint64_t begun = m_clock.GetWaitsBegun();
            if (done())
                return true;
            if (!m_clock.WaitForWaitBegunAfter(begun))
                break;
        }
        return done();
    }

    // Destroys the manager on a thread of its own once both its threads wait on the clock. The
    // publisher leaves its wait at the stop event; the watcher sees the event at the end of its
    // 50 ms wait. True when the destruction ended once the clock had moved by those 50 ms.
    bool DestroyedWithinTheWatchersWait()
    {
        const bool waiting = m_clock.WaitForWaiters(Others + 2);
        std::future<void> destroyed = std::async(std::launch::async, [&] { m_manager.reset(); });
        for (int look = 0; look < 10'000 && m_clock.GetWaiterCount() > Others + 1; ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_clock.AdvanceMilliseconds(50);
        const bool ended = destroyed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EndDestruction(destroyed);
        return waiting && ended;
    }

    // However late, a destruction has to end before the test does.
    void EndDestruction(std::future<void>& destroyed)
    {
        while (destroyed.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            m_clock.AdvanceMilliseconds(50);
    }

    // A manager a failed assertion left behind goes with the clock still moving.
    void TearDown() override
    {
        std::future<void> destroyed = std::async(std::launch::async, [&] { m_manager.reset(); });
        EndDestruction(destroyed);
    }

    NmPlatform::CmSimulatedClock m_clock;
    CmD3D11FaultScope m_faults;
    NmTestSupport::CmDeveloperRegistry m_registry;
    std::unique_ptr<ImVideoAdapterManager> m_manager;
};

TEST_F(VideoAdapterManagerThreads, ThePublisherWritesTheDecoderCountsOncePerInterval)
{
    m_registry.Write({"PerfCounterPublishFrequency=dword:250", "useFFmpegForHardwareIntel=dword:1"});
    CmD3D11Faults::InjectAdapters({Gpu(u"Intel A", 0x8086, 1), Gpu(u"Intel B", 0x8086, 2)});
    auto manager = std::make_unique<CmTestManager>();
    manager->Start(true);
    m_manager = std::move(manager);
    ASSERT_TRUE(m_clock.WaitForWaiters(Others + 2));
    EXPECT_EQ(std::vector<uint64_t>{}, Published()) << "nothing before the first interval";
    const auto adapters = m_manager->GetAdapters();
    ASSERT_EQ(2u, adapters.size());

    // The watcher and the CPU monitor wake and wait again; the publisher's interval has not run,
    // so the first publication, at 250 ms, sees the decoder made now.
    const uint64_t begun = m_clock.GetWaitsBegun();
    m_clock.AdvanceMilliseconds(249);
    ASSERT_TRUE(m_clock.WaitForWaitBegunAfter(begun + 1));
    EXPECT_EQ(std::vector<uint64_t>{}, Published());
    auto decoder = adapters[1]->GetDecoder(10, false, nullptr);
    m_clock.AdvanceMilliseconds(1);
    EXPECT_TRUE(WhenWaitsBegin([] { return Published() == std::vector<uint64_t>{0, 1}; }));

    decoder.reset();
    const uint64_t before = m_clock.GetWaitsBegun();
    m_clock.AdvanceMilliseconds(250);
    EXPECT_TRUE(WhenWaitsBegin([] { return Published() == std::vector<uint64_t>{0, 0}; }));
    // The watcher and the CPU monitor, woken too, wait again before the manager goes.
    EXPECT_TRUE(m_clock.WaitForWaitBegunAfter(before + 2));

    EXPECT_TRUE(DestroyedWithinTheWatchersWait());
    EXPECT_EQ(std::vector<uint64_t>{}, Published()) << "the writer's instances go with the manager";
}

// A negative interval is the unsigned wait the setting stands for: without limit, where a
// negative wait would fail on the publisher's thread and end the process.
TEST_F(VideoAdapterManagerThreads, ANegativeIntervalPublishesNothingAndTheManagerStillStops)
{
    m_registry.Write({"PerfCounterPublishFrequency=dword:-1"});
    CmD3D11Faults::InjectAdapters({Gpu(u"Intel A", 0x8086, 1)});
    auto manager = std::make_unique<CmTestManager>();
    manager->Start(true);
    m_manager = std::move(manager);
    ASSERT_TRUE(m_clock.WaitForWaiters(Others + 1));
    const uint64_t begun = m_clock.GetWaitsBegun();
    m_clock.AdvanceMilliseconds(int64_t{24} * 3600 * 1000);
    ASSERT_TRUE(m_clock.WaitForWaitBegunAfter(begun + 1));
    EXPECT_EQ(std::vector<uint64_t>{}, Published());
}

TEST_F(VideoAdapterManagerThreads, TheWatcherFollowsTheRegistersRefreshesAndOutlivesAFailedOne)
{
    NmPlatform::CmDebugOutputCapture output;
    auto* information = NmHardwareInformation::CmDX11Information::Instance();
    information->RefreshAdapters();
    const std::string software = CmVideoAdapterSoftware::ProcessorName().substr(0, 6) + ":49374 ";
    m_manager = CmVideoAdapterManagerHalfway::Create();
    EXPECT_EQ(software, Names(m_manager->GetAdapters()));
    NmVideoAdapterTest::ExpectIntegrityError([] { CmVideoAdapterManagerHalfway second; }, 2,
                                             "Only one adapter change event can be registered");
    ASSERT_TRUE(m_clock.WaitForWaiters(Others + 2));

    // The register's refresh sets the event; no time has to pass.
    CmD3D11Faults::InjectAdapters({CmD3D11Faults::BasicRenderDriver(), Gpu(u"Intel A", 0x8086, 1)});
    information->RefreshAdapters();
    EXPECT_TRUE(WhenWaitsBegin([&] { return Names(m_manager->GetAdapters()) == "Intel :1 " + software; }));

    // A register without adapters fails the refresh on the watcher's thread; the set stays.
    CmD3D11Faults::InjectAdapters({});
    information->RefreshAdapters();
    EXPECT_TRUE(WhenWaitsBegin(
        [&] { return output.GetText().find("Refreshing the video adapters failed") != std::string::npos; }));
    EXPECT_EQ("Intel :1 " + software, Names(m_manager->GetAdapters()));

    // The next change is followed again.
    CmD3D11Faults::InjectAdapters({Gpu(u"Intel B", 0x8086, 2), CmD3D11Faults::BasicRenderDriver()});
    information->RefreshAdapters();
    EXPECT_TRUE(WhenWaitsBegin([&] { return Names(m_manager->GetAdapters()) == "Intel :2 " + software; }));

    EXPECT_TRUE(DestroyedWithinTheWatchersWait());
    // The event is free again for the next manager.
    CmD3D11Faults::Clear();
    information->RefreshAdapters();
    m_manager = CmVideoAdapterManagerHalfway::Create();
    EXPECT_EQ(software, Names(m_manager->GetAdapters()));
    EXPECT_TRUE(DestroyedWithinTheWatchersWait());
}
} // namespace
} // namespace NmMediaProcessing
