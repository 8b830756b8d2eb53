#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/Thread.h"
#include "Toolkits/Framework/Core/RendererToolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"
#include "Toolkits/Renderer/CommandBuffer.h"
#include "Toolkits/Renderer/DiagnosticsLogger.h"
#include "Toolkits/Renderer/ImageDetails.h"
#include "Toolkits/Renderer/ImageQueueObserver.h"
#include "Toolkits/Renderer/SourceRendererState.h"
#include "Toolkits/Renderer/StateMachine.h"

#include <atomic>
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
    // Shared with the toolkit: a handler the caller replaces lives on while a source may call it.
    virtual void SetOutOfBandHandler(std::shared_ptr<ImRendererToolkit::ImOutOfBandHandler> handler) = 0;
    virtual void SetSourceStateHandler(std::shared_ptr<ImRendererToolkit::ImSourceStateHandler> handler) = 0;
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

// The source renderer: builds the inner source toolkit from its configuration through the
// library's own factory, wraps it in a playback cache and runs the connection states, the
// commands and the current mode on its own thread.
class CmSourceRenderer final : public ImSourceRenderer,
                               public ImStateMachine,
                               public ImCommandBufferClient,
                               public ImImageQueueObserver
{
public:
    using parameters_t = ImRendererToolkit::SmImageRenderingParameters;

    static constexpr uint32_t NoLiveFace = 1;
    static constexpr uint32_t Unauthorized = 4;
    static constexpr uint32_t ZoomNotApplied = 32;
    static constexpr uint32_t VideoErrorLimit = 30;
    static constexpr uint32_t VideoErrorPause = 1000; // ms
    static constexpr uint32_t ErrorPause = 10;        // ms

    // Parameters of another type: CmInvalidArgumentError<0>; the inner toolkit's and the
    // cache's errors pass. The thread runs when the constructor returns.
    CmSourceRenderer(uint32_t id, const std::string& configuration,
                     const ImRendererToolkit::ImRenderingParameters* parameters);
    // Stops and joins the thread whatever it waits for, then deletes the inner toolkit.
    ~CmSourceRenderer() override;

    void UpdateSourceConfigurationList(const configuration_list_t& settings) override;
    void UpdateSourceConfiguration(const std::string& name, const std::string& value) override;
    void UpdateSourceRenderingParameters(const ImRendererToolkit::ImRenderingParameters* parameters) override;
    void SetImageSynchronizationTag(uint32_t tag) override;
    void ConnectSource() override;
    void DisconnectSource() override;
    void Stop() override;
    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    void MovePrevious() override;
    void MoveNextSequence() override;
    void MovePreviousSequence() override;
    void MoveTo(int64_t time) override;
    void DoPlayback(int64_t startTime, double speed) override;
    void DoLive(uint32_t liveFrameRate) override;
    bool IsLive() override { return m_innerUse == LiveUse; }
    void SetOutOfBandHandler(std::shared_ptr<ImRendererToolkit::ImOutOfBandHandler> handler) override;
    void SetSourceStateHandler(std::shared_ptr<ImRendererToolkit::ImSourceStateHandler> handler) override;
    bool GetImage(CmImageDetails& image) override;
    void ClearCache(int64_t begin, int64_t end) override;
    CmDiagnosticsLogger* GetDiagnosticsLogger() override { return &m_logger; }
    void ResetDiagnostics() override { m_logger.ResetMeasurements(); }
    // The mode receives the controller on the source renderer's thread at its next step.
    std::shared_ptr<CmDigitalZoomController> EnableDigitalZoom(const std::string& lensConfiguration) override;
    bool HasDigitalZoom() override;
    std::shared_ptr<NmMediaProcessing::CmDxSurface> GetCurrentSurface() override;
    void OnGraphicsReset() override;

    uint32_t GetStateNumber();
    uint32_t GetStatusFlags() const { return m_flags; }

    // ImStateMachine
    void OnOutOfBandData(ImData* data) override;
    void OnConnectionLost() override { ChangeState(CmSourceRendererState::ConnectionLost); }
    void OnConnected() override { ChangeState(CmSourceRendererState::Connected); }
    void OnConnectionFailed() override { ChangeState(CmSourceRendererState::ConnectionFailed); }
    void OnReconnect() override { ChangeState(CmSourceRendererState::Reconnecting); }
    void SetAuthorized(bool authorized) override;
    void AddLostFrames(uint32_t count) override { m_logger.IncreaseValue("Lost frames", count); }

    // ImCommandBufferClient
    void HandleUpdateSourceConfigurationList(const configuration_list_t& settings) override;
    void HandleUpdateSourceConfiguration(const std::string& name, const std::string& value) override;
    void HandleUpdateSourceRenderingParameters(const parameters_t& parameters) override;
    void HandleConnectSource() override { ChangeState(CmSourceRendererState::Connecting); }
    void HandleDisconnectSource() override;
    void HandleSetImageSynchronizationTag(uint32_t tag) override;
    void HandleClearCache(int64_t begin, int64_t end) override;
    void HandleResetDecoder() override;
    std::shared_ptr<CmSourceRendererPauseMode> GetPauseMode() override;
    std::shared_ptr<CmSourceRendererLiveMode> GetLiveMode() override;
    std::shared_ptr<CmSourceRendererPlaybackMode> GetPlaybackMode() override;

    // ImImageQueueObserver
    void OnRenderQueueOverflow(uint32_t count) override;
    void OnRenderQueueUnderflow() override;
    void OnRenderQueueSize(uint32_t size) override;
    void ReportQueueState(bool zoomApplied) override;
    void OnFrameStatistics(bool keyFrame, uint32_t size, const NmTimeStamp::CmTimeStamp& time) override;
    void OnGpuInformation(const std::string& name, const std::string& pciLocation) override;

protected:
    bool ThreadFunction(uint64_t argument) override;

private:
    enum EmInnerUse : uint32_t
    {
        NoUse = 0,
        LiveUse = 1,
        OtherUse = 2,
    };

    void InitializeSourceToolkits(const std::string& configuration);
    void Step();
    void ChangeState(uint32_t number);
    std::shared_ptr<CmSourceRendererState> CurrentState();
    std::shared_ptr<CmSourceRendererConnectedState> ConnectedState();
    std::shared_ptr<CmSourceRendererMode> CurrentMode();
    std::shared_ptr<CmDigitalZoomController> Zoom();
    std::shared_ptr<ImRendererToolkit::ImSourceStateHandler> StateHandler();
    void Report(uint32_t state);
    // Breaks a blocking read or move of the inner toolkit when the use changes.
    void SwitchInnerUse(uint32_t use);
    void Queue(std::shared_ptr<CmCmdBase> command) { m_commands.Push(std::move(command)); }

    CmCommandBuffer m_commands;
    parameters_t m_parameters;
    NmThread::CmCriticalSection m_stateLock{"source renderer state"};
    std::atomic<bool> m_blankDelivered{false};
    std::shared_ptr<CmSourceRendererState> m_state;
    std::shared_ptr<CmDigitalZoomController> m_zoom; // under the state lock
    std::atomic<bool> m_zoomPending{false};
    const uint32_t m_id;
    std::atomic<uint32_t> m_flags{0};
    std::atomic<bool> m_reportPending{false};
    std::unique_ptr<CmToolkitFactory> m_factory;
    ImToolkit* m_inner = nullptr;
    std::shared_ptr<CmPlaybackCache> m_cache;
    ImSourceToolkit* m_source = nullptr;
    ImLiveSourceToolkit* m_live = nullptr;
    NmThread::CmCriticalSection m_handlerLock{"source renderer handlers"};
    std::shared_ptr<ImRendererToolkit::ImSourceStateHandler> m_stateHandler;
    std::shared_ptr<ImRendererToolkit::ImOutOfBandHandler> m_outOfBandHandler;
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_tag{0};
    uint32_t m_videoErrors = 0;
    CmDiagnosticsLogger m_logger;
    std::atomic<uint32_t> m_innerUse{NoUse};
};

// Makes the source renderers of a renderer toolkit; tests hand the toolkit their own.
class ImSourceRendererFactory
{
public:
    virtual ~ImSourceRendererFactory() = default;
    virtual std::shared_ptr<ImSourceRenderer> Create(int32_t id, const std::string& configuration,
                                                     const ImRendererToolkit::ImRenderingParameters* parameters) = 0;
};

class CmSourceRendererFactory final : public ImSourceRendererFactory
{
public:
    std::shared_ptr<ImSourceRenderer> Create(int32_t id, const std::string& configuration,
                                             const ImRendererToolkit::ImRenderingParameters* parameters) override
    {
        return std::make_shared<CmSourceRenderer>(static_cast<uint32_t>(id), configuration, parameters);
    }
};
} // namespace NmToolkit
