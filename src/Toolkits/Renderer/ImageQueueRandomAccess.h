#pragma once

#include "Toolkits/Renderer/ImageQueue.h"
#include "Toolkits/Renderer/VideoDataProvider.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// The base of the pause and playback queues: recorded video found and decoded through the
// mode's video data provider.
class CmImageQueueRandomAccess : public CmImageQueue
{
public:
    CmImageQueueRandomAccess(std::shared_ptr<ImVideoDataProvider> provider, const parameters_t& parameters,
                             uint32_t tag, std::shared_ptr<CmDigitalZoomController> zoom);

    using CmImageQueue::UpdateRenderingParameters;
    // As the base, and passes the new decoder settings and stream selection to the provider when
    // they changed; `forced` makes an adaptive selection again.
    virtual bool UpdateRenderingParameters(const parameters_t& parameters, bool forced);
    // Re-presents what the range (ms since 1970, either order) covered; called with the queue lock
    // held.
    virtual void Refresh(int64_t begin, int64_t end) = 0;

    // Drops the recorded data of the range, and the queued images when they may come from it.
    void ClearCache(int64_t begin, int64_t end);
    // The recorded picture at `time` at full size; empty when the provider has no data there or
    // the group gives no picture of that time.
    std::shared_ptr<NmMediaProcessing::CmDxSurface> GetSurfaceAt(const NmTimeStamp::CmTimeStamp& time);

protected:
    std::shared_ptr<ImVideoDataProvider> m_provider;
};
} // namespace NmToolkit
