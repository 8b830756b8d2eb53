#pragma once

#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/StreamSelection.h"
#include "Toolkits/Renderer/ImageQueueLive.h"
#include "Toolkits/Renderer/SourceRendererMode.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// Live display: reads the live stream, counts the frames the sequence numbers say were lost and
// hands each frame to the live queue. Ten seconds without live data count as a lost connection.
class CmSourceRendererLiveMode final : public CmSourceRendererMode
{
public:
    static constexpr uint32_t EveryFrame = 0xFFFFFFFF;
    static constexpr uint32_t TimeOutLimit = 100;
    static constexpr int64_t ReadTimeOut = 100; // ms

    // `live` is not owned and may be null for a source without a live face. The live stream
    // starts at once.
    CmSourceRendererLiveMode(ImStateMachine* stateMachine, ImLiveSourceToolkit* live, const parameters_t& parameters,
                             uint32_t tag, std::shared_ptr<CmDigitalZoomController> zoom);
    ~CmSourceRendererLiveMode() override;

    // 0 stops the live stream; EveryFrame shows all frames; others limit the frames a second.
    void SetLiveFrameRate(uint32_t rate);

    bool GetImage(CmImageDetails& image) override { return m_queue.GetImage(image); }
    void UpdateRenderingParameters(const parameters_t& parameters) override;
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
    void ClearCache(int64_t, int64_t) override {}
    void ResetDecoder() override { m_queue.Reset(); }

    // The 16-bit sequence number of a single video stream packet, -1 for anything else.
    static int32_t SequenceNumber(const ImData& data);
    // How many sequence numbers lie between `last` and `next`, the numbers wrapping after 65535.
    static uint32_t LostBetween(int32_t last, int32_t next);

private:
    void Stopped();

    ImLiveSourceToolkit* m_live;
    CmImageQueueLive m_queue;
    bool m_started = false;
    int32_t m_lastSequenceNumber = -1;
    uint32_t m_timeOuts = 0;
    std::shared_ptr<ImStreamSelection> m_selection;
};
} // namespace NmToolkit
