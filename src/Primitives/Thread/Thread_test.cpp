/*
 * Checks how CmThread runs a function on a new thread, what Join returns afterwards, and what
 * happens when a hook or the function throws. CmRecordingThread overrides the virtual functions
 * and logs its calls, while the plain functions and lambdas go in through the constructor. Results
 * pass from the started thread to the test through members, globals or statics, which the tests
 * read after Join or after the destructor has waited.
 */
#include "Primitives/Thread/Thread.h"

#include "Primitives/Thread/ThreadError.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

using namespace NmThread;

namespace
{
// Records which of its operations ran, and in which order; each may be told to fail.
class CmRecordingThread : public CmThread
{
public:
    // Filled on the started thread without a lock; the tests read it only after Join.
    std::vector<std::string> calls;
    uint64_t seenArgument = 0;
    bool result = true;
    bool failBefore = false;
    bool failFunction = false;
    bool failForeign = false;
    bool failAfter = false;

protected:
    void BeforeThreadFunction(uint64_t argument) override
    {
        // Logged before the possible throw, so a failing hook still shows up in the list.
        calls.push_back("before");
        if (failBefore)
            throw CmThreadError("Test::Before", "before failed", 1);
        // Reached only when the hook does not fail.
        seenArgument = argument;
    }
    bool ThreadFunction(uint64_t) override
    {
        calls.push_back("function");
        if (failFunction)
            throw CmThreadError("Test::Function", "function failed", 7);
        if (failForeign)
            throw std::runtime_error("not one of ours");
        return result;
    }
    void AfterThreadFunction(uint64_t) override
    {
        calls.push_back("after");
        if (failAfter)
            throw CmThreadError("Test::After", "after failed", 2);
    }
};

std::atomic<uint64_t> g_plainArgument{0};
bool PlainFunction(uint64_t argument)
{
    g_plainArgument = argument;
    // The argument picks the result: 5 gives true and 0 gives false, so one function covers both.
    return argument != 0;
}
bool ThrowingPlainFunction(uint64_t)
{
    throw CmThreadError("Test::Plain", "plain failed", 3);
}

std::string g_seenName;
// The argument carries a pointer to the name, so the string must outlive the thread; the test
// passes string literals.
bool NameAndRead(uint64_t argument)
{
    CmThread::SetThreadName(reinterpret_cast<const char*>(argument));
    // Larger than the 16 bytes Linux allows a thread name with its terminator, so a shortened name
    // was not cut by this buffer.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    g_seenName = name;
    return true;
}
} // namespace

TEST(Thread, JoinWithoutThreadReturnsTrueAtOnce)
{
    CmThread never;
    EXPECT_TRUE(never.Join());
    EXPECT_FALSE(never.IsRunning(true));
    never.Run(0);
    EXPECT_TRUE(never.Join()); // the base function returns true
    EXPECT_TRUE(never.Join());
    EXPECT_EQ(0u, never.GetThreadId());
}

TEST(Thread, HooksRunAroundTheFunctionAndItsResultIsJoined)
{
    struct
    {
        bool result, failBefore, failFunction, failAfter;
        // What Join must return: the function's result, or false when the start hook or the
        // function threw.
        bool joined;
        std::vector<std::string> calls;
        std::string stderrText;
    } const cases[] = {
        {true, false, false, false, true, {"before", "function", "after"}, ""},
        {false, false, false, false, false, {"before", "function", "after"}, ""},
        // A failed start hook ends the thread at once and silently.
        {true, true, false, false, false, {"before"}, ""},
        {true, false, true, false, false, {"before", "function", "after"}, "Test::Function: function failed\n"},
        // An error of the end hook is swallowed.
        {true, false, false, true, true, {"before", "function", "after"}, ""},
    };
    for (const auto& c : cases)
    {
        // A new object for each case, so the call list starts empty.
        CmRecordingThread thread;
        thread.result = c.result;
        thread.failBefore = c.failBefore;
        thread.failFunction = c.failFunction;
        thread.failAfter = c.failAfter;
        // Capturing starts before Run because the new thread may write its error at once; the text
        // is read after Join, when the thread has finished writing.
        testing::internal::CaptureStderr();
        thread.Run(42);
        const bool joined = thread.Join();
        EXPECT_EQ(c.stderrText, testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.joined, joined);
        EXPECT_EQ(c.calls, thread.calls);
    }
}

TEST(Thread, ForeignExceptionEndsOnlyTheThread)
{
    CmRecordingThread thread;
    thread.failForeign = true;
    testing::internal::CaptureStderr();
    thread.Run(0);
    EXPECT_FALSE(thread.Join());
    // Looks only for the exception's own text, so the wording around it is free to change.
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("not one of ours"));
}

TEST(Thread, PlainFunctionRunsInsteadOfTheVirtualOnes)
{
    CmThread plain(&PlainFunction);
    plain.Run(5);
    EXPECT_TRUE(plain.Join());
    EXPECT_EQ(5u, g_plainArgument);
    plain.Run(0);
    EXPECT_FALSE(plain.Join());

    CmThread throwing(&ThrowingPlainFunction);
    testing::internal::CaptureStderr();
    throwing.Run(0);
    EXPECT_FALSE(throwing.Join());
    EXPECT_EQ("Test::Plain: plain failed\n", testing::internal::GetCapturedStderr());
}

TEST(Thread, RunsAgainAfterJoinAndReportsItsState)
{
    CmRecordingThread thread;
    thread.Run(1);
    // Holds even if the thread has already ended, because with true an unjoined handle still
    // counts as running.
    EXPECT_TRUE(thread.IsRunning(true));
    EXPECT_TRUE(thread.Join());
    EXPECT_EQ(1u, thread.seenArgument);
    thread.Run(2);
    // Finished at once, but not joined: the handle is still held.
    while (thread.IsRunning(false))
        CmThread::Sleep(1);
    EXPECT_TRUE(thread.IsRunning(true));
    EXPECT_TRUE(thread.Join());
    EXPECT_FALSE(thread.IsRunning(true));
    EXPECT_EQ(2u, thread.seenArgument);
    // Two runs with three calls each: before, function, after.
    EXPECT_EQ(6u, thread.calls.size());
}

TEST(Thread, SecondRunBeforeJoinFails)
{
    CmCondition release(false, false);
    // A lambda without captures can still use a static, so the thread reaches the local event
    // through this pointer.
    static CmCondition* s_release;
    s_release = &release;
    CmThread thread(
        [](uint64_t)
        {
            s_release->Wait();
            return true;
        });
    thread.Run(0);
    try
    {
        thread.Run(0);
        FAIL() << "a second thread was started";
    }
    catch (const CmThreadError& e)
    {
        EXPECT_EQ(0u, e.GetErrorCode());
        EXPECT_STREQ("Error running thread!", e.what());
    }
    // Without this the first thread would wait for ever and Join with it. The event is declared
    // before the thread, so it is also destroyed after it.
    release.Set();
    EXPECT_TRUE(thread.Join());
}

TEST(Thread, IdentifiesItsThread)
{
    static std::atomic<uint32_t> s_seen;
    static std::atomic<bool> s_current;
    static CmThread* s_thread;
    CmThread thread(
        [](uint64_t)
        {
            s_seen = CmThread::CurrentThreadId();
            s_current = s_thread->IsCurrentThread();
            return true;
        });
    // Set before Run, since the thread reads the pointer as soon as it starts.
    s_thread = &thread;
    thread.Run(0);
    // Makes sure both statics have been written before they are compared.
    thread.Join();
    EXPECT_TRUE(s_current);
    EXPECT_NE(0u, s_seen);
    EXPECT_NE(CmThread::CurrentThreadId(), s_seen.load());
    EXPECT_FALSE(thread.IsCurrentThread());
}

// The limit counts bytes, not characters. "ImageServerConnectionThread" keeps its first 15 bytes,
// "ImageServerConn". In "ArchiveWorkersü" the first 14 bytes are plain letters and the last
// character takes bytes 15 and 16 in UTF-8, so it is dropped whole and 14 bytes remain.
TEST(Thread, NamesAreCutToFifteenBytes)
{
    struct
    {
        const char* name;
        const char* seen;
    } const cases[] = {
        {"Pump", "Pump"},
        {"ExactlyFifteen!", "ExactlyFifteen!"},
        {"ImageServerConnectionThread", "ImageServerConn"},
        // Never half a character: "ü" would straddle the cut.
        {"ArchiveWorkersü", "ArchiveWorkers"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        CmThread thread(&NameAndRead);
        thread.Run(reinterpret_cast<uint64_t>(c.name));
        EXPECT_TRUE(thread.Join());
        EXPECT_EQ(c.seen, g_seenName);
    }
    // A null name is accepted and reported as success.
    EXPECT_TRUE(CmThread::SetThreadName(nullptr));
}

TEST(Thread, DestructorWaitsForTheThread)
{
    static std::atomic<bool> s_done;
    // A static keeps its value when the test is repeated in one process, so it is cleared first.
    s_done = false;
    {
        CmThread thread(
            [](uint64_t)
            {
                // Keeps the thread busy while the block ends, so a destructor that did not wait
                // would most likely leave s_done false.
                CmThread::Sleep(20);
                s_done = true;
                return true;
            });
        thread.Run(0);
    }
    EXPECT_TRUE(s_done);
}
