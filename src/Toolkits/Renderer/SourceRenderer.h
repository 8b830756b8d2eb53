#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "Primitives/Thread/Thread.h"
#include "Toolkits/Framework/Core/RendererToolkit.h"
#include "Toolkits/Renderer/DiagnosticsLogger.h"
#include "Toolkits/Renderer/ImageDetails.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmToolkit
{
// One camera of the renderer: a thread of its own that connects, steps its mode and runs the
// commands the caller queues. The queuing operations return once the command is queued. The
// composite renderer's thread calls GetImage, IsLive, the diagnostics and OnGraphicsReset.
class ImSourceRenderer : public NmThread::CmThread
{
public:
    ~ImSourceRenderer() override = default;

    virtual void UpdateSourceConfigurationList(const configuration_list_t& settings) = 0;
    virtual void UpdateSourceConfiguration(const std::string& name, const std::string& value) = 0;
    virtual void UpdateSourceRenderingParameters(const ImRendererToolkit::ImRenderingParameters* parameters) = 0;
    virtual void SetImageSynchronizationTag(uint32_t tag) = 0;
    virtual void ConnectSource() = 0;
    virtual void DisconnectSource() = 0;
    virtual void Stop() = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrevious() = 0;
    virtual void MoveNextSequence() = 0;
    virtual void MovePreviousSequence() = 0;
    virtual void MoveTo(int64_t time) = 0;
    virtual void DoPlayback(int64_t startTime, double speed) = 0;
    virtual void DoLive(uint32_t liveFrameRate) = 0;
    virtual bool IsLive() = 0;
    virtual void SetOutOfBandHandler(ImRendererToolkit::ImOutOfBandHandler* handler) = 0;
    virtual void SetSourceStateHandler(ImRendererToolkit::ImSourceStateHandler* handler) = 0;
    // The image due now; false when there is none.
    virtual bool GetImage(CmImageDetails& image) = 0;
    virtual void ClearCache(int64_t begin, int64_t end) = 0;
    virtual CmDiagnosticsLogger* GetDiagnosticsLogger() = 0;
    virtual void ResetDiagnostics() = 0;
    virtual std::shared_ptr<CmDigitalZoomController> EnableDigitalZoom(const std::string& lensConfiguration) = 0;
    virtual bool HasDigitalZoom() = 0;
    virtual std::shared_ptr<NmMediaProcessing::CmDxSurface> GetCurrentSurface() = 0;
    // After the composite renderer made its graphics anew: the source resets its decoder.
    virtual void OnGraphicsReset() = 0;
};
} // namespace NmToolkit
