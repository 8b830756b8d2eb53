#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/Thread/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace NmThread;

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
        waiters.emplace_back([&] {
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
        waiters.emplace_back([&] {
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
    std::thread waiter([&] {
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
        waiters.emplace_back([&] {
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
