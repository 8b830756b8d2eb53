#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/SourceToolkit.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"
#include "Toolkits/Renderer/SourceRendererMode.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
class CmSourceRendererLiveMode;
class CmSourceRendererPauseMode;
class CmSourceRendererPlaybackMode;

// One connection state of a source renderer, replaced as a whole on every transition. Step runs
// on the source renderer's thread and returns the wait for commands: > 0 up to that many ms for
// any command, 0 none, -n up to n ms for a connection command only.
class CmSourceRendererState
{
public:
    enum EmNumber : uint32_t
    {
        Disconnected = 0,
        Connecting = 1,
        Connected = 2,
        ConnectionFailed = 3,
        ConnectionLost = 4,
        Reconnecting = 5,
    };

    explicit CmSourceRendererState(ImStateMachine* stateMachine)
        : m_stateMachine(stateMachine)
    {
    }
    CmSourceRendererState(const CmSourceRendererState&) = delete;
    CmSourceRendererState& operator=(const CmSourceRendererState&) = delete;
    virtual ~CmSourceRendererState() = default;

    virtual int64_t Step() = 0;
    virtual uint32_t GetNumber() const = 0;

protected:
    ImStateMachine* m_stateMachine;
};

class CmSourceRendererDisconnectedState final : public CmSourceRendererState
{
public:
    using CmSourceRendererState::CmSourceRendererState;
    int64_t Step() override { return 100; }
    uint32_t GetNumber() const override { return Disconnected; }
};

class CmSourceRendererConnectingState : public CmSourceRendererState
{
public:
    static constexpr int64_t ConnectTimeOut = 10000; // ms

    CmSourceRendererConnectingState(ImStateMachine* stateMachine, ImSourceToolkit* source)
        : CmSourceRendererState(stateMachine)
        , m_source(source)
    {
    }
    int64_t Step() override;
    uint32_t GetNumber() const override { return Connecting; }

private:
    ImSourceToolkit* m_source;
};

class CmSourceRendererReconnectingState final : public CmSourceRendererConnectingState
{
public:
    using CmSourceRendererConnectingState::CmSourceRendererConnectingState;
    uint32_t GetNumber() const override { return Reconnecting; }
};

// Failed and lost: the first step disconnects and waits for a connection command; the next one
// tries again.
class CmSourceRendererRetryState : public CmSourceRendererState
{
public:
    static constexpr int64_t RetryWait = 5000; // ms

    CmSourceRendererRetryState(ImStateMachine* stateMachine, ImSourceToolkit* source)
        : CmSourceRendererState(stateMachine)
        , m_source(source)
    {
    }
    int64_t Step() override;

private:
    ImSourceToolkit* m_source;
    bool m_waited = false;
};

class CmSourceRendererConnectionFailedState final : public CmSourceRendererRetryState
{
public:
    using CmSourceRendererRetryState::CmSourceRendererRetryState;
    uint32_t GetNumber() const override { return ConnectionFailed; }
};

class CmSourceRendererConnectionLostState final : public CmSourceRendererRetryState
{
public:
    using CmSourceRendererRetryState::CmSourceRendererRetryState;
    uint32_t GetNumber() const override { return ConnectionLost; }
};

// Holds the current mode. A new connection shows the recording paused at the current time until
// a live or playback command arrives. The mode is made, replaced and read by the composite
// renderer and the caller under the mode lock; it is stepped outside it, on the source
// renderer's thread, which alone replaces it.
class CmSourceRendererConnectedState final : public CmSourceRendererState
{
public:
    using parameters_t = ImRendererToolkit::SmImageRenderingParameters;

    CmSourceRendererConnectedState(ImStateMachine* stateMachine, ImLiveSourceToolkit* live,
                                   std::shared_ptr<ImPlaybackCache> cache, const parameters_t& parameters, uint32_t tag,
                                   std::shared_ptr<CmDigitalZoomController> zoom);
    ~CmSourceRendererConnectedState() override;

    int64_t Step() override;
    uint32_t GetNumber() const override { return Connected; }

    std::shared_ptr<CmSourceRendererMode> GetCurrentMode();
    bool GetImage(CmImageDetails& image);
    void GetCurrentSurface(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface);
    std::shared_ptr<CmSourceRendererLiveMode> GetLiveMode(const parameters_t& parameters, uint32_t tag,
                                                          std::shared_ptr<CmDigitalZoomController> zoom);
    std::shared_ptr<CmSourceRendererPauseMode> GetPauseMode(const parameters_t& parameters, uint32_t tag,
                                                            std::shared_ptr<CmDigitalZoomController> zoom);
    std::shared_ptr<CmSourceRendererPlaybackMode> GetPlaybackMode(const parameters_t& parameters, uint32_t tag,
                                                                  std::shared_ptr<CmDigitalZoomController> zoom);

private:
    // Makes `mode` current; the previous one ends outside the lock but still on this thread.
    void Replace(std::shared_ptr<CmSourceRendererMode> mode);

    ImLiveSourceToolkit* m_live;
    std::shared_ptr<ImPlaybackCache> m_cache;
    NmThread::CmCriticalSection m_modeLock{"source renderer mode"};
    std::shared_ptr<CmSourceRendererMode> m_mode;
};
} // namespace NmToolkit
