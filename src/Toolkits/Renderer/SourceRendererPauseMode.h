#pragma once

#include "Toolkits/Renderer/ImageQueuePause.h"
#include "Toolkits/Renderer/SourceRendererRecordedMode.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// A still picture of the recording, moved by the move commands through its queue.
class CmSourceRendererPauseMode final : public CmSourceRendererRecordedMode<CmImageQueuePause>
{
public:
    // `cameFromLive`: a blank stands in until the first recorded picture is decoded.
    CmSourceRendererPauseMode(ImStateMachine* stateMachine, std::shared_ptr<ImPlaybackCache> cache,
                              const NmTimeStamp::CmTimeStamp& position, const parameters_t& parameters, uint32_t tag,
                              std::shared_ptr<CmDigitalZoomController> zoom, bool cameFromLive);

    bool GetImage(CmImageDetails& image) override { return m_queue.GetImage(image); }
    uint64_t Step() override;
};
} // namespace NmToolkit
