/*
 * Measures how late pictures arrive, as wall-clock time minus picture time, and steers the clock
 * toward the media time that the smallest latency in the window allows. SetClock empties the
 * window, and Update takes an empty window as the sign to start the clock at the picture's time.
 */
#include "Toolkits/Renderer/AutoBufferClockController.h"

#include "Primitives/TimeStamp/TimeSpan.h"

#include <algorithm>

namespace NmToolkit
{
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

namespace
{
CmTimeSpan Milliseconds(int64_t milliseconds)
{
    return CmTimeSpan(0, 0, 0, 0, milliseconds);
}
} // namespace

void CmAutoBufferClockController::SetClock(std::shared_ptr<ImFlexibleClock> clock)
{
    m_clock = std::move(clock);
    if (m_clock)
        m_clock->SetTimeStamp(m_clock->GetWallTimeStamp());
    m_window.clear();
}

void CmAutoBufferClockController::Update(const CmTimeStamp& frameTime, int64_t bufferLength)
{
    if (!m_clock)
        return;
    const CmTimeStamp now = m_clock->GetWallTimeStamp();
    if (m_window.empty())
        m_clock->SetTimeStamp(frameTime);
    const CmTimeStamp media = m_clock->GetTimeStamp();

    m_window.push_back(static_cast<double>((now - frameTime).GetMilliseconds()));
    if (m_window.size() > WindowLimit)
        m_window.pop_front();

    const int64_t extra = std::max<int64_t>(0, bufferLength - 15);
    const auto smallest = static_cast<int32_t>(*std::min_element(m_window.begin(), m_window.end()));
    const CmTimeStamp target = now - Milliseconds(smallest + extra);
    // Positive when the clock lags its target. A first picture with a buffer length of 115 ms
    // gives an extra of 100, so behind is about -100 and the rate about 0.9.
    const int64_t behind = (target - media).GetMilliseconds();
    if (behind > JumpLimit)
    {
        m_clock->SetTimeStamp(target);
        m_clock->SetRate(1.0);
    }
    else
        m_clock->SetRate(1.0 + static_cast<double>(behind) * 0.001);
}
} // namespace NmToolkit
