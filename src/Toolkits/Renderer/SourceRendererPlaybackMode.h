#pragma once

#include "Toolkits/Renderer/ImageQueuePlayback.h"
#include "Toolkits/Renderer/SourceRendererRecordedMode.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// The recording played at a speed, in either direction. A break stops the playback where it
// is; other toolkit errors count as a lost connection.
class CmSourceRendererPlaybackMode final : public CmSourceRendererRecordedMode<CmImageQueuePlayback>
{
public:
    CmSourceRendererPlaybackMode(ImStateMachine* stateMachine, std::shared_ptr<ImPlaybackCache> cache,
                                 const parameters_t& parameters, uint32_t tag,
                                 std::shared_ptr<CmDigitalZoomController> zoom);

    // From `start` (ms since 1970) at `speed`; `delay` is the command's age in ms.
    void DoPlayback(int64_t start, double speed, int64_t delay);
    NmTimeStamp::CmTimeStamp GetPosition() { return m_queue.GetPosition(); }

    bool GetImage(CmImageDetails& image) override;
    uint64_t Step() override;
};
} // namespace NmToolkit
