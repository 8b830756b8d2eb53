#pragma once

#include "MediaProcessing/Video/DecoderFrontEnd/SequentialVideoDecoder.h"
#include "MediaProcessing/Video/GenericVideo/DecoderConsumer.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Renderer/AutoBufferClockController.h"
#include "Toolkits/Renderer/GOPBuffer.h"
#include "Toolkits/Renderer/ImageQueue.h"

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace NmToolkit
{
// The live mode's queue: decodes each coded frame as it arrives on the source renderer's thread,
// paces the pictures by a clock that follows their arrival latency, prepares and copies them on
// the GPU in two stages of at most 4 pictures each without waiting for the GPU, and keeps at most
// the buffer length plus a quarter of video for the composite renderer. The composite renderer's
// thread never touches the decoder: what it reports of the decoder is recorded when the pictures
// are queued.
class CmImageQueueLive : public CmImageQueue, public NmMediaProcessing::ImSurfaceConsumer
{
public:
    static constexpr size_t StageLimit = 4;
    static constexpr int32_t EveryFrame = -1;

    // `frameRate`: pictures a second at most; 0 stops live display, EveryFrame shows all.
    CmImageQueueLive(const parameters_t& parameters, uint32_t tag, std::shared_ptr<CmDigitalZoomController> zoom,
                     int32_t frameRate);
    ~CmImageQueueLive() override;

    void SetFrameRate(int32_t rate);
    // The privacy mask of `data` for the pictures from now on; a mask of the same identifier is
    // kept.
    void UpdatePrivacyMask(const ImData& data);
    // Decodes the frame, which the queue takes over.
    void AddLiveData(std::unique_ptr<ImData> data);
    // Moves the pictures whose GPU work has finished on to the next stage.
    void Pump();
    std::shared_ptr<ImPrivacyMaskProperty> GetPrivacyMask();

    // Key-frame flag and sequence begin of a single video stream packet; false, with `sequenceBegin`
    // left as it was, for anything else.
    static bool GetFrameInfo(const ImData& data, NmTimeStamp::CmTimeStamp& sequenceBegin);

    bool GetImage(CmImageDetails& image) override;
    bool UpdateRenderingParameters(const parameters_t& parameters) override;
    void SetClock(std::shared_ptr<ImFlexibleClock> clock) override;
    void GetCurrentSurface(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface) override;
    bool AllowsDecoderScaling() override { return true; }
    bool IsLiveDecoding() override { return true; }
    void OnDigitalZoomChanged() override {}

    void OnDecodingFailed() override;
    void OnSurface(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface) override;

    // The groups the GOP buffer holds.
    size_t BufferedGroups() const { return m_gopBuffer.GroupCount(); }

protected:
    void OnReset() override;

private:
    void Decode(const ImData& data);
    void Enqueue(std::shared_ptr<NmMediaProcessing::CmDxSurface> surface);

    NmTimeStamp::CmTimeSpan m_minimumInterval;
    std::unique_ptr<NmMediaProcessing::CmSequentialVideoDecoder> m_decoder;
    CmGOPBuffer m_gopBuffer;
    NmThread::CmCriticalSection m_maskLock{"live privacy mask"};
    CmAutoBufferClockController m_controller;
    std::shared_ptr<ImPrivacyMaskProperty> m_privacyMask;
    int32_t m_frameRate = EveryFrame;
    bool m_firstPictureDecoded = false;
    bool m_imageQueued = false; // under the queue lock
    std::atomic<bool> m_resetRequested{false};
    std::optional<CmImageDetails> m_lastShown; // under the queue lock
    std::deque<std::shared_ptr<NmMediaProcessing::CmDxSurface>> m_transformStage;
    std::deque<std::shared_ptr<NmMediaProcessing::CmDxSurface>> m_copyStage;
    // The decoder as the composite renderer reports it, recorded on the source renderer's thread.
    std::atomic<uint32_t> m_codec{0};
    std::string m_adapterName; // under the queue lock
    std::string m_adapterLocation;
};
} // namespace NmToolkit
