#include "TestSupport/BackgroundCall.h"

#include <chrono>

namespace NmTestSupport
{
CmBackgroundCall::CmBackgroundCall(std::function<void()> call)
    : m_thread(
          [this, call = std::move(call)]
          {
              call();
              std::lock_guard<std::mutex> guard(m_lock);
              m_done = true;
              m_ended.notify_all();
          })
{
}

CmBackgroundCall::~CmBackgroundCall()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CmBackgroundCall::HasEnded() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_done;
}

bool CmBackgroundCall::WaitForEnd(unsigned realMilliseconds)
{
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (!m_ended.wait_for(guard, std::chrono::milliseconds(realMilliseconds), [this] { return m_done; }))
            return false;
    }
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

::testing::AssertionResult EndsWhenClockReaches(NmPlatform::CmSimulatedClock& clock, CmBackgroundCall& call,
                                                int64_t milliseconds, unsigned realMilliseconds)
{
    return EndsWhenClockReaches([&clock](int64_t step) { clock.AdvanceMilliseconds(step); }, call, milliseconds,
                                realMilliseconds);
}

::testing::AssertionResult EndsWhenClockReaches(const std::function<void(int64_t)>& advance, CmBackgroundCall& call,
                                                int64_t milliseconds, unsigned realMilliseconds)
{
    advance(milliseconds - 1);
    if (call.WaitForEnd(20))
        return ::testing::AssertionFailure() << "ended " << milliseconds - 1 << " ms on";
    advance(1);
    if (call.WaitForEnd(realMilliseconds))
        return ::testing::AssertionSuccess();
    // A call left waiting would hang the test in its join: the clock goes on, a minute at a time,
    // for as long as the call keeps waiting on it, so that the failure ends the test.
    for (int step = 0; step < 100 && !call.WaitForEnd(10); ++step)
        advance(60'000);
    return ::testing::AssertionFailure() << "still waiting " << milliseconds << " ms on";
}
} // namespace NmTestSupport
