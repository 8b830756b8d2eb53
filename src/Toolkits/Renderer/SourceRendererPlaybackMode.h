#pragma once

#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"
#include "Toolkits/Renderer/ImageQueuePlayback.h"
#include "Toolkits/Renderer/SourceRendererMode.h"
#include "Toolkits/Renderer/VideoDataProvider.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// The recording played at a speed, in either direction, through a provider and decoder of its
// own over the source renderer's shared playback cache. A break stops the playback where it is;
// other toolkit errors count as a lost connection.
class CmSourceRendererPlaybackMode final : public CmSourceRendererMode
{
public:
    CmSourceRendererPlaybackMode(ImStateMachine* stateMachine, std::shared_ptr<ImPlaybackCache> cache,
                                 const parameters_t& parameters, uint32_t tag,
                                 std::shared_ptr<CmDigitalZoomController> zoom);

    // From `start` (ms since 1970) at `speed`; `delay` is the command's age in ms.
    void DoPlayback(int64_t start, double speed, int64_t delay);
    NmTimeStamp::CmTimeStamp GetPosition() { return m_queue.GetPosition(); }

    bool GetImage(CmImageDetails& image) override;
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
    CmImageQueuePlayback m_queue;
};
} // namespace NmToolkit
