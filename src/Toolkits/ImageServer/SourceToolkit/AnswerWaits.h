#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>

// The test seam of the fixed waits for an image server's answers (a stop acknowledgement, the
// answer to a move): 30 seconds, unless a test shortens them here so its time-out cases run in
// milliseconds. Safe from any thread.
namespace NmToolkit
{
class CmAnswerWaits
{
public:
    static void InjectMilliseconds(int64_t milliseconds);
    static void Clear();
    static NmTimeStamp::CmTimeSpan Get();
};

// Clears the seam when a test scope ends.
class CmAnswerWaitScope
{
public:
    CmAnswerWaitScope() { CmAnswerWaits::Clear(); }
    ~CmAnswerWaitScope() { CmAnswerWaits::Clear(); }
    CmAnswerWaitScope(const CmAnswerWaitScope&) = delete;
    CmAnswerWaitScope& operator=(const CmAnswerWaitScope&) = delete;
};
} // namespace NmToolkit
