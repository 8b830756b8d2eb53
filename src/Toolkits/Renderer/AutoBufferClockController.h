#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Renderer/FlexibleClock.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace NmToolkit
{
// Steers a live queue's clock from the arrival latency of its pictures, so that they are shown
// with the smallest latency of the last 750 pictures plus the buffer length less 15 ms. A gap
// that shrinks by more than 150 ms makes the clock jump; smaller ones change its rate by a tenth
// of a percent per millisecond. Used on the source renderer's thread only.
class CmAutoBufferClockController
{
public:
    static constexpr size_t WindowLimit = 750;
    static constexpr int64_t JumpLimit = 150; // ms

    CmAutoBufferClockController() = default;
    virtual ~CmAutoBufferClockController() = default;

    // Restarts the clock at now and forgets the latencies seen; an empty clock is kept unset.
    void SetClock(std::shared_ptr<ImFlexibleClock> clock);
    // For a decoded picture of `frameTime`, with the buffer length in ms. The first after
    // SetClock starts the clock at the picture's own time. Without a clock nothing happens.
    virtual void Update(const NmTimeStamp::CmTimeStamp& frameTime, int64_t bufferLength);

private:
    std::shared_ptr<ImFlexibleClock> m_clock;
    std::deque<double> m_window; // latencies in ms, oldest first
};
} // namespace NmToolkit
