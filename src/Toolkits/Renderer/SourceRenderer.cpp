/*
 * Runs one video source on a thread of its own. Most public operations only queue a command;
 * ThreadFunction repeats Step, which steps the current connection state, sends a pending report
 * and then executes at most one command, and the commands come back through the Handle methods and
 * the mode getters. ChangeState replaces the state object under m_stateLock, which also guards the
 * zoom controller, while m_handlerLock guards the two handlers. Requests that change the kind of
 * use first break a blocking call in the inner toolkit, so that the thread gets to their command.
 * GetImage and GetCurrentSurface bypass the queue and ask the connected state directly.
 */
#include "Toolkits/Renderer/SourceRenderer.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Platform/Clock/Clock.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Renderer/SourceRendererLiveMode.h"
#include "Toolkits/Renderer/SourceRendererPauseMode.h"
#include "Toolkits/Renderer/SourceRendererPlaybackMode.h"

#include <algorithm>

namespace NmToolkit
{
namespace
{
using parameters_t = ImRendererToolkit::SmImageRenderingParameters;

const parameters_t& CheckedParameters(const ImRendererToolkit::ImRenderingParameters* parameters)
{
    // The cast gives null for a null pointer as well as for another type, so the one test below
    // rejects both.
    const auto* image = dynamic_cast<const parameters_t*>(parameters);
    if (image == nullptr)
        throw CmInvalidArgumentError<0>("pRenderingParameters", "Must be of type SmImageRenderingParameters *");
    return *image;
}
} // namespace

CmSourceRenderer::CmSourceRenderer(uint32_t id, const std::string& configuration,
                                   const ImRendererToolkit::ImRenderingParameters* parameters)
    : m_parameters(CheckedParameters(parameters))
    , m_state(std::make_shared<CmSourceRendererDisconnectedState>(this))
    , m_id(id)
{
    InitializeSourceToolkits(configuration);
    // The thread starts last because ThreadFunction uses the source, the cache and the state from
    // its first step on.
    Run(0);
}

CmSourceRenderer::~CmSourceRenderer()
{
    // The flag must be set before the wake-up: a thread woken first could find m_stop still false
    // and go back to waiting.
    m_stop = true;
    m_commands.Wake();
    // An exception leaving a destructor ends the program, so errors are swallowed here. Two
    // separate blocks make sure that a failed Join does not skip the disconnect.
    try
    {
        Join();
    }
    catch (...)
    {
    }
    try
    {
        // Does nothing if the thread already disconnected on its way out, because the state is
        // then Disconnected.
        HandleDisconnectSource();
    }
    catch (...)
    {
    }
    {
        NmThread::CmCriticalSectionScope scope(m_stateLock, true);
        m_state.reset();
    }
    // The order of release matters: the states hold plain pointers to the cache, and the cache
    // works on the inner toolkit. So the state goes first, then the cache, then the toolkit, which
    // the factory that created it has to delete.
    m_cache.reset();
    if (m_factory && m_inner != nullptr)
        m_factory->DeleteToolkit(m_inner);
}

void CmSourceRenderer::InitializeSourceToolkits(const std::string& configuration)
{
    m_factory = std::make_unique<CmToolkitFactory>();
    m_inner = m_factory->CreateToolkit(configuration);
    try
    {
        // The question goes to the inner toolkit, because the cache converts to the live interface
        // whatever it wraps. Without live support m_live stays null and the NoLiveFace flag tells
        // the state handler.
        const bool hasLive = dynamic_cast<ImLiveSourceToolkit*>(m_inner) != nullptr;
        m_cache = std::make_shared<CmPlaybackCache>(dynamic_cast<ImSourceToolkit*>(m_inner));
        m_source = m_cache.get();
        m_live = hasLive ? m_cache.get() : nullptr;
        if (!hasLive)
            m_flags |= NoLiveFace;
    }
    catch (...)
    {
        // This runs inside the constructor, and a constructor that throws gets no destructor call,
        // so the toolkit has to be deleted here. If CreateToolkit itself throws, there is nothing
        // to delete yet, which is why it stands outside the try block.
        m_factory->DeleteToolkit(m_inner);
        m_inner = nullptr;
        throw;
    }
}

bool CmSourceRenderer::ThreadFunction(uint64_t)
{
    for (;;)
    {
        // The flag is checked between steps only, so a running step completes before the source is
        // disconnected and the thread ends.
        if (m_stop)
        {
            HandleDisconnectSource();
            return true;
        }
        try
        {
            Step();
        }
        catch (const std::exception&)
        {
            // The short pause keeps a step that fails each time from spinning the processor.
            NmPlatform::CmClock::Sleep(ErrorPause);
            ChangeState(CmSourceRendererState::ConnectionLost);
        }
    }
}

void CmSourceRenderer::Step()
{
    // The flag is cleared before the controller is read, so one enabled in between raises it again
    // and is handed over in the next step.
    if (m_zoomPending.exchange(false))
    {
        // Handed over here, so the queues never swap their controller under a running step.
        if (const auto mode = CurrentMode())
            mode->SetDigitalZoomController(Zoom());
    }
    // This wait applies when the state is not stepped at all, so that the loop does not run hot.
    int64_t wait = 10;
    // The local shared pointer keeps the state alive while it runs. Its own Step may lead to
    // ChangeState, for example through OnConnected, and the old object is then destroyed only
    // after this block lets go of it.
    if (const auto state = CurrentState())
    {
        const bool connected = state->GetNumber() == CmSourceRendererState::Connected;
        // A connected source with a window of zero width or height is not stepped, though commands
        // still run, so new parameters can bring it back. The other states are stepped whatever
        // the window, since connecting needs none.
        if (!connected || (m_parameters.windowWidth != 0 && m_parameters.windowHeight != 0))
        {
            try
            {
                wait = state->Step();
                m_videoErrors = 0;
            }
            catch (const NmMediaProcessing::CmVideoProcessingError&)
            {
                // m_videoErrors counts failures in a row, as a successful step sets it to zero.
                // With a limit of 30, errors 1 to 31 each pause and reset the decoder; the 32nd
                // finds the count at 31, is thrown on to ThreadFunction and leads to
                // ConnectionLost. Outside the connected state the first error is thrown on.
                if (!connected || m_videoErrors > VideoErrorLimit)
                {
                    m_videoErrors = 0;
                    throw;
                }
                ++m_videoErrors;
                NmPlatform::CmClock::Sleep(VideoErrorPause);
                if (const auto mode = CurrentMode())
                    mode->ResetDecoder();
                wait = 0;
            }
        }
    }
    if (const auto zoom = Zoom())
        zoom->NotifyObservers();
    // ReportQueueState only raises this flag, so the handler is called from this thread. Clearing
    // it before the report means a change made during the report causes another one.
    if (m_reportPending.exchange(false))
        Report(GetStateNumber());
    // At most one command runs per step, so state steps and commands alternate even when many
    // commands are queued.
    m_commands.Wait(wait);
    m_commands.ExecuteNext();
}

void CmSourceRenderer::ChangeState(uint32_t number)
{
    // The old state is moved out and destroyed without the lock, because ending its mode may call
    // into the source and other threads need the lock for images. Until the new state is stored
    // m_state is null, which readers treat as not connected.
    std::shared_ptr<CmSourceRendererState> previous;
    {
        NmThread::CmCriticalSectionScope scope(m_stateLock, true);
        previous = std::move(m_state);
    }
    // Leaving the connected state ends its mode here, outside the lock.
    previous.reset();
    bool connected = false;
    {
        NmThread::CmCriticalSectionScope scope(m_stateLock, true);
        // Another ChangeState may have stored its state while the lock was free; that one is then
        // kept.
        if (!m_state)
        {
            switch (number)
            {
            case CmSourceRendererState::Disconnected:
                // Clearing the flag lets GetImage hand out one new blank. The connecting and
                // reconnecting cases leave it alone, so repeated attempts do not blank the window
                // again.
                m_blankDelivered = false;
                m_state = std::make_shared<CmSourceRendererDisconnectedState>(this);
                break;
            case CmSourceRendererState::Connecting:
                m_state = std::make_shared<CmSourceRendererConnectingState>(this, m_source);
                break;
            case CmSourceRendererState::Connected:
                m_state = std::make_shared<CmSourceRendererConnectedState>(this, m_live, m_cache, m_parameters,
                                                                           m_tag.load(), m_zoom);
                connected = true;
                break;
            case CmSourceRendererState::ConnectionFailed:
                m_blankDelivered = false;
                m_state = std::make_shared<CmSourceRendererConnectionFailedState>(this, m_source);
                break;
            case CmSourceRendererState::ConnectionLost:
                m_blankDelivered = false;
                m_state = std::make_shared<CmSourceRendererConnectionLostState>(this, m_source);
                break;
            case CmSourceRendererState::Reconnecting:
                m_state = std::make_shared<CmSourceRendererReconnectingState>(this, m_source);
                break;
            // The old state is already gone here, so m_state stays null after this error.
            default: throw NmError::CmError(QM_LOCATION, "Unrecognized state requested");
            }
        }
    }
    // The last mode request made before the connection takes effect now.
    if (connected)
        m_commands.ReplayHeldCommand();
    if (!m_stop)
        Report(number);
}

void CmSourceRenderer::Report(uint32_t state)
{
    // StateHandler returns a copy of the shared pointer, so the handler runs without m_handlerLock
    // held and survives being replaced during the call.
    if (const auto handler = StateHandler())
        handler->HandleSourceState(m_id, state, m_flags);
}

std::shared_ptr<CmSourceRendererState> CmSourceRenderer::CurrentState()
{
    NmThread::CmCriticalSectionScope scope(m_stateLock, true);
    return m_state;
}

std::shared_ptr<CmSourceRendererConnectedState> CmSourceRenderer::ConnectedState()
{
    return std::dynamic_pointer_cast<CmSourceRendererConnectedState>(CurrentState());
}

std::shared_ptr<CmSourceRendererMode> CmSourceRenderer::CurrentMode()
{
    // Null both when the source is not connected and when the connected state returns no mode, so
    // callers test the result. The shared pointer keeps the mode alive if the state is replaced
    // meanwhile.
    const auto connected = ConnectedState();
    return connected ? connected->GetCurrentMode() : nullptr;
}

std::shared_ptr<CmDigitalZoomController> CmSourceRenderer::Zoom()
{
    NmThread::CmCriticalSectionScope scope(m_stateLock, true);
    return m_zoom;
}

std::shared_ptr<ImRendererToolkit::ImSourceStateHandler> CmSourceRenderer::StateHandler()
{
    NmThread::CmCriticalSectionScope scope(m_handlerLock, true);
    return m_stateHandler;
}

uint32_t CmSourceRenderer::GetStateNumber()
{
    const auto state = CurrentState();
    // The gap inside ChangeState, where there is no state object, counts as Disconnected.
    return state ? state->GetNumber() : CmSourceRendererState::Disconnected;
}

void CmSourceRenderer::SwitchInnerUse(uint32_t use)
{
    // Runs on the caller's thread before the command is queued, because the source thread may sit
    // in a blocking call and would not get to the command. From LiveUse to OtherUse it breaks;
    // from LiveUse to LiveUse, or as the first use after NoUse, it does not.
    const uint32_t previous = m_innerUse.exchange(use);
    if (previous != NoUse && previous != use)
        m_cache->Break();
}

void CmSourceRenderer::UpdateSourceConfigurationList(const configuration_list_t& settings)
{
    Queue(std::make_shared<CmCmdUpdateSourceConfigurationList>(this, settings));
}

void CmSourceRenderer::UpdateSourceConfiguration(const std::string& name, const std::string& value)
{
    Queue(std::make_shared<CmCmdUpdateSourceConfiguration>(this, name, value));
}

void CmSourceRenderer::UpdateSourceRenderingParameters(const ImRendererToolkit::ImRenderingParameters* parameters)
{
    // The type is checked on the caller's thread, so a wrong type throws to the caller and nothing
    // is queued.
    Queue(std::make_shared<CmCmdUpdateSourceRenderingParameters>(this, CheckedParameters(parameters)));
}

void CmSourceRenderer::SetImageSynchronizationTag(uint32_t tag)
{
    // Stored at once for blank images and for modes created later; the command brings the tag to
    // the mode that exists already.
    m_tag = tag;
    Queue(std::make_shared<CmCmdSetImageSynchronizationTag>(this, tag));
}

void CmSourceRenderer::ConnectSource()
{
    Queue(std::make_shared<CmCmdConnectSource>(this));
}

void CmSourceRenderer::DisconnectSource()
{
    // Going back to NoUse means the first request after a disconnect breaks nothing.
    if (m_innerUse.exchange(NoUse) != NoUse)
        m_cache->Break();
    Queue(std::make_shared<CmCmdDisconnectSource>(this));
}

void CmSourceRenderer::Stop()
{
    if (m_innerUse.exchange(NoUse) != NoUse)
        m_cache->Break();
    m_stop = true;
    // A thread waiting for commands without limit (paused playback) must see the flag too.
    m_commands.Wake();
}

void CmSourceRenderer::MoveFirst()
{
    SwitchInnerUse(OtherUse);
    Queue(std::make_shared<CmCmdMoveFirst>(this));
}

void CmSourceRenderer::MoveLast()
{
    SwitchInnerUse(OtherUse);
    Queue(std::make_shared<CmCmdMoveLast>(this));
}

void CmSourceRenderer::MoveNext()
{
    SwitchInnerUse(OtherUse);
    Queue(std::make_shared<CmCmdMoveNext>(this));
}

void CmSourceRenderer::MovePrevious()
{
    SwitchInnerUse(OtherUse);
    Queue(std::make_shared<CmCmdMovePrevious>(this));
}

void CmSourceRenderer::MoveNextSequence()
{
    SwitchInnerUse(OtherUse);
    Queue(std::make_shared<CmCmdMoveNextSequence>(this));
}

void CmSourceRenderer::MovePreviousSequence()
{
    SwitchInnerUse(OtherUse);
    Queue(std::make_shared<CmCmdMovePreviousSequence>(this));
}

void CmSourceRenderer::MoveTo(int64_t time)
{
    SwitchInnerUse(OtherUse);
    Queue(std::make_shared<CmCmdMoveTo>(this, time));
}

void CmSourceRenderer::DoPlayback(int64_t startTime, double speed)
{
    SwitchInnerUse(OtherUse);
    Queue(std::make_shared<CmCmdDoPlayback>(this, startTime, speed));
}

void CmSourceRenderer::DoLive(uint32_t liveFrameRate)
{
    // Rate 0 counts as OtherUse, so DoLive(0) breaks a running live read and IsLive turns false at
    // once, before the command has run.
    SwitchInnerUse(liveFrameRate != 0 ? LiveUse : OtherUse);
    Queue(std::make_shared<CmCmdDoLive>(this, liveFrameRate));
}

void CmSourceRenderer::ClearCache(int64_t begin, int64_t end)
{
    Queue(std::make_shared<CmCmdClearCache>(this, begin, end));
}

void CmSourceRenderer::SetOutOfBandHandler(std::shared_ptr<ImRendererToolkit::ImOutOfBandHandler> handler)
{
    NmThread::CmCriticalSectionScope scope(m_handlerLock, true);
    m_outOfBandHandler = std::move(handler);
}

void CmSourceRenderer::SetSourceStateHandler(std::shared_ptr<ImRendererToolkit::ImSourceStateHandler> handler)
{
    NmThread::CmCriticalSectionScope scope(m_handlerLock, true);
    m_stateHandler = std::move(handler);
}

bool CmSourceRenderer::GetImage(CmImageDetails& image)
{
    const auto state = CurrentState();
    if (auto* connected = dynamic_cast<CmSourceRendererConnectedState*>(state.get()))
        return connected->GetImage(image);
    // The exchange gives the blank to a single caller; later calls return false until ChangeState
    // clears the flag. It starts out false, so a source that has not connected yet delivers one
    // blank too.
    if (m_blankDelivered.exchange(true))
        return false;
    // One blank clears the window of a source that lost its picture.
    CmImageDetails blank(m_tag.load(), false);
    if (blank.m_surface)
    {
        NmTimeStamp::CmTimeStamp now;
        now.SetCurrentTime();
        blank.m_surface->SetTimeStamp(now);
        blank.m_surface->SetDisplaySize({1, 1});
    }
    blank.m_live = true;
    image = blank;
    return true;
}

std::shared_ptr<CmDigitalZoomController> CmSourceRenderer::EnableDigitalZoom(const std::string& lensConfiguration)
{
    auto zoom = std::make_shared<CmDigitalZoomController>(lensConfiguration);
    {
        NmThread::CmCriticalSectionScope scope(m_stateLock, true);
        m_zoom = zoom;
    }
    // Raised after the controller is stored, so the step that sees the flag also finds the new
    // controller.
    m_zoomPending = true;
    // The flag stays set until ReportQueueState(true) clears it, so the handler can tell an
    // enabled zoom from one that already shows in the images.
    m_flags |= ZoomNotApplied;
    Report(GetStateNumber());
    m_commands.Wake();
    return zoom;
}

bool CmSourceRenderer::HasDigitalZoom()
{
    return Zoom() != nullptr;
}

std::shared_ptr<NmMediaProcessing::CmDxSurface> CmSourceRenderer::GetCurrentSurface()
{
    const auto connected = ConnectedState();
    // Callers get a 2 by 2 surface instead of null when there is no connection.
    if (!connected)
        return std::make_shared<NmMediaProcessing::CmDxSurface>(2, 2);
    std::shared_ptr<NmMediaProcessing::CmDxSurface> surface;
    connected->GetCurrentSurface(surface);
    const auto zoom = Zoom();
    if (!zoom || !surface)
        return surface;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    {
        NmThread::CmCriticalSectionScope scope(m_stateLock, true);
        windowWidth = m_parameters.windowWidth;
        windowHeight = m_parameters.windowHeight;
    }
    const double factor = zoom->GetZoomFactor();
    // A window height of 0 would divide by zero, so the aspect then counts as 1.
    const double aspect = windowHeight != 0 ? static_cast<double>(windowWidth) / windowHeight : 1.0;
    const auto allocated = surface->Size();
    // The longer side of the surface times the zoom factor becomes the shorter side of the result,
    // and the window's aspect stretches the other. A 1000 by 500 surface at factor 1 gives 2000 by
    // 1000 for an 800 by 400 window, and 1000 by 2000 for a 400 by 800 one.
    const double size = static_cast<double>(std::max(allocated.m_width, allocated.m_height)) * factor;
    const bool tall = windowWidth <= windowHeight;
    const auto width = static_cast<int32_t>(tall ? size : size * aspect);
    const auto height = static_cast<int32_t>(tall ? size / aspect : size);
    zoom->ApplyZoom(surface, width, height);
    return surface;
}

void CmSourceRenderer::OnGraphicsReset()
{
    m_commands.Wake();
    Queue(std::make_shared<CmCmdResetDecoder>(this));
}

void CmSourceRenderer::OnOutOfBandData(ImData* data)
{
    std::shared_ptr<ImRendererToolkit::ImOutOfBandHandler> handler;
    {
        // The handler is copied under the lock and called without it, so it may set another
        // handler from within the call.
        NmThread::CmCriticalSectionScope scope(m_handlerLock, true);
        handler = m_outOfBandHandler;
    }
    auto* outOfBand = dynamic_cast<ImOutOfBandData*>(data);
    // This method owns the data it receives. A handler gets out-of-band data, or null if null came
    // in, and must then dispose of it; without a handler, or with data of another kind, it is
    // deleted here.
    if (handler && (data == nullptr || outOfBand != nullptr))
        handler->HandleOutOfBandData(static_cast<int32_t>(m_id), outOfBand);
    else
        delete data;
}

void CmSourceRenderer::SetAuthorized(bool authorized)
{
    if (authorized)
        m_flags &= ~Unauthorized;
    else
        m_flags |= Unauthorized;
    Report(GetStateNumber());
}

void CmSourceRenderer::HandleUpdateSourceConfigurationList(const configuration_list_t& settings)
{
    if (m_source == nullptr)
        return;
    // An exception that escapes Step makes ThreadFunction change to ConnectionLost, so a setting
    // the source refuses is dropped here and the connection stays up.
    try
    {
        m_source->UpdateConfiguration(settings);
    }
    catch (const ImInvalidArgumentError&)
    {
    }
}

void CmSourceRenderer::HandleUpdateSourceConfiguration(const std::string& name, const std::string& value)
{
    if (m_source == nullptr)
        return;
    try
    {
        m_source->UpdateConfiguration(name, value);
    }
    catch (const ImInvalidArgumentError&)
    {
    }
}

void CmSourceRenderer::HandleUpdateSourceRenderingParameters(const parameters_t& parameters)
{
    {
        // The caller's thread reads the window for the zoomed snapshot.
        NmThread::CmCriticalSectionScope scope(m_stateLock, true);
        m_parameters = parameters;
    }
    if (const auto mode = CurrentMode())
        mode->UpdateRenderingParameters(parameters);
}

void CmSourceRenderer::HandleDisconnectSource()
{
    // The command, the end of the thread and the destructor all come through here, so a repeated
    // call must do nothing.
    if (GetStateNumber() == CmSourceRendererState::Disconnected)
        return;
    // The state changes even if the source reports an error, since the connection is given up
    // either way.
    try
    {
        m_source->Disconnect();
    }
    catch (const ImToolkitError&)
    {
    }
    ChangeState(CmSourceRendererState::Disconnected);
}

void CmSourceRenderer::HandleSetImageSynchronizationTag(uint32_t tag)
{
    if (const auto mode = CurrentMode())
        mode->SetImageSynchronizationTag(tag);
}

void CmSourceRenderer::HandleClearCache(int64_t begin, int64_t end)
{
    if (const auto mode = CurrentMode())
        mode->ClearCache(begin, end);
}

void CmSourceRenderer::HandleResetDecoder()
{
    if (const auto mode = CurrentMode())
        mode->ResetDecoder();
}

std::shared_ptr<CmSourceRendererPauseMode> CmSourceRenderer::GetPauseMode()
{
    // Null without a connection; ChangeState replays the held mode request once the source is
    // connected.
    const auto connected = ConnectedState();
    return connected ? connected->GetPauseMode(m_parameters, m_tag, Zoom()) : nullptr;
}

std::shared_ptr<CmSourceRendererLiveMode> CmSourceRenderer::GetLiveMode()
{
    const auto connected = ConnectedState();
    return connected ? connected->GetLiveMode(m_parameters, m_tag, Zoom()) : nullptr;
}

std::shared_ptr<CmSourceRendererPlaybackMode> CmSourceRenderer::GetPlaybackMode()
{
    const auto connected = ConnectedState();
    return connected ? connected->GetPlaybackMode(m_parameters, m_tag, Zoom()) : nullptr;
}

void CmSourceRenderer::OnRenderQueueOverflow(uint32_t count)
{
    m_logger.IncreaseValue("Render queue overflow count", count);
}

void CmSourceRenderer::OnRenderQueueUnderflow()
{
    m_logger.IncreaseValue("Render queue underflow count", 1);
}

void CmSourceRenderer::OnRenderQueueSize(uint32_t size)
{
    m_logger.OnRenderQueueSize(static_cast<int32_t>(size));
}

void CmSourceRenderer::ReportQueueState(bool zoomApplied)
{
    // The atomic update returns the old flags, which show whether the zoom bit really changed.
    // With flags 33 and zoomApplied true, the bit was set, the flags become 1 and a report is due;
    // a second call finds 1 and asks for none.
    const uint32_t before = zoomApplied ? m_flags.fetch_and(~ZoomNotApplied) : m_flags.fetch_or(ZoomNotApplied);
    if (((before & ZoomNotApplied) != 0) == zoomApplied && StateHandler())
        m_reportPending = true;
}

void CmSourceRenderer::OnFrameStatistics(bool keyFrame, uint32_t size, const NmTimeStamp::CmTimeStamp& time)
{
    m_logger.OnFrameStatistics(keyFrame, size, time);
}

void CmSourceRenderer::OnGpuInformation(const std::string& name, const std::string& pciLocation)
{
    m_logger.OnGpuInformation(name, pciLocation);
}
} // namespace NmToolkit
