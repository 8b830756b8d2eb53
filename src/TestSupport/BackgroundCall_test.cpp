#include "TestSupport/BackgroundCall.h"

#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

namespace
{
// A call still waiting when the clock reaches the time given fails the check and is let go: the
// clock moves on until it ends, so that the test's join does not hang.
TEST(BackgroundCall, ACallStillWaitingIsLetGoByTheFailedCheck)
{
    NmPlatform::CmSimulatedClock clock;
    NmTestSupport::CmBackgroundCall call([] { NmPlatform::CmClock::Sleep(5); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    const ::testing::AssertionResult ended = NmTestSupport::EndsWhenClockReaches(clock, call, 3, 50);
    // The clock stands where the check left it: only the check can have let the call go. A woken
    // thread is given the usual real time to end, however loaded the machine.
    const bool letGo = call.WaitForEnd();
    // Where the check did not let it go, the test does.
    clock.AdvanceMilliseconds(10);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(letGo);
}
} // namespace
