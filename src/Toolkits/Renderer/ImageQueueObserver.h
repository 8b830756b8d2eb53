#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <string>

namespace NmToolkit
{
// The source renderer's ear on its image queue: what the queue drops, lacks, holds and shows,
// for the diagnostics. Called on the thread that made the event happen (the source renderer's or
// the composite renderer's), never with the queue's lock held, so an observer may call back
// into the source renderer.
class ImImageQueueObserver
{
public:
    // `count` images dropped or skipped.
    virtual void OnRenderQueueOverflow(uint32_t count) = 0;
    // An image was asked for and none was queued.
    virtual void OnRenderQueueUnderflow() = 0;
    virtual void OnRenderQueueSize(uint32_t size) = 0;
    // False while the digital zoom could not be applied to the pictures.
    virtual void ReportQueueState(bool zoomApplied) = 0;
    // Each coded frame received, with its size in bytes.
    virtual void OnFrameStatistics(bool keyFrame, uint32_t size, const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual void OnGpuInformation(const std::string& name, const std::string& pciLocation) = 0;

protected:
    // Observers are not owned by the queues that tell them.
    ~ImImageQueueObserver() = default;
};
} // namespace NmToolkit
