#include "Primitives/Thread/MessagePump.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/ThreadError.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/DebugOutput/DebugOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace NmThread;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

namespace
{
CmTimeSpan Milliseconds(int64_t ms)
{
    return CmTimeSpan(0, 0, 0, 0, ms);
}

CmTimeStamp Now()
{
    CmTimeStamp now;
    now.SetCurrentTime();
    return now;
}

// Names of the calls that ran, in order.
class CmCallLog
{
public:
    CmMessagePump::Call Record(std::string name)
    {
        return [this, name]
        {
            std::lock_guard guard(m_lock);
            m_names.push_back(name);
        };
    }
    std::vector<std::string> Names()
    {
        std::lock_guard guard(m_lock);
        return m_names;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_names;
};

// Waits until every call posted so far has run.
void Drain(CmMessagePump& pump)
{
    pump.CallThreadWithRethrow([] {});
}

template <class E> void ExpectStopped(const std::function<void()>& call)
{
    try
    {
        call();
        FAIL() << "posted to a stopped pump";
    }
    catch (const E& e)
    {
        EXPECT_EQ(0u, std::string(e.what()).find("Called function on stopped thread.")) << e.what();
    }
}
} // namespace

TEST(MessagePump, ImmediateAndDueCallsRunInTheirOrder)
{
    NmPlatform::CmSimulatedClock clock;
    CmMessagePump pump;
    CmCallLog log;
    // Posted before Start; they run once it runs.
    pump.CallThread(log.Record("a"));
    pump.CallThread(log.Record("b"));
    pump.CallThreadAt(log.Record("past"), Now() - Milliseconds(1)); // behind those queued
    const CmTimeStamp due = Now() + Milliseconds(20);
    pump.CallThreadAt(log.Record("due1"), due);
    pump.CallThreadAt(log.Record("due2"), due); // equal due times: order of posting
    pump.CallThreadIn(log.Record("early"), Milliseconds(10));
    pump.CallThread(log.Record("c"));
    clock.AdvanceMilliseconds(40); // all delayed ones are due now
    pump.Start();
    Drain(pump);
    // Due delayed calls are taken before the immediate calls waiting.
    EXPECT_EQ((std::vector<std::string>{"early", "due1", "due2", "a", "b", "past", "c"}), log.Names());
}

TEST(MessagePump, DelayedCallNeverRunsBeforeItsDueTime)
{
    NmPlatform::CmSimulatedClock clock;
    CmMessagePump pump;
    pump.Start();
    std::vector<CmTimeStamp> due(3), seen(3);
    std::mutex lock;
    for (int i = 0; i < 3; ++i)
    {
        due[i] = Now() + Milliseconds(30 - 10 * i);
        pump.CallThreadAt(
            [&, i]
            {
                std::lock_guard guard(lock);
                seen[i] = Now();
            },
            due[i]);
    }
    // So far ahead that the time left does not fit a span: it waits, and the pump goes on.
    std::atomic<bool> farRan{false};
    pump.CallThreadAt([&] { farRan = true; }, CmTimeStamp::FromTicks(UINT64_MAX));
    const CmTimeStamp inDue = Now() + Milliseconds(15);
    CmTimeStamp inSeen;
    pump.CallThreadIn([&] { inSeen = Now(); }, Milliseconds(15));

    // Each step of the clock makes exactly the calls due by then run, at their due times.
    const CmTimeStamp none;
    const struct
    {
        int64_t advance;
        std::vector<CmTimeStamp> seen;
        CmTimeStamp in;
    } steps[] = {
        {9, {none, none, none}, none},    {1, {none, none, due[2]}, none},    {5, {none, none, due[2]}, inDue},
        {4, {none, none, due[2]}, inDue}, {1, {none, due[1], due[2]}, inDue}, {10, {due[0], due[1], due[2]}, inDue},
    };
    for (const auto& step : steps)
    {
        clock.AdvanceMilliseconds(step.advance);
        Drain(pump);
        std::lock_guard guard(lock);
        EXPECT_EQ(step.seen, seen) << "after " << step.advance;
        EXPECT_EQ(step.in, inSeen);
    }
    EXPECT_FALSE(farRan);
}

TEST(MessagePump, RemoveCallsDropsOneIdFromBothQueues)
{
    NmPlatform::CmSimulatedClock clock;
    CmMessagePump pump;
    CmCallLog log;
    pump.CallThread(log.Record("1a"), 1);
    pump.CallThread(log.Record("2a"), 2);
    pump.CallThread(log.Record("none"));
    pump.CallThreadIn(log.Record("1d"), Milliseconds(5), 1);
    pump.CallThreadIn(log.Record("2d"), Milliseconds(5), 2);
    pump.CallThread(log.Record("1b"), 1);
    pump.CallThread(log.Record("2b"), 2);
    pump.RemoveCalls(1);
    clock.AdvanceMilliseconds(5);
    pump.Start();
    Drain(pump);
    EXPECT_EQ((std::vector<std::string>{"2d", "2a", "none", "2b"}), log.Names());
}

TEST(MessagePump, RethrowCarriesTheExceptionToTheCallerAndThePumpGoesOn)
{
    CmMessagePump pump;
    pump.Start();
    EXPECT_THROW(pump.CallThreadWithRethrow([] { throw std::out_of_range("x"); }), std::out_of_range);
    try
    {
        pump.CallThreadWithRethrow([] { throw CmThreadPoolError("Task", "from the pump", 6); });
        FAIL() << "nothing rethrown";
    }
    catch (const CmThreadPoolError& e)
    {
        EXPECT_EQ(6u, e.GetErrorCode());
        EXPECT_STREQ("from the pump", e.what());
    }
    EXPECT_THROW(pump.CallThreadWithRethrow(nullptr), std::bad_function_call);
    EXPECT_EQ(42, pump.CallThreadBlocking<int>([] { return 42; }));
    bool onPump = false;
    pump.CallThreadWithRethrow([&] { onPump = pump.IsCurrentThread(); });
    EXPECT_TRUE(onPump);
}

TEST(MessagePump, ThrowingPostedCallIsReportedAndThePumpGoesOn)
{
    NmPlatform::CmDebugOutputCapture capture;
    CmMessagePump pump;
    CmCallLog log;
    pump.Start();
    pump.CallThread([] { throw CmThreadError("Test::Call", "posted call broke", 1); });
    pump.CallThread([] { throw std::runtime_error("foreign"); });
    pump.CallThreadIn([] { throw 7; }, CmTimeSpan());
    pump.CallThread(log.Record("after"));
    Drain(pump);
    EXPECT_EQ((std::vector<std::string>{"after"}), log.Names());
    const std::string text = capture.GetText();
    EXPECT_NE(std::string::npos, text.find("Test::Call: posted call broke\n")) << text;
    EXPECT_NE(std::string::npos, text.find("foreign\n")) << text;
    EXPECT_NE(std::string::npos, text.find("unknown exception\n")) << text;
    pump.CallThread(log.Record("still"));
    Drain(pump);
    EXPECT_EQ(2u, log.Names().size());
}

TEST(MessagePump, StoppedPumpRefusesPostsAndDropsPendingCalls)
{
    CmMessagePump pump;
    CmCallLog log;
    pump.Start();
    pump.CallThreadIn(log.Record("later"), CmTimeSpan(0, 1, 0, 0));
    pump.Stop();
    pump.Stop();
    ExpectStopped<CmThreadError>([&] { pump.CallThread(log.Record("x")); });
    ExpectStopped<CmThreadError>([&] { pump.CallThreadAt(log.Record("x"), Now()); });
    ExpectStopped<CmThreadError>([&] { pump.CallThreadIn(log.Record("x"), CmTimeSpan()); });
    ExpectStopped<NmError::CmSystemError>([&] { pump.CallThreadWithRethrow([] {}); });
    try
    {
        pump.CallThread([] {});
    }
    catch (const CmThreadError& e)
    {
        EXPECT_EQ(0u, e.GetLocation().find("NmThread::CmMessagePump::CallThread (line ")) << e.GetLocation();
    }
    try
    {
        pump.CallThreadBlocking<int>([] { return 1; });
    }
    catch (const NmError::CmSystemError& e)
    {
        EXPECT_EQ(0u, e.GetLocation().find("NmThread::CmMessagePump::CallThreadBlocking (line ")) << e.GetLocation();
    }

    // Started again, it takes posts again; the dropped call never comes back.
    pump.Start();
    pump.CallThread(log.Record("again"));
    Drain(pump);
    EXPECT_EQ((std::vector<std::string>{"again"}), log.Names());
}

TEST(MessagePump, SecondPendingDelayedCallWritesTheQueueSize)
{
    NmPlatform::CmDebugOutputCapture capture;
    CmMessagePump pump;
    const CmTimeStamp later = Now() + CmTimeSpan(0, 1, 0, 0);
    pump.CallThreadAt([] {}, later);
    EXPECT_EQ("", capture.GetText());
    pump.CallThreadAt([] {}, later);
    EXPECT_EQ("m_delayedCallBacks.size() = 2\n", capture.GetText());
    pump.CallThreadIn([] {}, CmTimeSpan(0, 1, 0, 0)); // the relative post writes nothing
    pump.CallThreadAt([] {}, Now());                  // nor does one that is due at once
    EXPECT_EQ("m_delayedCallBacks.size() = 2\n", capture.GetText());
    pump.CallThreadAt([] {}, later);
    EXPECT_EQ("m_delayedCallBacks.size() = 2\nm_delayedCallBacks.size() = 4\n", capture.GetText());
}

// A blocking caller whose call will not run is told so instead of waiting for ever.
TEST(MessagePump, DroppedBlockingCallsReleaseTheirCallers)
{
    struct
    {
        const char* how;
        std::function<void(CmMessagePump&)> drop;
    } const cases[] = {
        {"RemoveCalls", [](CmMessagePump& pump) { pump.RemoveCalls(CmMessagePump::NoCallId); }},
        {"Stop", [](CmMessagePump& pump) { pump.Stop(); }},
        {"destruction", nullptr},
    };
    for (const auto& c : cases)
    {
        // The order that proves the point (call queued, then dropped, then the pump freed) is
        // arranged by short sleeps; on a loaded machine it can come out otherwise, and the call
        // then runs. Such an attempt proves nothing and is made again; a caller left waiting
        // would hang the test instead.
        bool proved = false;
        for (int attempt = 0; attempt < 20 && !proved; ++attempt)
        {
            CmCondition busy(false, false);
            CmCondition release(false, false);
            auto pump = std::make_unique<CmMessagePump>();
            CmMessagePump* const raw = pump.get();
            pump->Start();
            // Holds the pump thread, so the blocking call below stays queued.
            pump->CallThread(
                [&]
                {
                    busy.Set();
                    release.Wait();
                });
            busy.Wait();
            std::atomic<bool> ran{false};
            std::atomic<bool> released{false};
            std::thread caller(
                [&]
                {
                    try
                    {
                        raw->CallThreadWithRethrow([&] { ran = true; });
                    }
                    catch (const NmError::CmSystemError& e)
                    {
                        EXPECT_EQ(0u, std::string(e.what()).find("Called function on stopped thread.")) << c.how;
                        released = true;
                    }
                });
            CmThread::Sleep(20); // the caller's call is queued by now
            std::thread dropper(
                [&]
                {
                    if (c.drop)
                        c.drop(*raw);
                    else
                        pump.reset();
                });
            CmThread::Sleep(10);
            release.Set();
            dropper.join();
            caller.join();
            EXPECT_TRUE(released || ran) << c.how;
            proved = released && !ran;
            pump.reset(); // before the conditions its first call used
        }
        EXPECT_TRUE(proved) << c.how;
    }
}

TEST(MessagePump, BlockingCallFromThePumpThreadFailsInsteadOfWaitingForItself)
{
    CmMessagePump pump;
    pump.Start();
    try
    {
        pump.CallThreadWithRethrow([&] { pump.CallThreadWithRethrow([] {}); });
        FAIL() << "no error";
    }
    catch (const NmError::CmIntegrityError& e)
    {
        EXPECT_EQ(2, e.GetErrorCode());
        EXPECT_EQ(0u, e.GetLocation().find("NmThread::CmMessagePump::CallThreadBlocking (line ")) << e.GetLocation();
    }
}
