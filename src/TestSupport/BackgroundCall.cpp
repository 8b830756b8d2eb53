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
                                                int64_t milliseconds)
{
    return EndsWhenClockReaches([&clock](int64_t step) { clock.AdvanceMilliseconds(step); }, call, milliseconds);
}

::testing::AssertionResult EndsWhenClockReaches(const std::function<void(int64_t)>& advance, CmBackgroundCall& call,
                                                int64_t milliseconds)
{
    advance(milliseconds - 1);
    if (call.WaitForEnd(20))
        return ::testing::AssertionFailure() << "ended " << milliseconds - 1 << " ms on";
    advance(1);
    if (!call.WaitForEnd())
        return ::testing::AssertionFailure() << "still waiting " << milliseconds << " ms on";
    return ::testing::AssertionSuccess();
}
} // namespace NmTestSupport
