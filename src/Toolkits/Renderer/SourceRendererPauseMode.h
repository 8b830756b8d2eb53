#pragma once

#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"
#include "Toolkits/Renderer/ImageQueuePause.h"
#include "Toolkits/Renderer/SourceRendererMode.h"
#include "Toolkits/Renderer/VideoDataProvider.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// A still picture of the recording, moved by the move commands through its queue. A provider
// and decoder of its own read the source renderer's shared playback cache.
class CmSourceRendererPauseMode final : public CmSourceRendererMode
{
public:
    // `cameFromLive`: a blank stands in until the first recorded picture is decoded.
    CmSourceRendererPauseMode(ImStateMachine* stateMachine, std::shared_ptr<ImPlaybackCache> cache,
                              const NmTimeStamp::CmTimeStamp& position, const parameters_t& parameters, uint32_t tag,
                              std::shared_ptr<CmDigitalZoomController> zoom, bool cameFromLive);

    // The moves go to the queue directly.
    CmImageQueuePause& Queue() { return m_queue; }

    bool GetImage(CmImageDetails& image) override { return m_queue.GetImage(image); }
    void UpdateRenderingParameters(const parameters_t& parameters) override
    {
        m_queue.UpdateRenderingParameters(parameters, false);
    }
    void ApplyImageSynchronizationTag() override { m_queue.SetImageSynchronizationTag(m_tag); }
    void SetDigitalZoomController(std::shared_ptr<CmDigitalZoomController> zoom) override
    {
        m_queue.SetDigitalZoomController(std::move(zoom));
    }
    uint64_t Step() override;
    void GetCurrentSurface(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface) override
    {
        m_queue.GetCurrentSurface(surface);
    }
    void ClearCache(int64_t begin, int64_t end) override { m_queue.ClearCache(begin, end); }
    void ResetDecoder() override { m_queue.Reset(); }

private:
    std::shared_ptr<CmVideoDataProvider> m_provider;
    CmImageQueuePause m_queue;
};
} // namespace NmToolkit
