/*
 * Exercises events and condition variables with real threads. Tests of time limits mostly run on a
 * simulated clock: a background call starts the wait, the test lets the clock count it as a
 * waiter, moves the time on and then looks whether the call has ended. Waiting for the count comes
 * before any advance, as time that passes before the wait begins would not count towards its
 * limit. Result flags start with the value the test does not expect, so a wait that leaves them
 * alone is noticed.
 */
#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/Thread/Thread.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Thread/ThreadError.h"
#include "Platform/Clock/SimulatedClock.h"
#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace NmThread;
using NmTimeStamp::CmTimeSpan;

namespace
{
CmTimeSpan Milliseconds(int64_t ms)
{
    return CmTimeSpan(0, 0, 0, 0, ms);
}

using NmPlatform::CmSimulatedClock;
using NmTestSupport::CmBackgroundCall;

// Checks both layers of the error. The outer code and message differ by caller (9 for an event, 2
// for a condition variable), while the inner error is the same for both. The ASSERTs guard the
// dereferences after them, but leave just this helper, not the calling test.
void ExpectNegativeSpanError(const NmError::CmError& e, uint32_t code, const char* message)
{
    const auto* outer = dynamic_cast<const CmConditionVariableError*>(&e);
    ASSERT_NE(nullptr, outer);
    EXPECT_EQ(code, outer->GetErrorCode());
    EXPECT_STREQ(message, e.what());
    const auto* inner = dynamic_cast<const NmError::CmIntegrityError*>(e.GetInnerError());
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(2, inner->GetErrorCode());
    EXPECT_STREQ("Invalid (negative) time span for waiting on condition", inner->what());
}
} // namespace

TEST(Condition, ManualResetStaysSetUntilReset)
{
    CmCondition manual(true, false);
    EXPECT_TRUE(manual.IsSet());
    // Asked twice, since the first test must not take the signal; the Wait after it returns for
    // the same reason.
    EXPECT_TRUE(manual.IsSet());
    manual.Wait();
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    // One Set releases every waiter.
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back(
            [&]
            {
                manual.Wait();
                ++released;
            });
    // May come before some of the threads have reached Wait. They pass all the same, because the
    // event stays set.
    manual.Set();
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(3, released);
}

TEST(Condition, AutomaticResetReleasesOneWaiterPerSet)
{
    CmCondition automatic(true, true);
    EXPECT_TRUE(automatic.IsSet()); // the test takes the signal
    EXPECT_FALSE(automatic.IsSet());

    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back(
            [&]
            {
                automatic.Wait();
                ++released;
            });
    for (int i = 1; i <= 3; ++i)
    {
        // The next Set waits until this one has been taken. Two in a row with no waiter in between
        // would leave a single signal, and the third thread would sleep on.
        automatic.Set();
        while (released < i)
            std::this_thread::yield();
        // Every Set was taken by exactly one waiter.
        CmThread::Sleep(5);
        EXPECT_EQ(i, released);
    }
    for (auto& w : waiters)
        w.join();
    // Three signals for three waiters: none is left over.
    EXPECT_FALSE(automatic.IsSet());
}

TEST(ConditionVariable, SignalWithoutWaiterIsNotKept)
{
    CmMutex mutex;
    CmConditionVariable variable;
    variable.Signal();
    variable.Broadcast();
    {
        // A kept wake-up would end this wait before its time.
        CmSimulatedClock clock;
        bool woken = true;
        CmBackgroundCall waiter(
            [&]
            {
                CmMutexGuard guard(mutex, true);
                woken = variable.Wait(mutex, Milliseconds(100));
            });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        // The simulated time stands still, so a wait that ends here was ended by a wake-up kept
        // from the calls above.
        EXPECT_FALSE(waiter.WaitForEnd(20));
        clock.AdvanceMilliseconds(100);
        ASSERT_TRUE(waiter.WaitForEnd());
        EXPECT_FALSE(woken);
    }

    bool ready = false;
    std::thread waiter(
        [&]
        {
            CmMutexGuard guard(mutex, true);
            // The flag makes up for the signal not being kept: if the signal comes first, `ready`
            // is already true when this thread gets the mutex, and it does not wait at all.
            while (!ready)
                variable.Wait(mutex);
        });
    {
        CmMutexGuard guard(mutex, true);
        ready = true;
        variable.Signal();
    }
    waiter.join();
}

TEST(ConditionVariable, BroadcastWakesEveryWaiter)
{
    CmMutex mutex;
    CmConditionVariable variable;
    int waiting = 0;
    bool go = false;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back(
            [&]
            {
                CmMutexGuard guard(mutex, true);
                ++waiting;
                // A woken thread still needs the mutex, so the four leave one after another, and
                // `waiting` needs no other protection.
                while (!go)
                    variable.Wait(mutex);
                --waiting;
            });
    // Polls, giving the mutex back at the end of each round so that the waiters can get in. A
    // waiter that has counted itself lets go of the mutex by entering Wait, so a 4 seen here means
    // that all four are waiting and one Broadcast reaches them.
    for (;;)
    {
        CmMutexGuard guard(mutex, true);
        if (waiting == 4)
        {
            go = true;
            variable.Broadcast();
            break;
        }
    }
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(0, waiting);
}

// On a simulated clock a timed wait sleeps in short real pauses; a signal that comes as one of
// them ends must still wake the waiter. The signals fall at moments spread over the pauses.
TEST(ConditionVariable, SignalAtTheEndOfAPauseOfASimulatedWaitWakes)
{
    CmMutex mutex;
    CmConditionVariable variable;
    CmSimulatedClock clock;
    for (int round = 0; round < 200; ++round)
    {
        bool ready = false;
        bool woken = false;
        CmBackgroundCall waiter(
            [&]
            {
                CmMutexGuard guard(mutex, true);
                // The clock is not advanced in this test, so the 60,000 ms do not pass. Should the
                // wait report running out all the same, the call returns with `woken` still false
                // and the round fails.
                while (!ready)
                    if (!variable.Wait(mutex, Milliseconds(60'000)))
                        return;
                woken = true;
            });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        std::atomic<int> spin{0};
        // Puts off the signal by round * 2000 steps: none in round 0, 2000 in round 1, 398,000 in
        // round 199.
        while (spin.fetch_add(1, std::memory_order_relaxed) < round * 2000)
        {
        }
        {
            CmMutexGuard guard(mutex, true);
            ready = true;
            variable.Signal();
        }
        ASSERT_TRUE(waiter.WaitForEnd()) << "round " << round;
        EXPECT_TRUE(woken);
    }
}

TEST(Condition, TimedWaitTestsRunsOutOrWaitsWithoutLimit)
{
    CmSimulatedClock clock;
    CmCondition event(false, false);
    // Below one millisecond only the state is tested: on a clock that stands still, the waits
    // still end.
    for (const CmTimeSpan& span : {CmTimeSpan(), CmTimeSpan::FromTicks(5000)})
    {
        bool signalled = true;
        CmBackgroundCall test([&] { signalled = event.Wait(span); });
        ASSERT_TRUE(test.WaitForEnd());
        EXPECT_FALSE(signalled);
    }
    {
        bool signalled = true;
        CmBackgroundCall waiter([&] { signalled = event.Wait(Milliseconds(30)); });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        // One millisecond short of the limit of 30, the wait must go on; the one added below
        // completes it.
        clock.AdvanceMilliseconds(29);
        EXPECT_FALSE(waiter.WaitForEnd(20));
        clock.AdvanceMilliseconds(1);
        ASSERT_TRUE(waiter.WaitForEnd());
        EXPECT_FALSE(signalled);
    }

    event.Set();
    // With manual reset neither of these two tests takes the signal, so both succeed and Reset has
    // to clear it.
    EXPECT_TRUE(event.Wait(CmTimeSpan()));
    EXPECT_TRUE(event.Wait(CmTimeSpan::FromTicks(5000)));
    event.Reset();

    // 50 days is beyond 0xFFFFFFFF ms: no limit, however far the clock goes; the set from
    // elsewhere ends it.
    {
        bool signalled = false;
        // 50 days are 4,320,000,000 ms, above 0xFFFFFFFF (4,294,967,295); 49 days, 4,233,600,000
        // ms, would still be a limit.
        CmBackgroundCall waiter([&] { signalled = event.Wait(CmTimeSpan(50, 0, 0, 0)); });
        clock.AdvanceMilliseconds(60LL * 86'400'000);
        // A wait without limit does not count as a waiter of the clock, which is why
        // WaitForWaiters is not used in this block.
        EXPECT_EQ(0u, clock.GetWaiterCount());
        EXPECT_FALSE(waiter.WaitForEnd(20));
        event.Set();
        ASSERT_TRUE(waiter.WaitForEnd());
        EXPECT_TRUE(signalled);
    }

    try
    {
        // The smallest negative span: although its size is below one millisecond, it must fail and
        // not pass as a mere test of the state.
        event.Wait(CmTimeSpan::FromTicks(-1));
        FAIL() << "waited for a negative span";
    }
    catch (const NmError::CmError& e)
    {
        ExpectNegativeSpanError(e, 9, "Error waiting for condition!");
    }
}

TEST(ConditionVariable, TimedWaitRunsOutHoldingTheMutexAgain)
{
    CmMutex mutex;
    CmConditionVariable variable;
    {
        CmSimulatedClock clock;
        bool woken = true;
        bool otherGotIt = true;
        CmBackgroundCall waiter(
            [&]
            {
                mutex.Lock();
                woken = variable.Wait(mutex, Milliseconds(30));
                // Asked from another thread, because the question is whether the mutex keeps
                // others out. The join comes before Unlock, so the try falls in the time when the
                // waiter should hold the mutex.
                std::thread other([&] { otherGotIt = mutex.TryLock(); });
                other.join();
                mutex.Unlock();
            });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        clock.AdvanceMilliseconds(29);
        EXPECT_FALSE(waiter.WaitForEnd(20));
        clock.AdvanceMilliseconds(1);
        ASSERT_TRUE(waiter.WaitForEnd());
        EXPECT_FALSE(woken);
        EXPECT_FALSE(otherGotIt);
    }
    // Waiting requires the mutex to be held. The negative span is refused before the mutex is
    // released, so this thread still owns it after the catch and the Unlock below pairs with this
    // Lock.
    mutex.Lock();

    try
    {
        variable.Wait(mutex, Milliseconds(-5));
        FAIL() << "waited for a negative span";
    }
    catch (const NmError::CmError& e)
    {
        ExpectNegativeSpanError(e, 2, "Error waiting for condition variable!");
    }
    mutex.Unlock();

    // Woken within the limit.
    bool ready = false;
    std::thread signaller(
        [&]
        {
            // Gives the main thread time to start waiting. If the signal still comes first,
            // `ready` is set and the loop below does not wait.
            CmThread::Sleep(10);
            CmMutexGuard guard(mutex, true);
            ready = true;
            variable.Signal();
        });
    {
        CmMutexGuard guard(mutex, true);
        bool woken = true;
        // Ends on the flag or on a wait that ran out. A spurious wake returns true and goes round
        // again, with a fresh limit.
        while (!ready && woken)
            woken = variable.Wait(mutex, CmTimeSpan(0, 0, 0, 10));
        EXPECT_TRUE(ready);
    }
    signaller.join();
}
