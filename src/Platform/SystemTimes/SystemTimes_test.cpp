/*
 * Checks the processor times reported by GetSystemTimes, first against /proc/stat and then against
 * values the test supplies. The first test brackets a python reading between two calls, so each
 * counter must lie between its neighbours, give or take a small slack. The second replaces the
 * system's times through the fault hooks and then makes one call fail.
 */
#include "Platform/SystemTimes/SystemTimes.h"

#include "Platform/LastError/LastError.h"
#include "Platform/SystemTimes/SystemTimesFaults.h"
#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <tuple>

#include <unistd.h>

using namespace NmPlatform;

namespace
{
SmSystemTimes Read()
{
    FILETIME idle, kernel, user;
    EXPECT_TRUE(GetSystemTimes(&idle, &kernel, &user));
    return {FileTimeToUInt64(idle), FileTimeToUInt64(kernel), FileTimeToUInt64(user)};
}

// The same three times as python reads them from /proc/stat.
SmSystemTimes PythonTimes()
{
    // Column order after the "cpu" label is user, nice, system, idle, iowait, irq, softirq. Idle
    // is counted into kernel too, to match what GetSystemTimes reports. At 100 clock ticks a
    // second, one tick becomes 100'000 units of 100 ns.
    const std::string output = NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " -c \"import os; t = os.sysconf('SC_CLK_TCK'); "
                                         "v = [int(x) for x in open('/proc/stat').readline().split()[1:8]]; "
                                         "u, n, s, i, w, q, sq = v; f = lambda x: x * 10**7 // t; "
                                         "print(f(i + w), f(s + q + sq + i + w), f(u + n))\"");
    SmSystemTimes times;
    std::istringstream(output) >> times.idle >> times.kernel >> times.user;
    return times;
}
} // namespace

TEST(SystemTimes, AgreeWithProcStatAsPythonReadsIt)
{
    CmSystemTimesFaultScope faults;
    const SmSystemTimes before = Read();
    const SmSystemTimes python = PythonTimes();
    const SmSystemTimes after = Read();
    // Ends the test when python gave no kernel time, as the comparisons below would then mean
    // nothing.
    ASSERT_GT(python.kernel, 0u);
    // I/O wait may step back a little between readings; a tick of every processor is allowed.
    const uint64_t slack =
        10'000'000 / static_cast<uint64_t>(sysconf(_SC_CLK_TCK)) * std::thread::hardware_concurrency();
    for (const auto& [name, low, value, high] : {std::tuple{"idle", before.idle, python.idle, after.idle},
                                                 std::tuple{"kernel", before.kernel, python.kernel, after.kernel},
                                                 std::tuple{"user", before.user, python.user, after.user}})
    {
        // The slack is added to the upper side, since subtracting it from an unsigned counter
        // could wrap.
        EXPECT_LE(low, value + slack) << name;
        EXPECT_LE(value, high + slack) << name;
    }
    EXPECT_LE(after.idle, after.kernel) << "the kernel time includes the idle time";
}

TEST(SystemTimes, InjectedTimesAndFailuresReplaceTheSystemsOnes)
{
    CmSystemTimesFaultScope faults;
    // Wider than 32 bits, so both halves of the FILETIME have to be carried over.
    const uint64_t big = 0x1'2345'6789ull;
    CmSystemTimesFaults::Inject({300'000, 1'000'000, big});
    const SmSystemTimes injected = Read();
    EXPECT_EQ(300'000u, injected.idle);
    EXPECT_EQ(1'000'000u, injected.kernel);
    EXPECT_EQ(big, injected.user);

    CmSystemTimesFaults::InjectFailure(ErrorAccessDenied);
    // The sevens are markers that a write by the failing call would destroy.
    FILETIME idle{7, 7}, kernel, user;
    EXPECT_FALSE(GetSystemTimes(&idle, &kernel, &user));
    EXPECT_EQ(ErrorAccessDenied, GetLastError());
    EXPECT_EQ(7u, idle.dwLowDateTime) << "a failure writes nothing";
    EXPECT_EQ(300'000u, Read().idle) << "one failure, then the injected times again";
}
