#pragma once

#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"
#include "Toolkits/Renderer/ImageQueue.h"
#include "Toolkits/Renderer/SourceRendererMode.h"
#include "Toolkits/Renderer/VideoDataProvider.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace NmToolkit
{
// What the pause and playback modes share: a provider and decoder of their own over the source
// renderer's shared playback cache, and the queue of their kind built on it.
template <class Queue> class CmSourceRendererRecordedMode : public CmSourceRendererMode
{
public:
    // `extra`: what the queue takes after the zoom controller.
    template <class... Extra>
    CmSourceRendererRecordedMode(ImStateMachine* stateMachine, std::shared_ptr<ImPlaybackCache> cache,
                                 const parameters_t& parameters, uint32_t tag,
                                 std::shared_ptr<CmDigitalZoomController> zoom, Extra... extra)
        : CmSourceRendererMode(stateMachine, tag)
        , m_provider(std::make_shared<CmVideoDataProvider>(
              std::move(cache), CmImageQueue::ImplementationFor(parameters.decodingMode), parameters.decoderOption))
        , m_queue(m_provider, parameters, tag, std::move(zoom), extra...)
    {
        if (auto* observer = dynamic_cast<ImImageQueueObserver*>(stateMachine))
            m_queue.AddObserver(observer);
    }

    // The moves and playback commands go to the queue directly.
    Queue& GetQueue() { return m_queue; }

    void UpdateRenderingParameters(const parameters_t& parameters) override
    {
        m_queue.UpdateRenderingParameters(parameters, false);
    }
    void ApplyImageSynchronizationTag() override { m_queue.SetImageSynchronizationTag(m_tag); }
    void SetDigitalZoomController(std::shared_ptr<CmDigitalZoomController> zoom) override
    {
        m_queue.SetDigitalZoomController(std::move(zoom));
    }
    void GetCurrentSurface(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface) override
    {
        m_queue.GetCurrentSurface(surface);
    }
    void ClearCache(int64_t begin, int64_t end) override { m_queue.ClearCache(begin, end); }
    void ResetDecoder() override { m_queue.Reset(); }

protected:
    std::shared_ptr<CmVideoDataProvider> m_provider;
    Queue m_queue;
};
} // namespace NmToolkit
