#pragma once

#include "Toolkits/Framework/Core/Toolkit.h"
#include "Toolkits/Framework/Core/ToolkitTypes.h"

namespace NmToolkit
{
// Plays the live or recorded audio of an inner source toolkit to the caller's handlers. The
// handlers are the caller's, held by shared pointer; each setter replaces the previous handler,
// and a mode takes the handlers current when it starts.
class ImAudioToolkit : public ImToolkit
{
public:
    // One audio package as handed to the caller (Toolkits/Framework/Core/AudioInformation.h).
    class ImAudioInformation;

    class ImAudioHandler
    {
    public:
        virtual ~ImAudioHandler() = default;
        // Called once per audio package.
        virtual void HandleAudio(std::shared_ptr<ImAudioInformation> audio) = 0;
    };

    class ImOutOfBandHandler
    {
    public:
        virtual ~ImOutOfBandHandler() = default;
        // Called in live mode for every out-of-band object of the inner source; it lives only for
        // the call.
        virtual void HandleOutOfBandData(ImOutOfBandData* data) = 0;
    };

    class ImStateHandler
    {
    public:
        virtual ~ImStateHandler() = default;
        // State 0 disconnected, 1 connecting, 2 connected, 3 connection failed, 4 connection lost,
        // 5 reconnecting (a retry is scheduled). Reason 0 none, 1 the source has no live face and
        // 2 no playback face (the state then repeats the current one), 4 authorization refused.
        virtual void StateChanged(uint32_t state, uint32_t code) = 0;
    };

    virtual void UpdateConfiguration(const configuration_list_t& settings) = 0;
    virtual void UpdateConfiguration(const std::string& name, const std::string& value) = 0;
    // Connects or disconnects the inner source; the work runs on the toolkit's own thread.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // Plays recorded audio from `startTime` (milliseconds since 1970) at `speed`.
    virtual void DoPlayback(int64_t startTime, double speed) = 0;
    // Plays live audio; not connected: CmNotConnectedError<1>.
    virtual void DoLive() = 0;
    virtual void StopLive() = 0;
    // A mode cannot start without an audio handler.
    virtual void SetAudioHandler(std::shared_ptr<ImAudioHandler> handler) = 0;
    virtual void SetOutOfBandHandler(std::shared_ptr<ImOutOfBandHandler> handler) = 0;
    virtual void SetStateHandler(std::shared_ptr<ImStateHandler> handler) = 0;
};
} // namespace NmToolkit
