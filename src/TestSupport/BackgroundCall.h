#pragma once

#include <condition_variable>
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
} // namespace NmTestSupport
