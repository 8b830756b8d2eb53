/*
 * Runs the retriever against injected GPU counter sets and checks its figures, its failure
 * messages and the release of its query. The fixture replaces time with a simulated clock: Start
 * waits until the sampling thread sleeps after its first pass, and Pass advances one period and
 * waits for the next sleep, so a figure is read only when the storage is settled. InstallGpu
 * changes what the next pass will find. Faults are injected per system call to reach the error
 * paths. The last test uses no simulated clock and lets sampling and reading overlap freely.
 */
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationRetriever.h"

#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "MediaProcessing/Video/HardwareInformation/UtilizationMonitorTestSupport.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/LastError/LastError.h"
#include "Platform/PerfCounters/PerfCounterFaults.h"
#include "Platform/PerfCounters/SystemPerfCounterSets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace NmHardwareInformation;
using namespace NmPlatform;

namespace
{
constexpr SmPerfGuid GpuEngine = {0x978C167D, 0x4764, 0x4D9C, {0x98, 0x24, 0x14, 0x74, 0x73, 0x51, 0xDC, 0x81}};
constexpr SmPerfGuid GpuAdapterMemory = {0xBE2139C7, 0xAB81, 0x424D, {0xB1, 0x07, 0xD8, 0x7F, 0x7C, 0x93, 0x22, 0xAC}};
constexpr SmPerfGuid GpuProcessMemory = {0xF802502B, 0x77B4, 0x4713, {0x81, 0xB3, 0x3B, 0xE0, 0x57, 0x59, 0xDA, 0x5D}};
// Has to equal what the instance names spell as luid_0x0_0x1234; with another value Figure would
// find no record for the adapter.
constexpr LUID Adapter{0x1234, 0};

// The system's GPU counter sets for one adapter: one decode engine of process 4 that has run
// `running` 100-ns units, `engines` further idle-named engines, and the memory counters.
void InstallGpu(uint64_t running, uint32_t engines = 0)
{
    // Instance id 10 stays the same from call to call, so a second InstallGpu with a larger
    // `running` reads as the same engine having run longer, not as a new engine that starts at 0.
    SmSystemPerfCounterSet engineSet{{1},
                                     {{10, u"pid_4_luid_0x0_0x1234_phys_0_eng_0_engtype_VideoDecode", {{1, running}}}}};
    // These only make the answer larger: the long names add bytes, and the type Copy belongs to no
    // load the storage reports. Ids start at 100 to stay clear of instance 10.
    for (uint32_t i = 0; i < engines; ++i)
        engineSet.instances.push_back(
            {100 + i,
             u"pid_" + std::u16string(40, u'9') + u"_luid_0x0_0x1234_phys_0_eng_1_engtype_Copy",
             {{1, 1 + i}}});
    CmSystemPerfCounterSets::Inject(GpuEngine, engineSet);
    CmSystemPerfCounterSets::Inject(GpuAdapterMemory, {{2}, {{1, u"luid_0x0_0x1234_phys_0", {{2, 300 << 20}}}}});
    // The three process values differ so that a mix-up of the counters shows: the tests expect 7,
    // the value of counter 5, as the integrated memory.
    CmSystemPerfCounterSets::Inject(GpuProcessMemory,
                                    {{1, 4, 5}, {{2, u"pid_4_luid_0x0_0x1234_phys_0", {{1, 9}, {4, 8}, {5, 7}}}}});
}

class GpuUtilizationRetrieverPasses : public ::testing::Test
{
protected:
    // Also reached when a test ends early on a failed ASSERT. Destroying the retriever joins a
    // thread that sleeps on the simulated clock, so the clock has to move during the destruction
    // or the join would not return.
    void TearDown() override
    {
        if (m_retriever)
            NmHardwareInformation::NmTest::DestroyAdvancing(m_retriever, m_clock, 1000);
    }

    // Starts the retriever, whose first pass runs at once.
    void Start()
    {
        m_retriever->Start();
        // The thread waits on the clock only after a pass, so one waiter means that the first pass
        // is complete.
        ASSERT_TRUE(m_clock.WaitForWaiters(1));
    }

    void Pass()
    {
        // Read before the clock moves: the thread may finish its pass and sleep again at once, and
        // a count taken later would already include that sleep.
        const uint64_t waits = m_clock.GetWaitsBegun();
        m_clock.AdvanceMilliseconds(1000);
        ASSERT_TRUE(m_clock.WaitForWaitBegunAfter(waits));
    }

    std::optional<SmGpuUtilization> Figure()
    {
        // Starts from ones rather than zeros, so an expected load of 0 proves that the retriever
        // wrote the field.
        SmGpuUtilization figure{1, 1, 1, 1};
        if (!m_retriever->GetUtilization(Adapter, figure))
            return std::nullopt;
        return figure;
    }

    NmTestSupport::CmDeveloperRegistry m_registry;
    CmPerfCounterFaultScope m_faults;
    CmSystemPerfCounterSetScope m_sets;
    CmDebugOutputCapture m_output;
    CmSimulatedClock m_clock;
    // Declared last and therefore destroyed first, while the clock, the counter sets and the
    // registry it works with still exist.
    std::unique_ptr<CmGpuUtilizationRetriever> m_retriever;
};
} // namespace

TEST_F(GpuUtilizationRetrieverPasses, MemoryFromTheFirstPassEngineLoadsFromTheSecond)
{
    // The running average over the setting's window; 0 or below counts as 1.
    const struct
    {
        std::optional<int32_t> window;
        // The passes give loads of 0 and 50. A window of 2 or more holds both, (0 + 50) / 2 = 25;
        // a window of 1 holds just the latest, 50.
        uint32_t decoderLoad;
    } cases[] = {{std::nullopt, 25}, {2, 25}, {1, 50}, {0, 50}, {-3, 50}};
    for (const auto& c : cases)
    {
        m_registry.Write({});
        if (c.window)
            m_registry.Write({"GpuUtilizationRetriever-RunningAverageSize=dword:" + std::to_string(*c.window)});
        InstallGpu(1000);
        m_retriever = std::make_unique<CmGpuUtilizationRetriever>();
        EXPECT_FALSE(Figure().has_value());
        Start();
        m_retriever->Start();
        std::optional<SmGpuUtilization> figure = Figure();
        ASSERT_TRUE(figure.has_value());
        // A load needs two samples of the same engine, so the first pass reports 0 although the
        // engine has already run 1000 units; memory is a plain reading and is right at once.
        EXPECT_EQ(0u, figure->decoderLoad);
        EXPECT_EQ(300u << 20, figure->dedicatedMemoryUsage);
        EXPECT_EQ(7u, figure->integratedMemoryUsage);

        InstallGpu(1000 + 5'000'000); // half of the second between the passes
        Pass();
        figure = Figure();
        ASSERT_TRUE(figure.has_value());
        EXPECT_EQ(c.decoderLoad, figure->decoderLoad) << c.window.value_or(5);
        EXPECT_EQ(1u, m_clock.GetWaiterCount()) << "the second Start made no thread";
        NmHardwareInformation::NmTest::DestroyAdvancing(m_retriever, m_clock, 1000);
    }
    EXPECT_EQ("", m_output.GetText());
}

TEST_F(GpuUtilizationRetrieverPasses, WithoutTheCountersNothingStarts)
{
    // `skip` lets that many calls succeed first, which ties the cases to the order of setup:
    // engine, adapter memory, process memory. The first case injects nothing (count 0) and fails
    // because the counter sets are absent.
    const struct
    {
        bool sets;
        EmPerfCall call;
        uint32_t count;
        uint32_t skip;
        std::string message;
    } cases[] = {
        {false, EmPerfCall::OpenQueryHandle, 0, 0,
         "CmGpuUtilizationRetriever - setupCounter for GUID_GPU_ENGINE failed, Error: 1168"},
        {true, EmPerfCall::OpenQueryHandle, 1, 0, "CmGpuUtilizationRetriever - PerfOpenQueryHandle failed, Error: 5"},
        {true, EmPerfCall::AddCounters, 1, 1,
         "CmGpuUtilizationRetriever - setupCounter for GUID_GPU_ADAPTERMEMORY failed, Error: 5"},
        {true, EmPerfCall::AddCounters, 1, 2,
         "CmGpuUtilizationRetriever - setupCounter for GUID_GPU_PROCESSMEMORY failed, Error: 5"},
    };
    for (const auto& c : cases)
    {
        CmSystemPerfCounterSets::Clear();
        if (c.sets)
            InstallGpu(1000);
        CmPerfCounterFaults::Inject(c.call, ErrorAccessDenied, c.count, c.skip);
        m_output.Clear();
        m_retriever = std::make_unique<CmGpuUtilizationRetriever>();
        m_retriever->Start();
        EXPECT_EQ(c.message, m_output.GetText());
        EXPECT_EQ(0u, m_clock.GetWaiterCount()) << "no thread";
        EXPECT_FALSE(Figure().has_value());
        // With the faults gone and the counters in place, a new attempt could succeed, so an
        // unchanged message shows that the failure itself is remembered.
        CmPerfCounterFaults::Clear();
        InstallGpu(1000);
        m_retriever->Start();
        EXPECT_EQ(c.message, m_output.GetText()) << "a failed retriever does not try again";
        m_retriever.reset();
    }
}

TEST_F(GpuUtilizationRetrieverPasses, ALargeAnswerIsQueriedTwiceOnceItsSizeIsLearnt)
{
    InstallGpu(1000, 300);
    m_retriever = std::make_unique<CmGpuUtilizationRetriever>();
    const uint64_t before = CountPerfCounterDataQueries();
    Start();
    // One query learns the size and a second fetches the data. The next pass adds one query only,
    // which requires the enlarged buffer to be kept between passes.
    EXPECT_EQ(before + 2, CountPerfCounterDataQueries());
    Pass();
    EXPECT_EQ(before + 3, CountPerfCounterDataQueries());
    EXPECT_TRUE(Figure().has_value());
}

TEST_F(GpuUtilizationRetrieverPasses, AFailedQuerySkipsThePass)
{
    InstallGpu(1000);
    m_retriever = std::make_unique<CmGpuUtilizationRetriever>();
    Start();
    InstallGpu(1000 + 5'000'000);
    CmPerfCounterFaults::Inject(EmPerfCall::QueryCounterData, ErrorAccessDenied);
    Pass();
    EXPECT_EQ("CmGpuUtilizationRetriever::QueryCounterData() failed", m_output.GetText());
    EXPECT_EQ(0u, Figure()->decoderLoad) << "the storage is as the first pass left it";
    Pass();
    // The load over both seconds is 5,000,000 / 20,000,000 = 25, and (0 + 25) / 2 is cut to 12.
    // Had the failed pass stored another 0, the average would be 25 / 3 = 8.
    EXPECT_EQ(12u, Figure()->decoderLoad) << "a quarter of the two seconds since the first pass, averaged with 0";
}

TEST_F(GpuUtilizationRetrieverPasses, StopReleasesTheQueryOnce)
{
    InstallGpu(1000);
    m_retriever = std::make_unique<CmGpuUtilizationRetriever>();
    Start();
    // Failures injected for the release calls are used up only by calls that are made.
    const auto closePending = [] { return PerfCloseQueryHandle(0) == ErrorNotReady; };
    // One failure for each expected release. Since every delete fails, this also checks that Stop
    // goes on to the remaining counters and the query after a failure.
    CmPerfCounterFaults::Inject(EmPerfCall::DeleteCounters, ErrorNotReady, 3);
    CmPerfCounterFaults::Inject(EmPerfCall::CloseQueryHandle, ErrorNotReady, 1);
    NmHardwareInformation::NmTest::RunAdvancing(m_clock, 1000, [this] { m_retriever->Stop(); });
    SmPerfCounterIdentifier probe{};
    // A leftover failure would surface in this probe, so another result means that Stop used up
    // all three.
    EXPECT_NE(ErrorNotReady, PerfDeleteCounters(0, &probe, sizeof probe)) << "three counters deleted";
    EXPECT_FALSE(closePending()) << "the query closed";

    // The reverse check: one failure of each kind is left armed, and it must still be there for
    // the probes after a second Stop and the destructor.
    CmPerfCounterFaults::Inject(EmPerfCall::DeleteCounters, ErrorNotReady, 1);
    CmPerfCounterFaults::Inject(EmPerfCall::CloseQueryHandle, ErrorNotReady, 1);
    // Needs no advancing clock, as the thread was already joined by the first Stop.
    m_retriever->Stop();
    m_retriever.reset();
    EXPECT_EQ(ErrorNotReady, PerfDeleteCounters(0, &probe, sizeof probe)) << "nothing deleted again";
    EXPECT_TRUE(closePending()) << "nothing closed again";
}

// Figures are read while passes update the storage; a period of 0 samples without pause.
TEST(GpuUtilizationRetriever, FiguresAreReadWhileThePassesUpdate)
{
    NmTestSupport::CmDeveloperRegistry registry;
    registry.Write({"GpuUtilizationRetriever-SampleFrequency=dword:0"});
    CmSystemPerfCounterSetScope sets;
    InstallGpu(1000);
    CmGpuUtilizationRetriever retriever;
    retriever.Start();
    std::atomic<bool> seen{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(
            [&retriever, &seen]
            {
                // Each reader makes at least 2000 reads and goes on until some reader has got a
                // figure, so the reads cannot all be over before the first pass.
                for (int read = 0; read < 2000 || !seen; ++read)
                {
                    SmGpuUtilization figure;
                    if (retriever.GetUtilization(Adapter, figure))
                        seen = true;
                }
            });
    // Keeps replacing the counter sets while the thread queries them, until a reader has seen a
    // figure.
    for (uint64_t running = 1000; !seen; running += 1000)
        InstallGpu(running);
    for (std::thread& reader : readers)
        reader.join();
    retriever.Stop();
    EXPECT_TRUE(seen);
}
