/*
 * The tests check the process helpers against what the kernel itself reports, and the stop watch
 * against a simulated clock and then the real one. The descriptor limit belongs to the whole test
 * process, so its test puts the original back. Calls that end the process run in death-test
 * children, whose exit status or signal shows which way the abort went.
 */
#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Process/Process.h"
#include "Primitives/Process/ProcessError.h"
#include "Primitives/Process/StopWatch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <thread>

using NmProcess::CmProcess;
using NmProcess::CmProcessError;

TEST(Process, CurrentModuleIsThisProgram)
{
    char expected[PATH_MAX];
    // The module equals the program here because the helpers are linked into the test program
    // rather than loaded as a shared library.
    ASSERT_NE(nullptr, ::realpath("/proc/self/exe", expected));
    const NmFile::CmFile module = CmProcess::CurrentModule();
    EXPECT_EQ(expected, module.GetPath());
    EXPECT_EQ(NmFile::FileStatusFile, module.GetStatus());
    EXPECT_EQ(expected, CmProcess::ProgramFile().GetPath());
}

TEST(Process, FileHandleLimitFollowsTheDescriptorLimit)
{
    rlimit original{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &original));
    // The getter returns 32 bits, so a larger or infinite limit is expected as INT32_MAX.
    EXPECT_EQ(static_cast<int64_t>(std::min<rlim_t>(original.rlim_cur, INT32_MAX)),
              CmProcess::GetUpperFileHandlesLimit());

    // One below the smaller of the current limit and 512: 1024 gives 511 and 256 gives 255. The
    // value differs from the original and needs no privilege.
    const int32_t lower = static_cast<int32_t>(std::min<rlim_t>(original.rlim_cur, 512)) - 1;
    CmProcess::SetUpperFileHandlesLimit(lower);
    EXPECT_EQ(lower, CmProcess::GetUpperFileHandlesLimit());
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(static_cast<rlim_t>(lower), now.rlim_cur);
    // The hard limit has to survive, since an unprivileged process cannot raise it again and the
    // restore at the end would fail.
    EXPECT_EQ(original.rlim_max, now.rlim_max);

    // Past the hard limit, and below zero: refused, with the limit in the message.
    const int32_t refused[] = {
        original.rlim_max >= static_cast<rlim_t>(INT32_MAX) ? -1 : static_cast<int32_t>(original.rlim_max) + 1, -1};
    for (const int32_t limit : refused)
    {
        try
        {
            CmProcess::SetUpperFileHandlesLimit(limit);
            ADD_FAILURE() << limit;
        }
        catch (const CmProcessError& error)
        {
            EXPECT_EQ(NmProcess::ProcessErrorFileLimit, error.GetErrorCode());
            EXPECT_EQ("Failed to set upper file handle limit (" + std::to_string(limit) + ") of process!",
                      error.GetMessage());
        }
    }
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &original));
}

namespace
{
// _exit may be called from a signal handler, and status 7 cannot be confused with death by
// SIGABRT.
void ExitSeven(int)
{
    ::_exit(7);
}

// Stands for a handler that other code has put in place before the helpers are used.
void CatchAbortsWithExitSeven()
{
    struct sigaction action
    {
    };
    action.sa_handler = ExitSeven;
    ::sigaction(SIGABRT, &action, nullptr);
}
} // namespace

TEST(ProcessDeathTest, FailFastPassesEveryAbortHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without the handlers a caught abort runs the catcher...
    EXPECT_EXIT(
        {
            CatchAbortsWithExitSeven();
            std::abort();
        },
        testing::ExitedWithCode(7), "");
    // ...with them, an abort ends by the signal, and so does fail-fast called directly.
    EXPECT_EXIT(
        {
            CatchAbortsWithExitSeven();
            CmProcess::InstallTerminationHandlers();
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "");
    // Fail-fast has to get past the catcher even when InstallTerminationHandlers was not called.
    EXPECT_EXIT(
        {
            CatchAbortsWithExitSeven();
            CmProcess::FailFast();
        },
        testing::KilledBySignal(SIGABRT), "");
}

TEST(StopWatch, CountsWholeMilliseconds)
{
    {
        // The inner block limits the simulated clock's life, so that the second watch measures
        // real time. The clock has to exist before the watch, which takes its start from it.
        NmPlatform::CmSimulatedClock clock;
        const NmCommon::CmStopWatch watch;
        EXPECT_EQ(0, watch.GetElapsedMilliseconds());
        clock.Advance(999'999);
        EXPECT_EQ(0, watch.GetElapsedMilliseconds());
        clock.Advance(1);
        EXPECT_EQ(1, watch.GetElapsedMilliseconds());
        // The total is now 19,999,999 ns, which truncates to 19; one more nanosecond makes exactly
        // 20. The watch computes in floating point, where a result slightly under 20 would be cut
        // to 19.
        clock.Advance(18'999'999);
        EXPECT_EQ(19, watch.GetElapsedMilliseconds());
        clock.Advance(1);
        EXPECT_EQ(20, watch.GetElapsedMilliseconds());
    }
    // On the real clock.
    const NmCommon::CmStopWatch watch;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A sleep can last longer than asked but not shorter, so just the lower bound is checked.
    EXPECT_GE(watch.GetElapsedMilliseconds(), 20);
}
