#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "Toolkits/Framework/Core/RendererToolkit.h"
#include "Toolkits/Renderer/DigitalZoomController.h"
#include "Toolkits/Renderer/ImageDetails.h"
#include "Toolkits/Renderer/StateMachine.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// What a connected source renderer shows: live, paused or played back. The mode owns the image
// queue of its kind and is the only place that touches the inner toolkit's live or playback
// faces. Step runs on the source renderer's thread and returns how long the thread then waits
// for commands, in ms; GetImage runs on the composite renderer's thread and GetCurrentSurface on
// the caller's; the rest on the source renderer's.
class CmSourceRendererMode
{
public:
    using parameters_t = ImRendererToolkit::SmImageRenderingParameters;

    CmSourceRendererMode(ImStateMachine* stateMachine, uint32_t tag)
        : m_stateMachine(stateMachine)
        , m_tag(tag)
    {
    }
    CmSourceRendererMode(const CmSourceRendererMode&) = delete;
    CmSourceRendererMode& operator=(const CmSourceRendererMode&) = delete;
    virtual ~CmSourceRendererMode() = default;

    virtual bool GetImage(CmImageDetails& image) = 0;
    virtual void UpdateRenderingParameters(const parameters_t& parameters) = 0;
    virtual void ApplyImageSynchronizationTag() = 0;
    virtual void SetDigitalZoomController(std::shared_ptr<CmDigitalZoomController> zoom) = 0;
    virtual uint64_t Step() = 0;
    virtual void GetCurrentSurface(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface) = 0;
    // Ms since 1970, either order.
    virtual void ClearCache(int64_t begin, int64_t end) = 0;
    virtual void ResetDecoder() = 0;

    void SetImageSynchronizationTag(uint32_t tag)
    {
        m_tag = tag;
        ApplyImageSynchronizationTag();
    }

protected:
    ImStateMachine* m_stateMachine;
    uint32_t m_tag;
};
} // namespace NmToolkit
