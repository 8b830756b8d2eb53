#pragma once

#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace NmTestSupport
{
// Runs one call on a thread of its own, so a test can drive a clock or a peer while the call
// waits, and ask whether it has ended. Joined by the destructor at the latest.
class CmBackgroundCall
{
public:
    explicit CmBackgroundCall(std::function<void()> call);
    ~CmBackgroundCall();
    CmBackgroundCall(const CmBackgroundCall&) = delete;
    CmBackgroundCall& operator=(const CmBackgroundCall&) = delete;

    bool HasEnded() const;
    // Waits in real time, at most `realMilliseconds`, for the call to end; joins it when it did.
    bool WaitForEnd(unsigned realMilliseconds = 10'000);

private:
    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

// For a call that waits `milliseconds` on `clock` from where it stands: advances it to one
// millisecond short and finds the call still waiting, then the last millisecond and finds it
// ended, within `realMilliseconds`. The waiter must already be counted on the clock. A call
// still waiting then is let go by moving the clock on further, so that the failure does not hang
// the test's join.
::testing::AssertionResult EndsWhenClockReaches(NmPlatform::CmSimulatedClock& clock, CmBackgroundCall& call,
                                                int64_t milliseconds, unsigned realMilliseconds = 10'000);
// The same for a clock that `advance` moves forward by its argument in milliseconds (one of
// another module, say).
::testing::AssertionResult EndsWhenClockReaches(const std::function<void(int64_t)>& advance, CmBackgroundCall& call,
                                                int64_t milliseconds, unsigned realMilliseconds = 10'000);
} // namespace NmTestSupport
