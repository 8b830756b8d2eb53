#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/Thread/Thread.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Thread/ThreadError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

std::chrono::milliseconds Elapsed(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
}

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
        automatic.Set();
        while (released < i)
            std::this_thread::yield();
        // Every Set was taken by exactly one waiter.
        CmThread::Sleep(5);
        EXPECT_EQ(i, released);
    }
    for (auto& w : waiters)
        w.join();
    EXPECT_FALSE(automatic.IsSet());
}

TEST(ConditionVariable, SignalWithoutWaiterIsNotKept)
{
    CmMutex mutex;
    CmConditionVariable variable;
    variable.Signal();
    variable.Broadcast();

    bool ready = false;
    std::thread waiter(
        [&]
        {
            CmMutexGuard guard(mutex, true);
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
                while (!go)
                    variable.Wait(mutex);
                --waiting;
            });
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

TEST(Condition, TimedWaitTestsRunsOutOrWaitsWithoutLimit)
{
    CmCondition event(false, false);
    // Below one millisecond only the state is tested.
    for (const CmTimeSpan& span : {CmTimeSpan(), CmTimeSpan::FromTicks(5000)})
    {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(event.Wait(span));
        EXPECT_LT(Elapsed(start).count(), 1000);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(Milliseconds(30)));
    EXPECT_GE(Elapsed(start).count(), 30);

    event.Set();
    EXPECT_TRUE(event.Wait(CmTimeSpan()));
    EXPECT_TRUE(event.Wait(CmTimeSpan::FromTicks(5000)));
    event.Reset();

    // 50 days is beyond 0xFFFFFFFF ms: no limit; the set from elsewhere ends it.
    std::thread setter(
        [&]
        {
            CmThread::Sleep(20);
            event.Set();
        });
    EXPECT_TRUE(event.Wait(CmTimeSpan(50, 0, 0, 0)));
    setter.join();

    try
    {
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
    mutex.Lock();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(variable.Wait(mutex, Milliseconds(30)));
    EXPECT_GE(Elapsed(start).count(), 30);
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = mutex.TryLock(); });
    other.join();
    EXPECT_FALSE(otherGotIt);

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
            CmThread::Sleep(10);
            CmMutexGuard guard(mutex, true);
            ready = true;
            variable.Signal();
        });
    {
        CmMutexGuard guard(mutex, true);
        bool woken = true;
        while (!ready && woken)
            woken = variable.Wait(mutex, CmTimeSpan(0, 0, 0, 10));
        EXPECT_TRUE(ready);
    }
    signaller.join();
}
