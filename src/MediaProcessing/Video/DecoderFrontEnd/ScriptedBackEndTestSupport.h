#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"

#include <deque>
#include <functional>
#include <memory>

// A back end for the stream decoder seam (VideoLoadBalancer/StreamDecoderSeam.h) whose every call
// a test scripts.
namespace NmFrontEndTest
{
// What the scripted back end does on a call; `call` counts the earlier calls of the same kind
// (with data, or draining) over every back end of the script.
struct SmStep
{
    bool produce = true; // the oldest frame held comes out
    bool callAgain = false;
    bool fail = false;
    int64_t shift = 0; // milliseconds added to the picture's time
};
using Script = std::function<SmStep(uint32_t call, bool draining)>;

struct SmCalls
{
    uint32_t data = 0;
    uint32_t drains = 0;
};

// A back end that holds every frame it is given and lets them out as its script says, as small
// surfaces with their frame's id and time.
class CmScriptedBackEnd : public NmMediaProcessing::ImVideoDecoder
{
public:
    CmScriptedBackEnd(Script script, std::shared_ptr<SmCalls> calls,
                      std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device)
        : m_script(std::move(script))
        , m_calls(std::move(calls))
        , m_device(std::move(device))
    {
    }

    bool Decode(const uint8_t* data, uint64_t, NmMediaProcessing::SmFrameInfo frame,
                std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface,
                NmMediaProcessing::SmVideoDecodingResult& result) override
    {
        result.Reset();
        result.m_decoderImplementation = 7;
        const bool draining = data == nullptr;
        const SmStep step = m_script(draining ? m_calls->drains++ : m_calls->data++, draining);
        if (step.fail)
            return false;
        if (!draining)
            m_held.push_back(frame);
        if (step.produce && !m_held.empty())
            Output(surface, result, step.shift);
        // The stream hands the call-again back to its caller only when the input is kept.
        result.m_callAgain = result.m_inputNotConsumed = step.callAgain;
        return true;
    }
    bool Decode(const uint8_t*, uint64_t, NmMediaProcessing::SmFrameInfo, NmMediaProcessing::CmImage&,
                NmMediaProcessing::SmVideoDecodingResult&) override
    {
        return false;
    }
    void Reset() override { m_held.clear(); }
    const NmMediaProcessing::SmVideoDecoderSettings& GetSettings() override { return m_settings; }
    void SetSettings(const NmMediaProcessing::SmVideoDecoderSettings& settings) override { m_settings = settings; }
    bool IsNvidiaDecoder() override { return false; }
    bool CanDecodeToImage() override { return true; }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp&) override {}

    NmMediaProcessing::SmVideoDecoderSettings m_settings;

private:
    void Output(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface,
                NmMediaProcessing::SmVideoDecodingResult& result, int64_t shift = 0)
    {
        surface = NmMediaProcessing::NmDxSurfaceTest::Surface(16, 16, DXGI_FORMAT_NV12, m_device, 0);
        surface->SetFrameId(m_held.front().m_frameId);
        surface->SetTimeStamp(NmTimeStamp::CmTimeStamp(m_held.front().m_timeStamp.GetMilliseconds() + shift));
        result.m_frameId = m_held.front().m_frameId;
        result.m_pictureProduced = true;
        m_held.pop_front();
    }

    const Script m_script;
    const std::shared_ptr<SmCalls> m_calls;
    const std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device;
    std::deque<NmMediaProcessing::SmFrameInfo> m_held;
};

} // namespace NmFrontEndTest
