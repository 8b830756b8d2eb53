#pragma once

#include "Primitives/Thread/MessagePump.h"
#include "Toolkits/Framework/Core/AudioToolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace NmToolkit
{
class CmAudioToolkitMode;
class CmAudioToolkitLiveMode;
class CmAudioToolkitPlaybackMode;
class CmSourceToolkitWrapper;

// "audio"/"aud": the audio of one source toolkit of any provider, handed to the caller's audio
// handler undecoded, package by package, live as it arrives or recorded at wall-clock pace. All
// work runs in order on the toolkit's own thread; the caller's operations only post to it,
// except UpdateConfiguration, which waits for its call. Connection progress goes to the state
// handler; a source that cannot be reached is tried again every 5 seconds until Disconnect.
class CmAudioToolkit : public ImAudioToolkit
{
public:
    // Reads /toolkit/config: "toolkit" (the source's whole configuration, built at once) and
    // "prebuffer_time" (milliseconds, with the attribute "update_key"). Not XML, or a prebuffer
    // time that is no integer: CmConfigurationError<0>; the source's own errors pass.
    explicit CmAudioToolkit(const std::string& configuration);
    CmAudioToolkit(const CmAudioToolkit&) = delete;
    CmAudioToolkit& operator=(const CmAudioToolkit&) = delete;
    ~CmAudioToolkit() override;

    // Ends the toolkit's thread for good; later posts are refused.
    void Break() override;
    void UpdateConfiguration(const configuration_list_t& settings) override;
    // The update key (letter case ignored) sets the prebuffer time; other names go to the source.
    void UpdateConfiguration(const std::string& name, const std::string& value) override;
    void Connect() override;
    void Disconnect() override;
    void DoPlayback(int64_t startTime, double speed) override;
    void DoLive() override;
    void StopLive() override;
    void SetAudioHandler(std::shared_ptr<ImAudioHandler> handler) override;
    void SetOutOfBandHandler(std::shared_ptr<ImOutOfBandHandler> handler) override;
    void SetStateHandler(std::shared_ptr<ImStateHandler> handler) override;

private:
    static constexpr uint32_t LoopCallId = 1;
    static constexpr uint32_t RetryCallId = 2;

    void ReadConfiguration(const std::string& configuration);
    // Pump only, all of them.
    void ConnectProcedure();
    void DisconnectProcedure();
    void LiveProcedure();
    void PlaybackProcedure(int64_t time, double speed);
    void StopLiveProcedure();
    void UpdateProcedure(const std::string& name, const std::string& value);
    void StartLoop();
    void LoopStep();
    void ScheduleRetry();
    void Notify(uint32_t state, uint32_t reason);
    void ReleaseModes();

    CmToolkitFactory m_toolkitFactory;
    NmThread::CmMessagePump m_pump;
    std::shared_ptr<CmAudioToolkitMode> m_currentMode;
    std::shared_ptr<CmAudioToolkitLiveMode> m_liveMode;
    std::shared_ptr<CmAudioToolkitPlaybackMode> m_playbackMode;
    // The handlers are stored on the caller's thread and read on the pump.
    std::mutex m_handlerLock;
    std::shared_ptr<ImAudioHandler> m_audioHandler;
    std::shared_ptr<ImStateHandler> m_stateHandler;
    std::shared_ptr<ImOutOfBandHandler> m_outOfBandHandler;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_connectRequested{false};
    std::atomic<bool> m_disconnecting{false};
    std::atomic<uint32_t> m_state{0};
    std::shared_ptr<CmSourceToolkitWrapper> m_wrapper;
    std::string m_updateKey;
    int32_t m_prebufferTime = 0;
};
} // namespace NmToolkit
