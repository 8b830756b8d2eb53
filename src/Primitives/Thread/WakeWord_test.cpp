#include "Primitives/Thread/WakeWord.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Thread/ThreadError.h"
#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace NmThread;
using NmPlatform::CmSimulatedClock;
using NmTestSupport::CmBackgroundCall;
using NmTimeStamp::CmTimeSpan;

namespace
{
CmTimeSpan Milliseconds(int64_t ms)
{
    return CmTimeSpan(0, 0, 0, 0, ms);
}
} // namespace

// A wake between reading the word and sleeping on it is kept; with none the wait only tests.
TEST(WakeWord, AWakeAfterTheReadEndsTheWaitAtOnce)
{
    CmWakeWord word;
    const uint32_t seen = word.Read();
    EXPECT_FALSE(word.Wait(seen, CmTimeSpan()));
    word.WakeOne();
    EXPECT_NE(seen, word.Read());
    EXPECT_TRUE(word.Wait(seen, CmTimeSpan(1001, 0, 0, 0)));
    EXPECT_FALSE(word.Wait(word.Read(), CmTimeSpan()));
}

// Sleepers on a simulated clock: a wake ends the sleeps it is meant for with the clock standing
// still, and without one a sleep ends when the clock passes its limit, not before.
TEST(WakeWord, WakesEndSleepsAndTheLimitEndsTheRest)
{
    const struct
    {
        int sleepers;
        bool everyone; // else one wake
    } cases[] = {{1, false}, {3, true}};
    for (const auto& c : cases)
    {
        CmWakeWord word;
        CmSimulatedClock clock;
        const uint32_t seen = word.Read();
        std::vector<int> results(static_cast<size_t>(c.sleepers), -1);
        std::vector<std::unique_ptr<CmBackgroundCall>> sleepers;
        for (int i = 0; i < c.sleepers; ++i)
            sleepers.push_back(std::make_unique<CmBackgroundCall>(
                [&word, &results, seen, i] { results[static_cast<size_t>(i)] = word.Wait(seen, Milliseconds(100)); }));
        ASSERT_TRUE(clock.WaitForWaiters(static_cast<uint32_t>(c.sleepers)));
        if (c.everyone)
            word.WakeAll();
        else
            word.WakeOne();
        for (auto& sleeper : sleepers)
            ASSERT_TRUE(sleeper->WaitForEnd());
        for (int result : results)
            EXPECT_EQ(1, result) << c.sleepers;
    }

    CmWakeWord word;
    CmSimulatedClock clock;
    bool woken = true;
    CmBackgroundCall sleeper([&] { woken = word.Wait(word.Read(), Milliseconds(100)); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.AdvanceMilliseconds(99);
    EXPECT_FALSE(sleeper.WaitForEnd(20));
    clock.AdvanceMilliseconds(1);
    ASSERT_TRUE(sleeper.WaitForEnd());
    EXPECT_FALSE(woken);
}

TEST(WakeWord, ANegativeSpanIsAnError)
{
    CmWakeWord word;
    try
    {
        word.Wait(word.Read(), Milliseconds(-1));
        FAIL() << "no error";
    }
    catch (const CmConditionVariableError& error)
    {
        EXPECT_EQ(2u, error.GetErrorCode());
        ASSERT_NE(nullptr, dynamic_cast<const NmError::CmIntegrityError*>(error.GetInnerError()));
    }
}
