#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"
#include "MediaProcessing/Video/HardwareInformation/DX11DeviceInfo.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/RendererToolkit.h"
#include "Toolkits/Renderer/DigitalZoomController.h"
#include "Toolkits/Renderer/DxSurfaceTransformer.h"
#include "Toolkits/Renderer/FlexibleClock.h"
#include "Toolkits/Renderer/ImageDetails.h"
#include "Toolkits/Renderer/ImageQueueObserver.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

namespace NmToolkit
{
// The pictures of one source renderer mode that wait to be drawn, in the order they are to be
// shown, and what the live, pause and playback queues share to make them: the rendering
// parameters, the display and snapshot transformers, the digital zoom, the copy to the display
// adapter and the decoder settings. The source renderer's thread decodes, appends and resets; the
// composite renderer's thread takes the image due (GetImage); the caller's thread asks for a
// full-size picture of what is shown (GetCurrentSurface). The image list is guarded by the
// re-entrant queue lock; observers are told outside it.
class CmImageQueue : public ImDigitalZoomObserver
{
public:
    using parameters_t = ImRendererToolkit::SmImageRenderingParameters;

    // Decoder state.
    static constexpr uint32_t NothingDecoded = 0;
    static constexpr uint32_t PictureDecoded = 1;
    static constexpr uint32_t DecodingFailed = 2;

    CmImageQueue(const parameters_t& parameters, uint32_t tag, std::shared_ptr<CmDigitalZoomController> zoom);
    CmImageQueue(const CmImageQueue&) = delete;
    CmImageQueue& operator=(const CmImageQueue&) = delete;
    virtual ~CmImageQueue();

    // The image due now, taken off the queue; false when none is.
    virtual bool GetImage(CmImageDetails& image) = 0;
    // Stores parameters that differ and passes them to both transformers; true when something
    // changed. Equal parameters clear the refresh flag.
    virtual bool UpdateRenderingParameters(const parameters_t& parameters);
    virtual void SetClock(std::shared_ptr<ImFlexibleClock> clock);
    virtual void GetCurrentSurface(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface) = 0;
    // Empties the queue, forgets the decoder state and lets the derived queue rebuild its decoder.
    virtual void Reset();
    virtual bool AllowsDecoderScaling() = 0;
    virtual bool IsLiveDecoding() = 0;

    // Registering one twice keeps one entry. Filled before the queue is used; read without lock.
    void AddObserver(ImImageQueueObserver* observer);
    void SetImageSynchronizationTag(uint32_t tag) { m_tag = tag; }
    void SetDigitalZoomController(std::shared_ptr<CmDigitalZoomController> zoom);

    // Scaling to the window, deinterlacing and privacy mask, or the digital zoom; the surface
    // may be replaced.
    void PrepareForDisplay(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface);
    // The picture on the display adapter: the surface itself, flushed, when it is there already,
    // else a copy through a pool on that adapter (BGRA surfaces only).
    std::shared_ptr<NmMediaProcessing::CmDxSurface> CopyToDevice(
        const std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface, bool anyFormat);
    // With the queue lock held: drops the due images before the latest due one, which stays at
    // the front. False when the front is not due. Forward: due at or before `time`; reverse:
    // due after it.
    bool DropDue(int64_t time, bool forward);
    // From the first (or second) image to the last, for playback at `speed` in either direction.
    NmTimeStamp::CmTimeSpan GetQueuedSpan(bool skipFirst, double speed);
    // +1 when the last image is later than the first, -1 otherwise, 0 below two images.
    int32_t GetQueueDirection();
    const NmMediaProcessing::SmVideoDecoderSettings& BuildDecoderSettings();
    static uint32_t MapDecoderKind(uint32_t decoderImplementation);
    // The decoder implementation a decoding mode of the rendering parameters asks for.
    static uint32_t ImplementationFor(uint32_t decodingMode);

    // The settings the snapshot decoders decode with: full size, live, with the default option.
    static NmMediaProcessing::SmVideoDecoderSettings SnapshotDecoderSettings();

protected:
    virtual void OnReset() = 0;

    // The snapshot transformer serves the caller's thread while the source renderer's thread
    // changes its settings, so both go through its own lock.
    void TransformSnapshot(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface, const ImPrivacyMaskProperty* mask);
    // A surface for a queue that has no picture to give.
    static std::shared_ptr<NmMediaProcessing::CmDxSurface> BlankSurface();

    void NotifyOverflow(uint32_t count);
    void NotifyUnderflow();
    void NotifySize(uint32_t size);
    void NotifyQueueState(bool zoomApplied);
    void NotifyFrameStatistics(bool keyFrame, uint32_t size, const NmTimeStamp::CmTimeStamp& time);
    void NotifyGpuInformation(const std::string& name, const std::string& pciLocation);

    std::shared_ptr<ImFlexibleClock> m_clock;
    parameters_t m_parameters;
    std::deque<CmImageDetails> m_images;
    NmThread::CmCriticalSection m_queueLock{"image queue"};
    std::set<ImImageQueueObserver*> m_observers;
    CmDxSurfaceTransformer m_displayTransformer;
    std::shared_ptr<CmDigitalZoomController> m_zoom;
    bool m_refresh = true;
    std::atomic<uint32_t> m_tag; // set on the source renderer's thread, read on the composite renderer's
    // Written on the source renderer's thread, read on the composite renderer's.
    std::atomic<uint32_t> m_decoderState{NothingDecoded};
    bool m_failureShown = false; // under the queue lock
    // The source renderer's decoding and display preparation and the caller's snapshot decode on
    // the same device, whose immediate context takes one thread at a time. The composite
    // renderer's thread never takes it, and the caller's takes no other queue lock inside it, so
    // the source renderer's thread may take it before or after the queue lock.
    NmThread::CmCriticalSection m_gpuLock{"image queue GPU work"};

private:
    NmThread::CmCriticalSection m_snapshotLock{"image queue snapshot"};
    CmDxSurfaceTransformer m_snapshotTransformer;
    std::shared_ptr<NmMediaProcessing::CmDxSurfaceFactory> m_copyFactory;
    std::shared_ptr<NmMediaProcessing::CmDxSurfacePool> m_copyPool;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_copyDevice;
    NmMediaProcessing::SmVideoDecoderSettings m_decoderSettings;
};
} // namespace NmToolkit
