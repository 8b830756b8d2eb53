/*
 * Checks that the load the monitor reports is the mean of its latest samples, first on injected
 * times and a simulated clock, then on the real machine. StartAt takes the first reading; each
 * Pass injects the next times, moves the clock one interval and returns once the monitor waits
 * again, so that GetUtilization reads a finished pass. The expected values rest on a window of 11
 * samples in which the first reading counts as 0.
 */
#include "MediaProcessing/Video/HardwareInformation/CpuUtilizationRetriever.h"

#include "MediaProcessing/Video/HardwareInformation/UtilizationMonitorTestSupport.h"

#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/LastError/LastError.h"
#include "Platform/SystemTimes/SystemTimesFaults.h"
#include "TestSupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace NmHardwareInformation;
using NmPlatform::CmSimulatedClock;
using NmPlatform::CmSystemTimesFaults;
using NmPlatform::SmSystemTimes;

namespace
{
// Steps the monitor's passes on a simulated clock: each Pass lets one more run.
class CpuUtilizationRetrieverPasses : public ::testing::Test
{
protected:
    // The first pass runs at once when the thread starts.
    void StartAt(const SmSystemTimes& times)
    {
        CmSystemTimesFaults::Inject(times);
        m_monitor->Start();
        ASSERT_TRUE(m_clock.WaitForWaiters(1));
    }

    void Pass(const SmSystemTimes& times)
    {
        CmSystemTimesFaults::Inject(times);
        // Counted before the clock moves: the pass could otherwise end and begin its new wait
        // before the count, and the check below would then look for a further one.
        const uint64_t waits = m_clock.GetWaitsBegun();
        m_clock.AdvanceMilliseconds(200);
        ASSERT_TRUE(m_clock.WaitForWaitBegunAfter(waits));
    }

    void TearDown() override { NmTest::DestroyAdvancing(m_monitor, m_clock, 200); }

    NmPlatform::CmSystemTimesFaultScope m_faults;
    CmSimulatedClock m_clock;
    std::unique_ptr<CmCpuUtilizationRetriever> m_monitor = std::make_unique<CmCpuUtilizationRetriever>();
};
} // namespace

TEST_F(CpuUtilizationRetrieverPasses, AConstantLoadFillsTheWindowPassByPass)
{
    EXPECT_EQ(0.0, m_monitor->GetUtilization());
    // Small idle times, whose high halves are 0, as in a machine's first minutes.
    SmSystemTimes times{1000, 5000, 2000};
    StartAt(times);
    EXPECT_EQ(0.0, m_monitor->GetUtilization());
    for (int pass = 2; pass <= 14; ++pass)
    {
        // 75 % busy: 300 000 idle of 1 000 000 kernel (idle included) and 200 000 user.
        times = {times.idle + 300'000, times.kernel + 1'000'000, times.user + 200'000};
        Pass(times);
        // The window starts with the 0 of the first reading, so pass 2 gives 75 * 1 / 2 = 37.5 and
        // pass 11 gives 75 * 10 / 11. Pass 12 pushes that 0 out and leaves 75.
        const double expected = pass <= 11 ? 75.0 * (pass - 1) / pass : 75.0;
        EXPECT_DOUBLE_EQ(expected, m_monitor->GetUtilization()) << "pass " << pass;
    }
}

TEST_F(CpuUtilizationRetrieverPasses, UnchangedTimesReadIdleAndAFailedReadingAddsNoSample)
{
    const SmSystemTimes start{0x1'0000'0000, 0x3'0000'0000, 0x2'0000'0000};
    StartAt(start);
    Pass(start);
    EXPECT_EQ(0.0, m_monitor->GetUtilization());

    const SmSystemTimes busy{start.idle, start.kernel + 1000, start.user + 1000};
    Pass(busy);
    // The samples are 0, 0 and 100, the last from 2000 units of kernel and user time with no idle
    // time. Had the failed pass below counted as 0, the mean would drop to 25.
    EXPECT_DOUBLE_EQ(100.0 / 3, m_monitor->GetUtilization());
    CmSystemTimesFaults::InjectFailure(NmPlatform::ErrorAccessDenied);
    Pass(busy);
    EXPECT_DOUBLE_EQ(100.0 / 3, m_monitor->GetUtilization()) << "the failed pass added nothing";
}

TEST_F(CpuUtilizationRetrieverPasses, SeveralStartsStartOneThread)
{
    StartAt({1, 2, 3});
    std::vector<std::thread> starters;
    for (int i = 0; i < 4; ++i)
        starters.emplace_back([this] { m_monitor->Start(); });
    for (std::thread& starter : starters)
        starter.join();
    // A second monitor thread would show up as a second waiter on the clock.
    EXPECT_EQ(1u, m_clock.GetWaiterCount());
    EXPECT_EQ(&CmCpuUtilizationRetriever::Instance(), &CmCpuUtilizationRetriever::Instance());
}

TEST(CpuUtilizationRetriever, ProcessesSpinningOnEveryProcessorRaiseTheLoad)
{
    CmCpuUtilizationRetriever monitor;
    monitor.Start();
    std::vector<std::unique_ptr<NmTestSupport::CmChildProcess>> spinners;
    for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
        spinners.push_back(std::make_unique<NmTestSupport::CmChildProcess>(
            std::vector<std::string>{"nice", "-n", "19", "sh", "-c", "while :; do :; done"}));
    // The window fills in 2.2 s; a loaded machine may take longer to show it.
    double load = 0.0;
    // Ends as soon as the load reaches 80, and after 200 polls of 100 ms, about 20 s, at the
    // latest.
    for (int poll = 0; poll < 200 && load < 80.0; ++poll)
    {
        NmPlatform::CmClock::Sleep(100);
        load = monitor.GetUtilization();
    }
    EXPECT_GE(load, 80.0);
    EXPECT_LE(load, 100.0);
}
