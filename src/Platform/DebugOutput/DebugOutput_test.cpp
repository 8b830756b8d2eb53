/*
 * Checks when debug text reaches standard error and what captures collect, including nested ones
 * and writes from several threads. The first test changes QM_DEBUG_OUTPUT within the running
 * process and removes it at the end.
 */
#include "Platform/DebugOutput/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using namespace NmPlatform;

TEST(DebugOutput, SilentUnlessSwitchedOn)
{
    ::unsetenv("QM_DEBUG_OUTPUT");
    testing::internal::CaptureStderr();
    OutputDebugStringA("quiet\n");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());

    // Set but empty counts as off, just like "0".
    for (const char* off : {"", "0"})
    {
        ::setenv("QM_DEBUG_OUTPUT", off, 1);
        testing::internal::CaptureStderr();
        OutputDebugStringA("quiet\n");
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << '"' << off << '"';
    }

    ::setenv("QM_DEBUG_OUTPUT", "1", 1);
    testing::internal::CaptureStderr();
    OutputDebugStringA("m_delayedCallBacks.size() = ");
    OutputDebugStringA("2\n");
    // Null must add nothing, and the two pieces before it must join without an added line break.
    OutputDebugStringA(nullptr);
    EXPECT_EQ("m_delayedCallBacks.size() = 2\n", testing::internal::GetCapturedStderr());
    ::unsetenv("QM_DEBUG_OUTPUT");
}

TEST(DebugOutput, CapturesSeeTheirOwnLifetimeFromEveryThread)
{
    OutputDebugStringA("before\n");
    CmDebugOutputCapture outer;
    OutputDebugStringA("one\n");
    {
        CmDebugOutputCapture inner;
        std::vector<std::thread> writers;
        for (int i = 0; i < 4; ++i)
            writers.emplace_back(
                []
                {
                    for (int n = 0; n < 100; ++n)
                        OutputDebugStringA("x");
                });
        // Joining first ensures all 4 * 100 writes are in; as they are the same letter, their
        // order does not matter.
        for (auto& w : writers)
            w.join();
        EXPECT_EQ(std::string(400, 'x'), inner.GetText());
    }
    OutputDebugStringA("two\n");
    // The outer capture also holds what was written while the inner one lived, but not the text
    // from before its own construction.
    EXPECT_EQ("one\n" + std::string(400, 'x') + "two\n", outer.GetText());
    outer.Clear();
    EXPECT_EQ("", outer.GetText());
}
