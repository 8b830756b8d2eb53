/*
 * Drives an audio source from a pump: public calls set request flags and post procedures, which
 * connect, switch between live and playback, or tear down. LoopStep has the current mode update
 * and posts itself again for the time the mode returns; what the update throws decides whether the
 * loop goes on or ends. m_active marks a running loop, so that starting it twice does not post
 * two.
 */
#include "Toolkits/Audio/AudioToolkit.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/ConvertFromString.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Thread/ThreadError.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Audio/AudioToolkitLiveMode.h"
#include "Toolkits/Audio/AudioToolkitPlaybackMode.h"
#include "Toolkits/Audio/SourceToolkitWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
namespace
{
// These values reach the state handler as plain numbers, so renumbering them changes what handlers
// receive.
enum EmState : uint32_t
{
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    ConnectionFailed = 3,
    ConnectionLost = 4,
    Reconnecting = 5
};
enum EmReason : uint32_t
{
    NoReason = 0,
    NoLiveFace = 1,
    NoPlaybackFace = 2,
    NotAuthorized = 4
};

// Five seconds, the wait that ScheduleRetry puts before the next ConnectProcedure.
const NmTimeStamp::CmTimeSpan RetryDelay(0, 0, 0, 5);

// Runs a post that may find the pump stopped; after Break such calls do nothing.
template <class Post> void PostUnlessStopped(Post post)
{
    try
    {
        post();
    }
    catch (const NmThread::CmThreadError&)
    {
    }
}
} // namespace

CmAudioToolkit::CmAudioToolkit(const std::string& configuration)
{
    // Read before the pump starts: a configuration error leaves the constructor with no pump
    // running, and no procedure can see half-read settings.
    ReadConfiguration(configuration);
    m_pump.Start();
}

CmAudioToolkit::~CmAudioToolkit()
{
    Break();
    // The wrapper goes last, since posted procedures use it and both modes are built with it.
    m_wrapper.reset();
}

void CmAudioToolkit::ReadConfiguration(const std::string& configuration)
{
    std::shared_ptr<NmXerces::CmXmlDocumentWrapper> document;
    try
    {
        document = NmXerces::CmXmlWrapper().LoadXml(configuration);
    }
    catch (const NmXerces::CmXmlError&)
    {
        throw CmConfigurationError<0>();
    }
    if (!document || document->GetDocument() == nullptr || document->GetDocument()->getDocumentElement() == nullptr)
        throw CmConfigurationError<0>();
    // A missing config node is accepted and leaves the toolkit without a source wrapper; text that
    // does not parse or has no root element is an error.
    const auto config = document->SelectSingleNode("/toolkit/config");
    if (!config)
        return;
    for (const auto& child : config->GetChildNodes())
    {
        const std::string name = child->GetName();
        if (name == "toolkit")
            m_wrapper = std::make_shared<CmSourceToolkitWrapper>(child->ToString("UTF-8"));
        else if (name == "prebuffer_time")
        {
            int32_t milliseconds = 0;
            bool read = false;
            try
            {
                read = child->GetValue(milliseconds);
            }
            catch (const NmXerces::CmXmlError&)
            {
            }
            // A value that GetValue reports as unread and one that makes it throw end in the same
            // error.
            if (!read)
                throw CmConfigurationError<0>("If prebuffer time is present it must have an integer value!");
            m_prebufferTime = milliseconds;
            // Cleared first, so that an element without the attribute does not keep the key of an
            // earlier one.
            m_updateKey.clear();
            child->GetAttributeValue("update_key", m_updateKey);
        }
    }
}

void CmAudioToolkit::Break()
{
    m_active = false;
    // Comes before the pump is stopped, so that a procedure busy in the source can end through the
    // break error that ConnectProcedure and LoopStep catch. The modes are released last, when no
    // step should be using them.
    if (m_wrapper)
        m_wrapper->Break();
    m_pump.Stop();
    ReleaseModes();
}

void CmAudioToolkit::UpdateConfiguration(const configuration_list_t& settings)
{
    for (const auto& [name, value] : settings)
        UpdateConfiguration(name, value);
}

void CmAudioToolkit::UpdateConfiguration(const std::string& name, const std::string& value)
{
    // The lambda refers to the caller's strings, so this has to be a call that waits for the
    // procedure; a plain CallThread would need copies.
    m_pump.CallThreadWithRethrow([this, &name, &value] { UpdateProcedure(name, value); });
}

void CmAudioToolkit::Connect()
{
    // Set here and not in the procedure, so that DoLive or DoPlayback called right after Connect
    // is accepted and queued behind it.
    m_connectRequested = true;
    PostUnlessStopped([this] { m_pump.CallThread([this] { ConnectProcedure(); }); });
}

void CmAudioToolkit::Disconnect()
{
    // Both flags take effect before the posted procedure runs: a loop step still ahead of it ends
    // early, and a queued ConnectProcedure returns without connecting.
    m_disconnecting = true;
    m_connectRequested = false;
    // A retry still pending would connect a toolkit that the caller disconnected.
    m_pump.RemoveCalls(RetryCallId);
    m_pump.CallThread([this] { DisconnectProcedure(); });
}

void CmAudioToolkit::DoPlayback(int64_t startTime, double speed)
{
    // A speed of 0 passes even when no connection was requested; PlaybackProcedure then returns if
    // there is none.
    if (!m_connectRequested && speed != 0)
        return;
    // The outer lambda runs at once and may refer to the arguments; the posted one runs later and
    // copies them.
    PostUnlessStopped([&] { m_pump.CallThread([this, startTime, speed] { PlaybackProcedure(startTime, speed); }); });
}

void CmAudioToolkit::DoLive()
{
    if (!m_connectRequested)
        throw CmNotConnectedError<1>(QM_LOCATION);
    PostUnlessStopped([this] { m_pump.CallThread([this] { LiveProcedure(); }); });
}

void CmAudioToolkit::StopLive()
{
    m_pump.CallThread([this] { StopLiveProcedure(); });
}

void CmAudioToolkit::SetAudioHandler(std::shared_ptr<ImAudioHandler> handler)
{
    const std::lock_guard<std::mutex> guard(m_handlerLock);
    m_audioHandler = std::move(handler);
}

void CmAudioToolkit::SetOutOfBandHandler(std::shared_ptr<ImOutOfBandHandler> handler)
{
    const std::lock_guard<std::mutex> guard(m_handlerLock);
    m_outOfBandHandler = std::move(handler);
}

void CmAudioToolkit::SetStateHandler(std::shared_ptr<ImStateHandler> handler)
{
    const std::lock_guard<std::mutex> guard(m_handlerLock);
    m_stateHandler = std::move(handler);
}

void CmAudioToolkit::ConnectProcedure()
{
    // Checked again here because Disconnect may have withdrawn the request since this call was
    // posted.
    if (!m_connectRequested || m_connected)
        return;
    try
    {
        Notify(Connecting, NoReason);
        if (m_wrapper)
            m_wrapper->Connect();
        // Both flags must be set before the loop starts, since LoopStep gives up when not
        // connected or disconnecting.
        m_connected = true;
        m_disconnecting = false;
        Notify(Connected, NoReason);
        // Without a mode the first step just clears m_active, so a later live or playback start
        // can begin the loop itself.
        StartLoop();
    }
    catch (const ImBreakError&)
    {
    }
    catch (const ImAuthorizationError&)
    {
        Notify(ConnectionFailed, NotAuthorized);
    }
    catch (const CmNotConnectedError<0>&)
    {
        // Of the failures handled here, this one alone is tried again by itself; authorization and
        // other toolkit errors end in ConnectionFailed.
        Notify(Reconnecting, NoReason);
        ScheduleRetry();
    }
    catch (const ImToolkitError&)
    {
        Notify(ConnectionFailed, NoReason);
    }
}

void CmAudioToolkit::DisconnectProcedure()
{
    m_active = false;
    // The pending loop step could only run after this procedure; it goes instead.
    m_pump.RemoveCalls(LoopCallId);
    m_pump.RemoveCalls(RetryCallId);
    ReleaseModes();
    if (m_wrapper)
        m_wrapper->Disconnect();
    m_connected = false;
    Notify(Disconnected, NoReason);
}

void CmAudioToolkit::LiveProcedure()
{
    if (m_liveMode || !m_connected)
        return;
    try
    {
        // The playback mode is dropped before a live mode is built, so the two do not exist side
        // by side.
        if (m_playbackMode)
        {
            m_playbackMode.reset();
            m_currentMode.reset();
        }
        if (m_wrapper && m_wrapper->SupportsLive())
        {
            std::shared_ptr<ImAudioHandler> audio;
            std::shared_ptr<ImOutOfBandHandler> outOfBand;
            {
                // The mode gets copies of the handlers, so setting another handler later does not
                // change a mode already built.
                const std::lock_guard<std::mutex> guard(m_handlerLock);
                audio = m_audioHandler;
                outOfBand = m_outOfBandHandler;
            }
            m_liveMode = std::make_shared<CmAudioToolkitLiveMode>(m_wrapper, m_prebufferTime, audio, outOfBand);
        }
        if (!m_liveMode)
        {
            // Repeats the current state, as only the reason is news.
            Notify(m_state, NoLiveFace);
            return;
        }
        m_wrapper->StartLiveStream();
        m_currentMode = m_liveMode;
        StartLoop();
    }
    catch (const CmStreamError<2>&)
    {
    }
    catch (const CmNotConnectedError<1>&)
    {
    }
}

void CmAudioToolkit::PlaybackProcedure(int64_t time, double speed)
{
    if (!m_connected)
        return;
    if (m_liveMode)
    {
        m_liveMode.reset();
        m_currentMode.reset();
    }
    if (m_wrapper && m_wrapper->IsConnected())
        m_wrapper->StopLiveStream();
    // An existing playback mode is kept, and Start hands it the new time and speed.
    if (!m_playbackMode && m_wrapper && m_wrapper->SupportsPlayback())
    {
        std::shared_ptr<ImAudioHandler> audio;
        {
            const std::lock_guard<std::mutex> guard(m_handlerLock);
            audio = m_audioHandler;
        }
        m_playbackMode = std::make_shared<CmAudioToolkitPlaybackMode>(m_wrapper, audio, m_prebufferTime);
    }
    if (!m_playbackMode)
    {
        Notify(m_state, NoPlaybackFace);
        return;
    }
    m_currentMode = m_playbackMode;
    if (!m_playbackMode->Start(time, speed))
        return;
    // A step of the old loop may be waiting for a distant due time. It is removed and m_active
    // cleared, because StartLoop posts nothing while a loop counts as running; the new position
    // then takes effect at once.
    m_pump.RemoveCalls(LoopCallId);
    m_active = false;
    // A speed of 0 leaves the loop stopped with the playback mode still current.
    if (speed != 0)
        StartLoop();
}

void CmAudioToolkit::StopLiveProcedure()
{
    // The null check comes first because two empty pointers compare equal. A current playback mode
    // is left alone.
    if (!m_currentMode || m_currentMode != m_liveMode)
        return;
    m_active = false;
    ReleaseModes();
    // The source would otherwise go on sending live data that nobody takes.
    if (m_wrapper)
        m_wrapper->StopLiveStream();
}

void CmAudioToolkit::UpdateProcedure(const std::string& name, const std::string& value)
{
    try
    {
        // The configured key is matched without regard to case; other names go on to the source
        // wrapper.
        if (NmCommon::CompareUtf8NoCase(name, m_updateKey) != 0)
        {
            if (m_wrapper)
                m_wrapper->UpdateConfiguration(name, value);
            return;
        }
        int64_t milliseconds = 0;
        if (!NmCommon::ConvertFromString(milliseconds, NmCommon::Trimmed(value)))
            throw CmInvalidArgumentError<1>("/toolkit/config/prebuffer_time", "Prebuffer time must be an integer!");
        // Keeps the low 32 bits of larger numbers: 4294967297 becomes 1.
        m_prebufferTime = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(milliseconds)));
        if (m_liveMode)
            m_liveMode->SetPrebufferTime(m_prebufferTime);
    }
    catch (const CmStreamError<0>& error)
    {
        NmPlatform::OutputDebugStringA(("Quelmark.dll - Internal error: " + error.GetDescription() + "\n").c_str());
    }
}

void CmAudioToolkit::StartLoop()
{
    bool inactive = false;
    // The exchange succeeds just for the caller that finds the loop inactive, so at most one chain
    // of steps is posted.
    if (m_active.compare_exchange_strong(inactive, true))
        m_pump.CallThread([this] { LoopStep(); }, LoopCallId);
}

void CmAudioToolkit::LoopStep()
{
    // The local copy keeps the mode alive through Update, even if m_currentMode is reset
    // meanwhile.
    const std::shared_ptr<CmAudioToolkitMode> mode = m_currentMode;
    if (m_disconnecting || !mode || !m_connected || !m_active)
    {
        m_active = false;
        return;
    }
    try
    {
        const NmTimeStamp::CmTimeStamp due = mode->Update();
        m_pump.CallThreadAt([this] { LoopStep(); }, due, LoopCallId);
    }
    catch (const ImBreakError&)
    {
        m_active = false;
    }
    catch (const NmThread::CmThreadError&)
    {
        m_active = false;
    }
    catch (const ImInvalidArgumentError&)
    {
        // Here the loop stays active and the next step follows without waiting for a due time.
        m_pump.CallThread([this] { LoopStep(); }, LoopCallId);
    }
    catch (const ImNotConnectedError&)
    {
        m_active = false;
        if (!m_disconnecting && m_connected)
        {
            // Clears m_connected, without which the ConnectProcedure posted next would return at
            // once. It also releases the modes, so live or playback has to be requested anew after
            // reconnecting.
            DisconnectProcedure();
            m_pump.CallThread([this] { ConnectProcedure(); });
        }
    }
    catch (const CmStreamError<0>&)
    {
        Notify(ConnectionLost, NoReason);
        m_active = false;
        ScheduleRetry();
    }
    catch (const CmStreamError<1>&)
    {
        Notify(ConnectionLost, NoReason);
        m_active = false;
        ScheduleRetry();
    }
    catch (const ImInvalidOperationError&)
    {
        Notify(ConnectionLost, NoReason);
        m_active = false;
        ScheduleRetry();
    }
    catch (...)
    {
        // The loop ends here; a later start must be able to run it again.
        m_active = false;
        throw;
    }
}

void CmAudioToolkit::ScheduleRetry()
{
    m_pump.CallThreadIn([this] { ConnectProcedure(); }, RetryDelay, RetryCallId);
}

void CmAudioToolkit::Notify(uint32_t state, uint32_t reason)
{
    m_state = state;
    std::shared_ptr<ImStateHandler> handler;
    {
        // The lock covers just the copy. The handler is called without it, so it may set a new
        // handler without blocking on this mutex.
        const std::lock_guard<std::mutex> guard(m_handlerLock);
        handler = m_stateHandler;
    }
    if (handler)
        handler->StateChanged(state, reason);
}

void CmAudioToolkit::ReleaseModes()
{
    // The current mode is a second reference to the live or playback mode, so it has to go too
    // before either can be destroyed.
    m_currentMode.reset();
    m_liveMode.reset();
    m_playbackMode.reset();
}
} // namespace NmToolkit
