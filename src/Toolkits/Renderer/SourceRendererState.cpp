/*
 * Connects a source, retries after a failure and, once connected, switches between live, pause and
 * playback display. The states do not replace themselves: Step reports the outcome to the state
 * machine and returns the wait. The connected state holds one mode at a time. A request for the
 * kind already current returns that mode and leaves the arguments unused; otherwise a new mode is
 * built and swapped in through Replace.
 */
#include "Toolkits/Renderer/SourceRendererState.h"

#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Renderer/SourceRendererLiveMode.h"
#include "Toolkits/Renderer/SourceRendererPauseMode.h"
#include "Toolkits/Renderer/SourceRendererPlaybackMode.h"

namespace NmToolkit
{
int64_t CmSourceRendererConnectingState::Step()
{
    // Assumed until the source refuses, so a refusal from an earlier attempt does not linger when
    // this one fails for another reason.
    m_stateMachine->SetAuthorized(true);
    try
    {
        property_names_t delivered;
        m_source->Connect({"Privacy_Mask"}, delivered, ConnectTimeOut);
    }
    catch (const ImAuthorizationError&)
    {
        // Set before the failure is reported, so the reason is already known when the failure is
        // handled.
        m_stateMachine->SetAuthorized(false);
        m_stateMachine->OnConnectionFailed();
        return 0;
    }
    catch (const ImToolkitError&)
    {
        m_stateMachine->OnConnectionFailed();
        return 0;
    }
    m_stateMachine->OnConnected();
    return 0;
}

int64_t CmSourceRendererRetryState::Step()
{
    if (!m_waited)
    {
        // A half-open connection is never reused.
        m_source->Disconnect();
        // Never cleared: a later failure brings a new state object, whose first step disconnects
        // and waits again.
        m_waited = true;
        // Negative, so the thread waits up to 5000 ms and only a connection command cuts that
        // short.
        return -RetryWait;
    }
    m_stateMachine->OnReconnect();
    return 0;
}

CmSourceRendererConnectedState::CmSourceRendererConnectedState(ImStateMachine* stateMachine, ImLiveSourceToolkit* live,
                                                               std::shared_ptr<ImPlaybackCache> cache,
                                                               const parameters_t& parameters, uint32_t tag,
                                                               std::shared_ptr<CmDigitalZoomController> zoom)
    : CmSourceRendererState(stateMachine)
    , m_live(live)
    , m_cache(std::move(cache))
{
    // No mode is current yet, so this makes a pause mode at the current time, without the blank
    // used when coming from live.
    GetPauseMode(parameters, tag, std::move(zoom));
}

CmSourceRendererConnectedState::~CmSourceRendererConnectedState()
{
    Replace(nullptr);
}

int64_t CmSourceRendererConnectedState::Step()
{
    // The copy keeps the mode alive through the step without the lock, so a live read waiting its
    // 100 ms does not hold up GetImage.
    const auto mode = GetCurrentMode();
    return mode ? static_cast<int64_t>(mode->Step()) : 10;
}

std::shared_ptr<CmSourceRendererMode> CmSourceRendererConnectedState::GetCurrentMode()
{
    NmThread::CmCriticalSectionScope scope(m_modeLock, true);
    return m_mode;
}

bool CmSourceRendererConnectedState::GetImage(CmImageDetails& image)
{
    // Held during the call itself, so Replace cannot take the mode away halfway through.
    NmThread::CmCriticalSectionScope scope(m_modeLock, true);
    return m_mode && m_mode->GetImage(image);
}

void CmSourceRendererConnectedState::GetCurrentSurface(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface)
{
    NmThread::CmCriticalSectionScope scope(m_modeLock, true);
    if (m_mode)
        m_mode->GetCurrentSurface(surface);
}

void CmSourceRendererConnectedState::Replace(std::shared_ptr<CmSourceRendererMode> mode)
{
    // Declared outside the block so that it is destroyed after the lock is released; ending a live
    // mode stops its stream, and other threads should not wait for that.
    std::shared_ptr<CmSourceRendererMode> previous;
    {
        NmThread::CmCriticalSectionScope scope(m_modeLock, true);
        previous = std::move(m_mode);
        m_mode = std::move(mode);
    }
}

std::shared_ptr<CmSourceRendererLiveMode> CmSourceRendererConnectedState::GetLiveMode(
    const parameters_t& parameters, uint32_t tag, std::shared_ptr<CmDigitalZoomController> zoom)
{
    if (auto live = std::dynamic_pointer_cast<CmSourceRendererLiveMode>(GetCurrentMode()))
        return live;
    auto live = std::make_shared<CmSourceRendererLiveMode>(m_stateMachine, m_live, parameters, tag, std::move(zoom));
    // Done before Replace, so the composite renderer does not meet a mode that still lacks its
    // parameters.
    live->UpdateRenderingParameters(parameters);
    Replace(live);
    return live;
}

std::shared_ptr<CmSourceRendererPauseMode> CmSourceRendererConnectedState::GetPauseMode(
    const parameters_t& parameters, uint32_t tag, std::shared_ptr<CmDigitalZoomController> zoom)
{
    const auto current = GetCurrentMode();
    const auto live = std::dynamic_pointer_cast<CmSourceRendererLiveMode>(current);
    if (live)
        live->SetLiveFrameRate(0);
    NmTimeStamp::CmTimeStamp position;
    // Coming from live, or with no mode yet, the pause is at the current time; playback pauses
    // where it stood. If a pause mode is already current, this position is dropped and the mode
    // keeps its own.
    position.SetCurrentTime();
    if (const auto playback = std::dynamic_pointer_cast<CmSourceRendererPlaybackMode>(current))
        position = playback->GetPosition();
    if (auto pause = std::dynamic_pointer_cast<CmSourceRendererPauseMode>(current))
        return pause;
    if (live)
        m_stateMachine->OnOutOfBandData(nullptr); // ends the caller's live status display
    auto pause = std::make_shared<CmSourceRendererPauseMode>(m_stateMachine, m_cache, position, parameters, tag,
                                                             std::move(zoom), live != nullptr);
    Replace(pause);
    return pause;
}

std::shared_ptr<CmSourceRendererPlaybackMode> CmSourceRendererConnectedState::GetPlaybackMode(
    const parameters_t& parameters, uint32_t tag, std::shared_ptr<CmDigitalZoomController> zoom)
{
    const auto current = GetCurrentMode();
    if (auto playback = std::dynamic_pointer_cast<CmSourceRendererPlaybackMode>(current))
        return playback;
    // Unlike the change to pause, nothing stops the stream here; it ends with the live mode, once
    // Replace has let go of it.
    if (std::dynamic_pointer_cast<CmSourceRendererLiveMode>(current))
        m_stateMachine->OnOutOfBandData(nullptr);
    auto playback =
        std::make_shared<CmSourceRendererPlaybackMode>(m_stateMachine, m_cache, parameters, tag, std::move(zoom));
    playback->UpdateRenderingParameters(parameters);
    Replace(playback);
    return playback;
}
} // namespace NmToolkit
